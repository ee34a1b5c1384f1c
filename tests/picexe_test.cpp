// The picexe command line tool, run as a program: its exit codes, what it prints on
// standard output and standard error, and the files it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/fixtures.h"
#include "builder/image.h"
#include "builder/picture_file.h"
#include "builder/planar.h"
#include "emupc/colour_tables.h"
#include "tests/support/picexe_tool.h"

namespace {

using namespace picexe_test;

std::vector<uint8_t> payload() {
  return builder::assemble_payload(builder::fixture::planar_parts(0x12, 400, true));
}

TEST_F(PicexeTool, WrapWritesTheSameFileAsTheLibrary) {
  const auto in = write("PIC.BIN", payload());
  const fs::path exe = dir_ / "PIC.EXE";
  const ToolRun r = run({"wrap", in.string(), "-o", exe.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_back(exe), builder::wrap_payload(payload()));
  EXPECT_FALSE(fs::exists(exe.string() + ".part"));
}

TEST_F(PicexeTool, InfoOnAGoodFile) {
  const auto exe = write("GOOD.EXE", builder::wrap_payload(payload()));
  const ToolRun r = run({"info", exe.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* text :
       {"layout:", "this viewer stub", "page count", "V0602", "mode 12h", "plane byte count",
        "register block:", "1 executable header", "5 streams decode exactly", "2 image_pages",
        "3 banner, stub, end marker", "4 DAC table, register block"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
  for (const char* condition : {"1 executable header", "2 image_pages", "3 banner", "4 DAC"})
    EXPECT_NE(line_with(r.out, condition).find("pass:"), std::string::npos) << condition;
  const std::string fifth = line_with(r.out, "5 streams decode exactly");
  EXPECT_NE(fifth.find("pass: 4 streams decode to exactly 400 bytes"), std::string::npos) << fifth;
  EXPECT_NE(line_with(r.out, "well formed:").find("yes"), std::string::npos) << r.out;
}

TEST_F(PicexeTool, InfoOnAReferenceLayoutFile) {
  const auto exe = write("REF.EXE", builder::fixture::reference_layout_file(payload()));
  const ToolRun r = run({"info", exe.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const char* text : {"reference layout", "4605 (11FDh)"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  const std::string third = line_with(r.out, "3 banner, stub, end marker");
  EXPECT_NE(third.find("partly checked"), std::string::npos) << third;
  EXPECT_NE(third.find("reference stub"), std::string::npos) << third;
}

// Damaged and unusable inputs: exit 1 for a file that is not well formed, 2 for usage
// and I/O errors, each with its reason on standard error.
TEST_F(PicexeTool, ExitCodesAndMessages) {
  auto bad_pages = builder::wrap_payload(payload());
  bad_pages[0xB3] ^= 0x01;
  const auto damaged = write("DAMAGED.EXE", bad_pages);
  const auto tiny = write("TINY.EXE", {'M', 'Z'});
  auto short_parts = builder::fixture::planar_parts(0x12, 64, true);
  short_parts.registers.reset();
  short_parts.streams.clear();
  const auto short_payload = write("SHORT.BIN", builder::assemble_payload(short_parts));
  const auto good_payload = write("GOOD.BIN", payload());
  const std::string missing = (dir_ / "NOSUCH.EXE").string();
  const std::string out_exe = (dir_ / "OUT.EXE").string();

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    const char* in_stderr;
    bool writes_out_exe;
  };
  const Case cases[] = {
      {"image_pages differs",
       {"info", damaged.string()},
       1,
       "condition 2 failed: image_pages",
       false},
      {"two-byte file", {"info", tiny.string()}, 1, "condition 1 failed", false},
      {"missing file", {"info", missing}, 2, "cannot read", false},
      {"directory", {"info", dir_.string()}, 2, "directory", false},
      {"no subcommand", {}, 2, "subcommand", false},
      {"unknown subcommand", {"unpack", damaged.string()}, 2, "unpack", false},
      {"info without a file", {"info"}, 2, "file", false},
      {"wrap without -o", {"wrap", good_payload.string()}, 2, "--output", false},
      {"wrap of a missing payload", {"wrap", missing, "-o", out_exe}, 2, "cannot read", false},
      {"wrap into a missing directory",
       {"wrap", good_payload.string(), "-o", (dir_ / "no" / "X.EXE").string()},
       2,
       "cannot write",
       false},
      {"wrap of a payload without its register block",
       {"wrap", short_payload.string(), "-o", out_exe},
       1,
       "condition 4",
       false},
      {"wrap --force writes it anyway",
       {"wrap", short_payload.string(), "-o", out_exe, "--force"},
       0,
       "condition 4",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(out_exe);
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
    EXPECT_EQ(fs::exists(out_exe), c.writes_out_exe);
  }
}

TEST_F(PicexeTool, InfoPrintsTheFailedConditionForADamagedFile) {
  auto f = builder::wrap_payload(payload());
  f.resize(f.size() - 3);
  const ToolRun r = run({"info", write("CUT.EXE", f).string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("RUNS PAST THE END OF THE FILE"), std::string::npos) << r.out;
  const std::string verdict = line_with(r.out, "well formed:");
  EXPECT_NE(verdict.find("no"), std::string::npos) << r.out;
  EXPECT_EQ(verdict.find("yes"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("condition 4 failed"), std::string::npos) << r.err;
}

// --- build and extract ---------------------------------------------------------------

using emupc::Rgb8;

uint8_t dac8(unsigned level) { return emupc::dac6_to_8(uint8_t(level)); }

// The colour a test picture gives colour number n in a mode: colours the mode can show,
// so that build keeps them exactly.
Rgb8 test_colour(uint8_t mode, uint8_t n) {
  switch (mode) {
    case 0x0D:
    case 0x0E:
      return emupc::kEga200Line[n];
    case 0x0F:
      return n == 0 ? Rgb8{0, 0, 0} : n == 1 ? Rgb8{0xAA, 0xAA, 0xAA} : Rgb8{0xFF, 0xFF, 0xFF};
    case 0x10:
      return emupc::kEga64[builder::fixture::attribute_palette_10h[n]];
    case 0x11:
      return n ? Rgb8{0xFF, 0xFF, 0x55} : Rgb8{0x00, 0x55, 0xAA};
    case 0x12:
      return {dac8(n * 4u), dac8(63 - n * 4u), dac8(n * 17u % 64)};
    default:
      return {dac8(n & 63u), dac8(7), dac8((n >> 6) * 21u)};
  }
}

builder::RgbImage test_image(uint8_t mode, bool noisy) {
  const auto& m = *builder::find_planar_mode(mode);
  const auto pixels = builder::fixture::pixels_for_mode(m, noisy, 11);
  builder::RgbImage img(m.width, m.height);
  for (size_t i = 0; i < pixels.pixels.size(); ++i) {
    const Rgb8 c = test_colour(mode, pixels.pixels[i]);
    img.rgb[3 * i] = c.r;
    img.rgb[3 * i + 1] = c.g;
    img.rgb[3 * i + 2] = c.b;
  }
  return img;
}

// build from an image in the mode's own colours, then extract: the same pixels, in a
// well-formed file. Each row spells its mode another way.
TEST_F(PicexeTool, BuildThenExtractGivesTheSamePixels) {
  struct Case {
    const char* name;
    uint8_t mode;
    std::vector<std::string> options;
    bool noisy;
    uint64_t longer_than;  // the file passes this many bytes
  };
  const Case cases[] = {
      {"0Dh", 0x0D, {"--mode", "0Dh"}, false, 0},
      {"0Eh", 0x0E, {"--mode", "0x0e"}, false, 0},
      {"0Fh", 0x0F, {"--mode", "15"}, false, 0},
      {"10h", 0x10, {"-m", "10h"}, false, 0},
      {"10h, noise and dithering", 0x10, {"--mode", "10H", "--dither"}, true, 0x10000},
      {"11h", 0x11, {"--mode", "0X11"}, false, 0},
      {"12h, the default mode", 0x12, {}, false, 0},
      {"12h, noise past 128K", 0x12, {"--mode", "18", "--fit", "stretch"}, true, 0x20000},
      {"13h", 0x13, {"--mode", "13h", "--fit", "CROP"}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = test_image(c.mode, c.noisy);
    const auto png = write("IN.PNG", builder::write_png(image));
    const std::string exe = (dir_ / "PIC.EXE").string(), out = (dir_ / "OUT.PNG").string();
    std::vector<std::string> args = {"build", png.string(), "-o", exe};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun b = run(args);
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(b.err, "");
    const auto file = read_back(exe);
    EXPECT_GT(file.size(), c.longer_than);
    EXPECT_EQ(file[layout::payload_file_offset] & 0x7F, c.mode);

    const ToolRun i = run({"info", exe});
    EXPECT_EQ(i.exit_code, 0) << i.err;
    EXPECT_NE(line_with(i.out, "5 streams decode exactly").find("pass:"), std::string::npos)
        << i.out;

    const ToolRun x = run({"extract", exe, "-o", out});
    ASSERT_EQ(x.exit_code, 0) << x.err;
    const auto back = builder::read_png(read_back(out));
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_TRUE(back.rgb == image.rgb) << "extracted pixels differ";
  }
}

// Bad input for build and extract: 1 for a damaged or unusable file, 2 for usage and
// I/O, each with its reason, and no output file left behind.
TEST_F(PicexeTool, BuildAndExtractErrors) {
  const auto png = write("IN.PNG", builder::write_png(test_image(0x12, false)));
  const auto not_png = write("NOT.PNG", {'G', 'I', 'F', '8', '9', 'a'});
  const auto good_exe = write("GOOD.EXE", builder::wrap_payload(payload()));
  auto cut = builder::wrap_payload(payload());
  cut.resize(cut.size() - 3);
  const auto damaged = write("CUT.EXE", cut);
  builder::PayloadParts line;
  line.header.plane_byte_count = format::line_coded_mark;
  line.streams = {{1, 2, 3}};
  const auto line_exe = write("LINE.EXE", builder::wrap_payload(builder::assemble_payload(line)));
  const std::string missing = (dir_ / "NOSUCH").string();
  const std::string out = (dir_ / "OUT.BIN").string();
  const std::string no_dir = (dir_ / "no" / "OUT.BIN").string();

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    const char* in_stderr;
  };
  const Case cases[] = {
      {"build: missing image", {"build", missing, "-o", out}, 2, "cannot read"},
      {"build: not a PNG", {"build", not_png.string(), "-o", out}, 1, "not a PNG"},
      {"build: unknown mode", {"build", png.string(), "-o", out, "--mode", "14h"}, 2, "0Dh"},
      {"build: mode not a number",
       {"build", png.string(), "-o", out, "--mode", "vga"},
       2,
       "--mode vga"},
      {"build: mode too large", {"build", png.string(), "-o", out, "--mode", "0x113"}, 2, "--mode"},
      {"build: unknown fit", {"build", png.string(), "-o", out, "--fit", "zoom"}, 2, "fit"},
      {"build: no output", {"build", png.string()}, 2, "--output"},
      {"build: output in a missing directory",
       {"build", png.string(), "-o", no_dir},
       2,
       "cannot write"},
      {"extract: missing file", {"extract", missing, "-o", out}, 2, "cannot read"},
      {"extract: damaged file", {"extract", damaged.string(), "-o", out}, 1, "damaged"},
      {"extract: line-coded picture", {"extract", line_exe.string(), "-o", out}, 1, "line-coded"},
      {"extract: not a picture executable",
       {"extract", png.string(), "-o", out},
       1,
       "payload's place"},
      {"extract: no output", {"extract", good_exe.string()}, 2, "--output"},
      {"extract: output in a missing directory",
       {"extract", good_exe.string(), "-o", no_dir},
       2,
       "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(out);
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// A photo-like image of another size: scaled, reduced, and shown in the mode's colours.
TEST_F(PicexeTool, BuildsAPhotoOfAnySize) {
  const auto png =
      write("PHOTO.PNG", builder::write_png(builder::fixture::photo_like_image(500, 300)));
  const std::string exe = (dir_ / "P.EXE").string(), out = (dir_ / "P.PNG").string();
  const ToolRun b = run({"build", png.string(), "-o", exe, "--mode", "0Eh", "--dither"});
  ASSERT_EQ(b.exit_code, 0) << b.err;
  EXPECT_NE(b.out.find("mode 0Eh 640x200 from 500x300"), std::string::npos) << b.out;
  ASSERT_EQ(run({"extract", exe, "-o", out}).exit_code, 0);
  const auto back = builder::read_png(read_back(out));
  ASSERT_EQ(back.width, 640);
  ASSERT_EQ(back.height, 200);
  for (size_t i = 0; i < back.rgb.size(); i += 3) {
    const Rgb8 c{back.rgb[i], back.rgb[i + 1], back.rgb[i + 2]};
    ASSERT_NE(std::find(emupc::kEga200Line.begin(), emupc::kEga200Line.end(), c),
              emupc::kEga200Line.end())
        << "pixel " << i / 3;
  }
  // Fitted keeping its shape: 5:3 on the 4:3 screen covers 160 of the 200 lines, with
  // black bands of 20 above and below.
  const auto row_lit = [&](int y) {
    return std::any_of(back.rgb.begin() + y * 640 * 3, back.rgb.begin() + (y + 1) * 640 * 3,
                       [](uint8_t v) { return v != 0; });
  };
  EXPECT_FALSE(row_lit(5));
  EXPECT_FALSE(row_lit(194));
  EXPECT_TRUE(row_lit(25));
  EXPECT_TRUE(row_lit(100));
  EXPECT_TRUE(row_lit(174));
}

}  // namespace
