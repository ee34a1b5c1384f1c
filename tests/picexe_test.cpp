// The picexe command line tool, run as a program: its exit codes, what it prints on
// standard output and standard error, and the files it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "builder/image.h"
#include "builder/line_coded.h"
#include "builder/picture_file.h"
#include "builder/planar.h"
#include "builder/quantise.h"
#include "builder/screen_view.h"
#include "emupc/vga/colour_tables.h"
#include "testing/fixtures.h"
#include "tests/support/line_coded.h"
#include "tests/support/picexe_tool.h"

namespace {

using namespace picexe_test;

// Input files are written into dir_, the tool is run on them as a program, and each run is judged
// by its exit code, its text and the files it leaves. Expected bytes and pixels mostly come from
// direct calls to the builder library, which holds the tool and the library to one result. The
// picture tests go one way round: an image in colours the mode can show passes through build, and
// extract must bring the same pixels back. Table tests reuse one output path and remove the file
// before each run where its presence is checked.
std::vector<uint8_t> payload() {
  return builder::assemble_payload(fixture::planar_parts(0x12, 400, true));
}

// wrap is given the bare payload and must add exactly what the library adds. The ".part" file
// beside the output must not outlast a successful run.
TEST_F(PicexeTool, WrapWritesTheSameFileAsTheLibrary) {
  const auto in = write("PIC.BIN", payload());
  const fs::path exe = dir_ / "PIC.EXE";
  const ToolRun r = run({"wrap", in.string(), "-o", exe.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_back(exe), builder::wrap_payload(payload()));
  EXPECT_FALSE(fs::exists(exe.string() + ".part"));
}

TEST_F(PicexeTool, InfoOnAGoodFile) {
  const auto exe = write("GOOD.EXE", builder::wrap_payload(payload()));
  const ToolRun r = run({"info", exe.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // These texts only have to be somewhere in the report; whether the conditions pass is looked up
  // afterwards, each on its own line.
  for (const char* text :
       {"layout:", "this viewer stub", "page count", "V0602", "mode 12h", "plane byte count",
        "register block:", "1 executable header", "5 streams decode exactly", "2 image_pages",
        "3 banner, stub, end marker", "4 DAC table, register block"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
  for (const char* condition : {"1 executable header", "2 image_pages", "3 banner", "4 DAC"})
    EXPECT_NE(line_with(r.out, condition).find("pass:"), std::string::npos) << condition;
  // The fifth line is checked for its count as well: the payload has four planes of 400 bytes, and
  // each stream must decode to exactly that length.
  const std::string fifth = line_with(r.out, "5 streams decode exactly");
  EXPECT_NE(fifth.find("pass: 4 streams decode to exactly 400 bytes"), std::string::npos) << fifth;
  EXPECT_NE(line_with(r.out, "well formed:").find("yes"), std::string::npos) << r.out;
}

// A reference-layout file counts as well formed although its stub is only partly checked, so the
// exit code is 0 while the third condition says so openly. The report gives 4605 in both bases:
// 11FDh is 4096 + 256 + 240 + 13.
TEST_F(PicexeTool, InfoOnAReferenceLayoutFile) {
  const auto exe = write("REF.EXE", fixture::reference_layout_file(payload()));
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
  // Flipping a bit gives a wrong value whatever the byte held, where a fixed number might happen
  // to be the right one.
  bad_pages[0xB3] ^= 0x01;
  const auto damaged = write("DAMAGED.EXE", bad_pages);
  const auto tiny = write("TINY.EXE", {'M', 'Z'});
  // The register block and the streams are dropped after the parts were made with them, which
  // leaves a payload that ends too early and fails condition 4.
  auto short_parts = fixture::planar_parts(0x12, 64, true);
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
    // Whether OUT.EXE must be there after the run, which tells the refused wrap from the forced
    // one.
    bool writes_out_exe;
  };
  // The last two rows give wrap the same short payload. Without --force it ends with 1 and writes
  // nothing; with it the same complaint about condition 4 is printed, but the exit code is 0 and
  // the file is written.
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
      {"info without a file", {"info"}, 2, "no FILE given", false},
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
    // Removed before each run, so that what is found afterwards was written by this row; remove
    // does not mind if the file is absent.
    fs::remove(out_exe);
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
    EXPECT_EQ(fs::exists(out_exe), c.writes_out_exe);
  }
}

// A byte changed in the stub's code: the payload is still found, behind the stub end
// marker, and info, extract and restub work on it; each names the stub as differing.
TEST_F(PicexeTool, AChangedStubStillGivesItsPicture) {
  const auto good = builder::wrap_payload(payload());
  auto changed = good;
  // Forty bytes past the banner, which follows the executable header, so the change falls within
  // the stub and leaves both the header and the end marker as they were.
  const size_t at = layout::exe_header_bytes + layout::banner_bytes + 40;
  changed[at] ^= 0x10;
  const auto exe = write("CHANGED.EXE", changed);
  // The message is put together from the same offset that was changed, so info and extract must
  // both name that exact byte.
  const std::string differs =
      "the stub differs from this viewer stub at file offset " + std::to_string(at);

  const ToolRun i = run({"info", exe.string()});
  // The picture can be read, yet the file is not well formed, so info ends with 1 while extract
  // below ends with 0 and a warning.
  EXPECT_EQ(i.exit_code, 1);
  EXPECT_NE(line_with(i.out, "layout:").find("another stub with this viewer's end marker"),
            std::string::npos)
      << i.out;
  EXPECT_NE(i.out.find("mode 12h"), std::string::npos) << i.out;
  EXPECT_NE(line_with(i.out, "5 streams decode exactly").find("pass:"), std::string::npos) << i.out;
  EXPECT_NE(i.err.find("condition 3 failed: " + differs), std::string::npos) << i.err;
  // The payload was found through the end marker, so nothing may say that its place is unknown.
  EXPECT_EQ(i.err.find("place is not known"), std::string::npos) << i.err;

  const std::string out = (dir_ / "OUT.PNG").string(), good_out = (dir_ / "GOOD.PNG").string();
  const ToolRun x = run({"extract", exe.string(), "-o", out});
  EXPECT_EQ(x.exit_code, 0) << x.err;
  EXPECT_NE(x.err.find("warning: " + exe.string() + ": condition 3 failed: " + differs),
            std::string::npos)
      << x.err;
  ASSERT_EQ(run({"extract", write("GOOD.EXE", good).string(), "-o", good_out}).exit_code, 0);
  // The PNG files are compared whole: the changed stub must have no effect at all on the picture.
  EXPECT_EQ(read_back(out), read_back(good_out));

  const std::string mended = (dir_ / "MENDED.EXE").string();
  const ToolRun m = run({"restub", exe.string(), "-o", mended});
  EXPECT_EQ(m.exit_code, 0) << m.err;
  // restub replaces the whole stub, so the changed byte goes and the good file comes back exactly.
  EXPECT_EQ(read_back(mended), good);
}

// What could not be checked is said in one wording, in the report and on standard error.
TEST_F(PicexeTool, NotCheckedIsSaidOneWay) {
  auto f = builder::wrap_payload(payload());
  // At 100 bytes the file ends before its payload, so condition 4 has nothing to work on and must
  // be reported as not checked instead of failed.
  f.resize(100);
  const ToolRun r = run({"info", write("SHORT.EXE", f).string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(line_with(r.out, "4 DAC table, register block").find("not checked: "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("  condition 4 not checked: "), std::string::npos) << r.err;
  // Both outputs are searched for other ways of saying the same, so a new message has to keep to
  // "not checked: ".
  for (const std::string& text : {r.out, r.err}) {
    EXPECT_EQ(text.find("not checked yet"), std::string::npos) << text;
    EXPECT_EQ(text.find("could not be checked"), std::string::npos) << text;
  }
}

TEST_F(PicexeTool, InfoPrintsTheFailedConditionForADamagedFile) {
  auto f = builder::wrap_payload(payload());
  // With three bytes gone, the sizes in the picture header still claim the full streams, and the
  // last of them passes the end of the file.
  f.resize(f.size() - 3);
  const ToolRun r = run({"info", write("CUT.EXE", f).string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("RUNS PAST THE END OF THE FILE"), std::string::npos) << r.out;
  const std::string verdict = line_with(r.out, "well formed:");
  // Both words are looked for, since "no" alone could also be part of a longer word.
  EXPECT_NE(verdict.find("no"), std::string::npos) << r.out;
  EXPECT_EQ(verdict.find("yes"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("condition 4 failed"), std::string::npos) << r.err;
}

// Pictures that the viewer refuses before the screen changes: every condition of the file
// holds but the fourth, which quotes the viewer's refusal, in the report and on standard
// error.
TEST_F(PicexeTool, InfoQuotesTheViewersRefusal) {
  struct Case {
    const char* name;
    builder::PayloadParts parts;
    std::string mode_byte;    // what the mode byte's line holds
    std::string refusal;      // condition 4's reason, whole
    std::string condition_5;  // what condition 5's line holds
  };
  // 83h is 03h with bit 7 set: the payload has its register block and its streams decode, so only
  // the mode is refused. 29h is below 80h, so bit 7 is clear, and with no register block either
  // nothing tells how the lines are coded; condition 5 can then not be checked at all.
  const Case cases[] = {
      {"planar picture in text mode 03h", fixture::planar_parts(0x03, 400, true), "83h: mode 03h",
       "no planar picture is shown in mode 03h (the planar modes begin at 0Dh): the viewer ends "
       "the run with \"Unsupported video mode.\" before the screen changes",
       "pass: 4 streams decode"},
      {"line-coded ET4000 800x600x16 with bit 7 clear",
       line_test::without_extras(line_test::built_capture({800, 600, 16}, format::chipset::et4000)),
       "29h: mode 29h",
       "bit 7 of the mode byte is clear, and without a register block no graphics mode byte "
       "tells a line-coded picture's 256- from 16-colour lines: the viewer ends the run with "
       "\"Unsupported video mode.\" before the screen changes",
       "not checked: a line-coded picture without a register block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto exe =
        write("REFUSED.EXE", builder::wrap_payload(builder::assemble_payload(c.parts)));
    const ToolRun r = run({"info", exe.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(line_with(r.out, "4 DAC table, register block").find("FAIL: " + c.refusal),
              std::string::npos)
        << r.out;
    EXPECT_NE(line_with(r.out, "5 streams decode exactly").find(c.condition_5), std::string::npos)
        << r.out;
    EXPECT_NE(line_with(r.out, "mode byte").find(c.mode_byte), std::string::npos) << r.out;
    EXPECT_EQ(line_with(r.out, "well formed:").find("yes"), std::string::npos) << r.out;
    // The line break at the end makes the reason match in full: text added after it would fail the
    // test.
    EXPECT_NE(r.err.find("  condition 4 failed: " + c.refusal + "\n"), std::string::npos) << r.err;
  }
}

// --- build and extract ---------------------------------------------------------------

using emupc::Rgb8;

// Levels are the DAC's six-bit ones, 0 to 63; callers have to keep within that range before the
// cast to a byte.
uint8_t dac8(unsigned level) { return emupc::dac6_to_8(uint8_t(level)); }

// The colour a test picture gives colour number n in a mode: colours the mode can show,
// so that build keeps them exactly.
Rgb8 test_colour(uint8_t mode, uint8_t n) {
  // Different colour numbers need different colours, or extracted pixels could not show a mix-up.
  // In 12h red alone tells the 16 numbers apart, as 4n runs from 0 to 60; n = 15 gives levels 60,
  // 3 and 63. By default, for 256 colours, red takes the low six bits and blue the upper two in
  // steps of 21: n = 200 gives red 8 and blue 63. Mode 0Fh has only three colours, so every number
  // above 1 is white.
  switch (mode) {
    case 0x0D:
    case 0x0E:
      return emupc::kEga200Line[n];
    case 0x0F:
      return n == 0 ? Rgb8{0, 0, 0} : n == 1 ? Rgb8{0xAA, 0xAA, 0xAA} : Rgb8{0xFF, 0xFF, 0xFF};
    case 0x10:
      return emupc::kEga64[fixture::attribute_palette_10h[n]];
    case 0x11:
      return n ? Rgb8{0xFF, 0xFF, 0x55} : Rgb8{0x00, 0x55, 0xAA};
    case 0x12:
      return {dac8(n * 4u), dac8(63 - n * 4u), dac8(n * 17u % 64)};
    default:
      return {dac8(n & 63u), dac8(7), dac8((n >> 6) * 21u)};
  }
}

// The image whose pixel i has colour(colour number i of `pixels`).
template <typename Colour>
builder::RgbImage image_of(const builder::IndexedImage& pixels, Colour colour) {
  builder::RgbImage img(pixels.width, pixels.height);
  // Pixels are taken in storage order and written as three bytes each, so pixel i starts at byte
  // 3i: pixel 2 fills bytes 6 to 8.
  for (size_t i = 0; i < pixels.pixels.size(); ++i) {
    const Rgb8 c = colour(unsigned(pixels.pixels[i]));
    img.rgb[3 * i] = c.r;
    img.rgb[3 * i + 1] = c.g;
    img.rgb[3 * i + 2] = c.b;
  }
  return img;
}

builder::RgbImage test_image(uint8_t mode, bool noisy) {
  // The lookup result is used without a test for null, so the mode has to be one of the table's
  // planar modes.
  const auto& m = *builder::find_planar_mode(mode);
  return image_of(fixture::pixels_for_mode(m, noisy, 11),
                  [mode](unsigned n) { return test_colour(mode, uint8_t(n)); });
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
  // A trailing h or a leading 0x makes the number hexadecimal; otherwise it is decimal, so 15 is
  // 0Fh and 18 is 12h. The noisy rows make files past 65,536 or 131,072 bytes, where a 16-bit
  // length or offset would wrap: mode 12h alone has 4 x 38,400 = 153,600 bytes of planes before
  // coding.
  const Case cases[] = {
      {"0Dh", 0x0D, {"--mode", "0Dh"}, false, 0},
      {"0Eh", 0x0E, {"--mode", "0x0e"}, false, 0},
      {"0Fh", 0x0F, {"--mode", "15"}, false, 0},
      {"10h", 0x10, {"-m", "10h"}, false, 0},
      {"10h, noise and dithering", 0x10, {"--mode", "10H", "--dither", "best"}, true, 0x10000},
      {"11h", 0x11, {"--mode", "0X11"}, false, 0},
      {"12h, the default mode", 0x12, {}, false, 0},
      {"12h, noise past 128K", 0x12, {"--mode", "18", "--fit", "stretch"}, true, 0x20000},
      {"13h", 0x13, {"--mode", "13h", "--fit", "CROP"}, false, 0},
      {"13h, noise: one stream past 64K", 0x13, {"--mode", "13h"}, true, 0x10000 + 5442},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = test_image(c.mode, c.noisy);
    const auto png = write("IN.PNG", builder::write_png(image));
    const std::string exe = (dir_ / "PIC.EXE").string(), out = (dir_ / "OUT.PNG").string();
    // With no options, as in the row for the default mode, the arguments end at the output and
    // build has to pick 12h by itself.
    std::vector<std::string> args = {"build", png.string(), "-o", exe};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun b = run(args);
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(b.out, "");
    const auto file = read_back(exe);
    EXPECT_GT(file.size(), c.longer_than);
    // Bit 7 is masked off because it is a flag and not part of the mode number: 92h and 12h both
    // give 12h.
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
    // Exact equality can be asked for because the image holds only colours of the mode and has the
    // mode's size, so neither scaling nor reduction may alter a pixel.
    EXPECT_TRUE(back.rgb == image.rgb) << "extracted pixels differ";
  }
}

// Bad input for build and extract: 1 for a damaged or unusable file, 2 for usage and
// I/O, each with its reason, and no output file left behind.
TEST_F(PicexeTool, BuildAndExtractErrors) {
  const auto png = write("IN.PNG", builder::write_png(test_image(0x12, false)));
  const auto not_png = write("NOT.PNG", {'t', 'e', 'x', 't'});
  const auto good_exe = write("GOOD.EXE", builder::wrap_payload(payload()));
  // Stream 0's size slot one byte short: its stream stops before its plane is full.
  auto short_slot = builder::wrap_payload(payload());
  short_slot[layout::payload_file_offset + format::header::stream_size_slot(0)] -= 1;
  const auto damaged = write("SLOT.EXE", short_slot);
  // The mark in the plane byte count is what makes a picture line-coded. Nothing else in the
  // header describes lines, and the stream is three bytes long, so extract has to refuse it,
  // naming the kind.
  builder::PayloadParts line;
  line.header.plane_byte_count = format::line_coded_mark;
  line.streams = {{1, 2, 3}};
  const auto line_exe = write("LINE.EXE", builder::wrap_payload(builder::assemble_payload(line)));
  const std::string missing = (dir_ / "NOSUCH").string();
  const std::string out = (dir_ / "OUT.PNG").string();
  const std::string no_dir = (dir_ / "no" / "OUT.PNG").string();

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string in_stderr;
  };
  // Two rows turn on how a number is read. "12" is decimal, so it means 0Ch and is refused, while
  // 12h would be accepted. 0x113 would become the valid mode 13h if it were cut to a byte before
  // the range was checked. For the missing output directory the path differs from OUT.PNG, but
  // OUT.PNG is still required to be absent.
  const Case cases[] = {
      {"build: missing image", {"build", missing, "-o", out}, 2, "cannot read"},
      {"build: not an image",
       {"build", not_png.string(), "-o", out},
       1,
       not_png.string() + ": not an image of a format read here (JPEG, PNG, GIF, BMP, WebP or "
                          "TIFF)\n"},
      {"build: unknown mode", {"build", png.string(), "-o", out, "--mode", "14h"}, 2, "0Dh"},
      // Planar modes below 0Dh, in which the viewer shows no planar picture.
      {"build: text mode 03h",
       {"build", png.string(), "-o", out, "--mode", "03h"},
       2,
       "--mode 03h is not a mode build makes; give one of 0Dh"},
      {"build: mode 0Ch", {"build", png.string(), "-o", out, "--mode", "0x0C"}, 2, "0Dh"},
      {"build: mode 0Ch with a chipset",
       {"build", png.string(), "-o", out, "--mode", "12", "--chipset", "everex"},
       2,
       "--mode 12 is not a mode build makes"},
      {"build: mode not a number",
       {"build", png.string(), "-o", out, "--mode", "vga"},
       2,
       "--mode vga"},
      {"build: mode too large", {"build", png.string(), "-o", out, "--mode", "0x113"}, 2, "--mode"},
      {"build: unknown fit", {"build", png.string(), "-o", out, "--fit", "zoom"}, 2, "fit"},
      {"build: unknown dither",
       {"build", png.string(), "-o", out, "--dither", "ordered"},
       2,
       "best, fs or none"},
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
       "cannot extract " + png.string() + ": not a picture executable: it is not a DOS program"},
      {"extract: no output", {"extract", good_exe.string()}, 2, "--output"},
      {"extract: output in a missing directory",
       {"extract", good_exe.string(), "-o", no_dir},
       2,
       "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both commands write to the same path, so it is cleared first, and a file found after the run
    // belongs to this row.
    fs::remove(out);
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// A photo-like image of another size: scaled, reduced, and shown in the mode's colours.
TEST_F(PicexeTool, BuildsAPhotoOfAnySize) {
  const auto png = write("PHOTO.PNG", builder::write_png(fixture::photo_like_image(500, 300)));
  const std::string exe = (dir_ / "P.EXE").string(), out = (dir_ / "P.PNG").string();
  const ToolRun b = run({"build", png.string(), "-o", exe, "--mode", "0Eh", "--dither", "BEST"});
  ASSERT_EQ(b.exit_code, 0) << b.err;
  EXPECT_NE(b.err.find("mode 0Eh 640x200 from 500x300"), std::string::npos) << b.err;
  ASSERT_EQ(run({"extract", exe, "-o", out}).exit_code, 0);
  const auto back = builder::read_png(read_back(out));
  ASSERT_EQ(back.width, 640);
  ASSERT_EQ(back.height, 200);
  // Each pixel must be one of the table's colours exactly, so a colour that was only scaled or
  // blended is caught, with the pixel's number in the message.
  for (size_t i = 0; i < back.rgb.size(); i += 3) {
    const Rgb8 c{back.rgb[i], back.rgb[i + 1], back.rgb[i + 2]};
    ASSERT_NE(std::find(emupc::kEga200Line.begin(), emupc::kEga200Line.end(), c),
              emupc::kEga200Line.end())
        << "pixel " << i / 3;
  }
  // Fitted keeping its shape: 5:3 on the 4:3 screen covers 160 of the 200 lines, with
  // black bands of 20 above and below.
  const auto row_lit = [&](int y) {
    // A line is 640 x 3 = 1,920 bytes, and one byte other than zero makes it lit.
    return std::any_of(back.rgb.begin() + y * 640 * 3, back.rgb.begin() + (y + 1) * 640 * 3,
                       [](uint8_t v) { return v != 0; });
  };
  EXPECT_FALSE(row_lit(5));
  EXPECT_FALSE(row_lit(194));
  EXPECT_TRUE(row_lit(25));
  EXPECT_TRUE(row_lit(100));
  EXPECT_TRUE(row_lit(174));
}

// --- line-coded pictures ----------------------------------------------------------

// An image of the size in colours a DAC shows exactly, 256 or 16 of them, so that build
// keeps them: bands, or noise.
builder::RgbImage line_coded_image(int width, int height, int colours, bool noisy,
                                   uint32_t seed = 5) {
  // The seed goes to the generator of either kind of image; colours has to be 16 or 256 for the
  // mapping below to keep the numbers apart.
  const auto pixels = noisy ? fixture::noise_pixels(width, height, colours, seed)
                            : fixture::pattern_pixels(width, height, colours, seed);
  return image_of(pixels, [colours](unsigned n) {
    // For 256 colours red and blue run against each other over the low six bits and green takes
    // the upper two: n = 200 gives levels 8, 63 and 55. Sixteen colours borrow those of mode 12h.
    return colours == 16 ? test_colour(0x12, uint8_t(n))
                         : Rgb8{dac8(n & 63u), dac8((n >> 6) * 21u), dac8(63 - (n & 63u))};
  });
}

// build --mode WxHxC --chipset NAME, then info and extract: a well-formed line-coded
// picture with the chipset's mode number and id, named by info, extracted pixel for pixel.
// One size per chipset, the smallest it has where it has a choice.
TEST_F(PicexeTool, LineCodedBuildThenExtractPerChipset) {
  struct Case {
    std::vector<std::string> options;
    int width, height, colours;
    uint8_t mode;  // the chipset's mode number for the size
    uint8_t id;
    // Part of the tool's description of the picture. The same text is looked for in what build,
    // info, check and extract print, so the four must agree in their wording.
    const char* named;
  };
  // The first two rows must come out alike: leaving out --chipset for 320x200x256 means none. A
  // few rows also vary the spelling, with a chipset in capitals, a capital X in the size and an
  // equals sign after --dither.
  const Case cases[] = {
      {{"--mode", "320x200x256"}, 320, 200, 256, 0x13, 0, "chipset 0 (no super-VGA chipset)"},
      {{"--mode", "320x200x256", "--chipset", "none"}, 320, 200, 256, 0x13, 0, "mode 13h"},
      {{"--mode", "640x350x256", "--chipset", "ati"}, 640, 350, 256, 0x61, 1, "chipset 1 (ATI)"},
      {{"--mode", "512x480x256", "--chipset", "everex"}, 512, 480, 256, 0x15, 2, "(Everex)"},
      {{"--mode", "640x400x256", "--chipset", "trident"}, 640, 400, 256, 0x5C, 3, "(Trident)"},
      {{"--mode", "720x512x256", "--chipset", "video7"},
       720,
       512,
       256,
       0x68,
       4,
       "chipset 4 (Video Seven), mode 68h, 720x512, 256 colours"},
      {{"--mode", "800x600x16", "--chipset", "paradise"},
       800,
       600,
       16,
       0x58,
       6,
       "chipset 6 (Paradise), mode 58h, 800x600, 16 colours"},
      {{"--mode", "640x480x256", "--chipset", "chips"},
       640,
       480,
       256,
       0x79,
       7,
       "(Chips and Technologies)"},
      {{"--mode", "512x512x256", "--chipset", "et3000"},
       512,
       512,
       256,
       0x7D,
       8,
       "(Tseng Labs ET3000)"},
      {{"--mode", "640x480x256", "--chipset", "ET4000"},
       640,
       480,
       256,
       0x2E,
       9,
       "chipset 9 (Tseng Labs ET4000), mode 2Eh, 640x480, 256 colours"},
      {{"--mode", "800x600x16", "--chipset", "aheada"}, 800, 600, 16, 0x71, 10, "(Ahead A)"},
      {{"--mode", "640x350x256", "--chipset", "aheadb", "--dither=best"},
       640,
       350,
       256,
       0x60,
       11,
       "(Ahead B)"},
      {{"--mode", "640X400X256", "--chipset", "oak"}, 640, 400, 256, 0x53, 12, "(Oak), mode 53h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    const auto image = line_coded_image(c.width, c.height, c.colours, false, c.id + 1u);
    const auto png = write("IN.PNG", builder::write_png(image));
    const std::string exe = (dir_ / "PIC.EXE").string(), out = (dir_ / "OUT.PNG").string();
    std::vector<std::string> args = {"build", png.string(), "-o", exe};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun b = run(args);
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(b.out, "");
    EXPECT_NE(b.err.find(c.named), std::string::npos) << b.err;
    const auto file = read_back(exe);
    const size_t p = layout::payload_file_offset;
    // Bit 7 is set on the chipset's own number: the ET4000's 2Eh is stored as AEh. A line-coded
    // picture is then known by FFFFh where a planar one has its plane byte count.
    EXPECT_EQ(file[p + format::header::mode_byte], 0x80 | c.mode);
    EXPECT_EQ(format::read_word(&file[p], format::header::plane_byte_count), 0xFFFF);
    EXPECT_EQ(format::read_word(&file[p], format::header::width), c.width);
    EXPECT_EQ(format::read_word(&file[p], format::header::height), c.height);
    EXPECT_EQ(file[p + format::header::capture_chipset_id], c.id);
    // With 256 colours a pixel is a whole byte, so 640 pixels take 640 bytes. With 16 each plane
    // holds one bit of a pixel, so 800 pixels take 100 bytes.
    EXPECT_EQ(format::read_word(&file[p], format::header::bytes_per_line),
              c.colours == 256 ? c.width : c.width / 8);
    // The register block ends where the streams begin, so its start is found by going back its
    // length from the stream offset, and the graphics mode byte lies within it.
    const uint8_t graphics_mode =
        file[p + format::stream_offset(true) - format::register_block_bytes +
             format::regblock::graphics_mode];
    // Bit 6 of the VGA's graphics mode register selects 256-colour pixels; here it must agree with
    // the colour count that was asked for.
    EXPECT_EQ((graphics_mode & 0x40) != 0, c.colours == 256);

    const ToolRun i = run({"info", exe});
    EXPECT_EQ(i.exit_code, 0) << i.err;
    EXPECT_NE(line_with(i.out, "line-coded picture:").find(c.named), std::string::npos) << i.out;
    // A line-coded picture is counted in lines rather than planes, so the number in the verdict
    // must be the picture's height.
    EXPECT_NE(line_with(i.out, "5 streams decode exactly")
                  .find("pass: " + std::to_string(c.height) + " lines of"),
              std::string::npos)
        << i.out;

    const ToolRun k = run({"check", exe});
    EXPECT_EQ(k.exit_code, 0) << k.err;
    EXPECT_NE(k.out.find(": well formed, line-coded, chipset "), std::string::npos) << k.out;
    EXPECT_NE(k.out.find(c.named), std::string::npos) << k.out;

    const ToolRun x = run({"extract", exe, "-o", out});
    ASSERT_EQ(x.exit_code, 0) << x.err;
    EXPECT_NE(x.err.find(c.named), std::string::npos) << x.err;
    const auto back = builder::read_png(read_back(out));
    EXPECT_EQ(back.width, c.width);
    EXPECT_EQ(back.height, c.height);
    // The source image has the mode's exact size and colours a DAC can show, so every pixel must
    // survive the round trip.
    EXPECT_TRUE(back.rgb == image.rgb) << "extracted pixels differ";
  }
}

// A photo of another size: scaled to the mode and reduced to 16 colours of the DAC.
TEST_F(PicexeTool, LineCodedBuildsAPhotoInSixteenColours) {
  // The photo and the mode are both 4:3, so the picture is doubled in each direction and needs no
  // black bands.
  const auto png = write("PHOTO.PNG", builder::write_png(fixture::photo_like_image(400, 300)));
  const std::string exe = (dir_ / "P.EXE").string(), out = (dir_ / "P.PNG").string();
  const ToolRun b =
      run({"build", png.string(), "-o", exe, "--mode", "800x600x16", "--chipset", "video7"});
  ASSERT_EQ(b.exit_code, 0) << b.err;
  EXPECT_NE(b.err.find("from 400x300, 16 colours"), std::string::npos) << b.err;
  ASSERT_EQ(run({"extract", exe, "-o", out}).exit_code, 0);
  const auto back = builder::read_png(read_back(out));
  ASSERT_EQ(back.width, 800);
  ASSERT_EQ(back.height, 600);
  std::vector<uint32_t> seen;
  for (size_t i = 0; i < back.rgb.size(); i += 3) {
    // The three bytes are packed into one number so that colours compare in one step: red AAh,
    // green 55h and blue 00h give AA5500h.
    const uint32_t k =
        uint32_t(back.rgb[i]) << 16 | uint32_t(back.rgb[i + 1]) << 8 | back.rgb[i + 2];
    // A search through the list is enough, as a right result keeps it to 16 entries.
    if (std::find(seen.begin(), seen.end(), k) == seen.end()) seen.push_back(k);
  }
  // The lower bound catches a reduction that throws most of the colours away, the upper one a
  // picture with more than the mode can show.
  EXPECT_GT(seen.size(), 8u);
  EXPECT_LE(seen.size(), 16u);
}

// Line-coded options that do not make a picture: exit 2, the reason, no file.
TEST_F(PicexeTool, LineCodedOptionErrors) {
  // The image itself is good and every row starts from it, so a refusal can only come from the
  // options.
  const auto png = write("IN.PNG", builder::write_png(line_coded_image(64, 48, 16, false)));
  const std::string out = (dir_ / "OUT.EXE").string();
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* in_stderr;
  };
  // Three rows are near misses. 640x300x256 shares only its width with a real mode, so the height
  // has to be compared too. 0x480x256 starts like a hexadecimal number but must be read as a width
  // of zero. 640x480 lacks the colour count and must not be given one by default. Where a chipset
  // is known but lacks the size, the message names it, and one row also expects the list of its
  // modes.
  const Case cases[] = {
      {"unknown chipset",
       {"--mode", "640x480x256", "--chipset", "s3"},
       "--chipset s3 is not a chipset build knows; give one of none, ati,"},
      {"a size the chipset has no mode for",
       {"--mode", "720x540x16", "--chipset", "et3000"},
       "the Tseng Labs ET3000 has no 720x540x16 mode; its modes: 512x480x256"},
      {"a size no table has",
       {"--mode", "700x500x256", "--chipset", "et4000"},
       "has no 700x500x256 mode"},
      {"a width-only match is not a capture's mode",
       {"--mode", "640x300x256", "--chipset", "et3000"},
       "has no 640x300x256 mode"},
      {"a chipset without the mode",
       {"--mode", "800x600x256", "--chipset", "paradise"},
       "Paradise has no 800x600x256 mode"},
      {"a super-VGA size needs a chipset", {"--mode", "640x480x256"}, "needs --chipset NAME"},
      {"no chipset has only 320x200",
       {"--mode", "640x480x256", "--chipset", "none"},
       "only line-coded mode is 320x200x256"},
      {"320x200x256 is the VGA's", {"--mode", "320x200x256", "--chipset", "ati"}, "--chipset none"},
      {"16 colours need a chipset", {"--mode", "800x600x16"}, "needs --chipset"},
      {"a colour count of 15", {"--mode", "640x480x15", "--chipset", "ati"}, "C 16 or 256"},
      {"no colour count", {"--mode", "640x480", "--chipset", "ati"}, "--mode 640x480 is not"},
      {"a zero width", {"--mode", "0x480x256", "--chipset", "ati"}, "--mode 0x480x256 is not"},
      {"a chipset with a planar mode",
       {"--mode", "12h", "--chipset", "ati"},
       "--chipset goes with"},
      {"a chipset without a value", {"--mode", "640x480x256", "--chipset"}, "--chipset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(out);
    std::vector<std::string> args = {"build", png.string(), "-o", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun r = run(args);
    // All of these are usage errors, so the code is 2 throughout and the table has no column for
    // it.
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// A 1024x768 picture in 256 colours that hardly compresses needs more conventional
// memory than DOS leaves: fitted to the limit by default, a well-formed picture; --force
// writes it as it is with a warning, and it is still a whole, well-formed picture.
TEST_F(PicexeTool, LineCodedMemoryLimitAndForce) {
  // Noise of 1024 x 768 pixels is 786,432 bytes before coding, already above the limit of 614,400,
  // and run coding cannot save much on it.
  const auto image = line_coded_image(1024, 768, 256, true);
  const auto png = write("BIG.PNG", builder::write_png(image));
  const std::string exe = (dir_ / "BIG.EXE").string(), out = (dir_ / "BIG.PNG").string();
  const std::vector<std::string> args = {"build",  png.string(),   "-o",        exe,
                                         "--mode", "1024x768x256", "--chipset", "et4000"};
  const ToolRun fitted = run(args);
  EXPECT_EQ(fitted.exit_code, 0) << fitted.err;
  // The fitted file is read now, because the forced run below writes to the same path.
  const auto fitted_file = read_back(exe);
  // The size in the message must be that of the file on disk, not an estimate made while fitting.
  EXPECT_NE(fitted.err.find("fitted into " + std::to_string(fitted_file.size()) + " bytes"),
            std::string::npos)
      << fitted.err;
  // The limit covers what the program needs once loaded, not just the file's length, so the
  // library's rule is applied to the file size and the picture's width; 614,400 is 600 x 1,024.
  EXPECT_LE(builder::dos_memory_needed(fitted_file.size(), 1024), 614400u);
  EXPECT_EQ(fitted.err.find("warning"), std::string::npos) << fitted.err;
  EXPECT_EQ(run({"check", exe}).exit_code, 0);

  std::vector<std::string> forced = args;
  forced.push_back("--force");
  const ToolRun f = run(forced);
  ASSERT_EQ(f.exit_code, 0) << f.err;
  EXPECT_NE(f.err.find("warning: "), std::string::npos) << f.err;
  const auto file = read_back(exe);
  // The file alone is over the limit, before anything else that has to be in memory is counted.
  EXPECT_GT(file.size(), 614400u);
  EXPECT_NE(f.err.find(std::to_string(file.size()) + " bytes needs " +
                       std::to_string(builder::dos_memory_needed(file.size(), 1024))),
            std::string::npos)
      << f.err;
  // Well formed, but info and check say by the same rule that DOS may not load it.
  const ToolRun info = run({"info", exe});
  // A file can be well formed and still too large to run; either fault is enough for exit code 1,
  // so the report has to be read to tell which it was.
  EXPECT_EQ(info.exit_code, 1) << info.err;
  // Pads a label to the report's 31-column name field: "well formed:" has 12 characters and gets
  // 19 spaces. A label longer than 31 would make the subtraction wrap.
  const auto field = [](const std::string& name) {
    return name + std::string(31 - name.size(), ' ');
  };
  EXPECT_NE(info.out.find(field("well formed:") + "yes"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find(field("conventional memory:") + "FAIL: the file needs " +
                          std::to_string(builder::dos_memory_needed(file.size(), 1024))),
            std::string::npos)
      << info.out;
  ASSERT_EQ(run({"extract", exe, "-o", out}).exit_code, 0);
  // Forcing keeps the picture as it was given, so the pixels can be compared exactly; the fitted
  // file is not held to that.
  EXPECT_TRUE(builder::read_png(read_back(out)).rgb == image.rgb) << "extracted pixels differ";
}

// A well-formed file that DOS cannot load in the 600K that build counts on (a 1024x768
// 256-colour picture of literals, 770K): check and info say so by build's rule, wrap and
// restub write it only with --force, with a warning, as build does.
TEST_F(PicexeTool, FilesTooLargeForDosAreReportedByEveryCommand) {
  std::vector<std::vector<uint8_t>> streams;
  for (unsigned y = 0; y < 768; ++y) {
    std::vector<uint8_t> line(1024);
    // Values stay below C0h, where a byte stands for one pixel by itself, and neighbours differ,
    // so each line is both its pixels and its coded form: 1,024 bytes. At y = 0 the value climbs
    // to 191 at x = 191 and starts again from 0.
    for (unsigned x = 0; x < 1024; ++x) line[x] = uint8_t((x + y) % 0xC0);
    streams.push_back(line);
  }
  const std::vector<uint8_t> payload = builder::assemble_payload(
      line_test::line_parts(0x38, 1024, 768, format::chipset::et4000, true, streams));
  const std::vector<uint8_t> big = builder::wrap_payload(payload);
  const std::string need = std::to_string(builder::dos_memory_needed(big.size(), 1024));
  // The sentence is spelled out once and looked for in the output of check, wrap and restub, so
  // they must give the same reason with the same figure.
  const std::string rule = "the file needs " + need +
                           " bytes of conventional memory to run (DOS loads the whole file, with "
                           "its program prefix and the viewer's work buffer), more than the limit "
                           "of 614400 bytes (600K) that build counts on DOS to leave free";
  // restub and check need the executable, wrap the bare payload; both come from the same bytes,
  // which lets the two writers be held to one expected file.
  const fs::path exe = write("BIG.EXE", big), bin = write("BIG.BIN", payload);

  const ToolRun check = run({"check", exe.string()});
  EXPECT_EQ(check.exit_code, 1) << check.err;
  EXPECT_NE(check.out.find("well formed, line-coded, chipset 9"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("; too large to run: " + rule), std::string::npos) << check.out;
  // Compared whole, with the count and the singular "file is", so anything else on standard error
  // also fails.
  EXPECT_EQ(check.err,
            "picexe check: 1 of 1 file is too large for the conventional memory DOS leaves free\n");

  struct Writer {
    const char* name;
    std::vector<std::string> args;
  };
  const std::string out = (dir_ / "OUT.EXE").string();
  for (const Writer& w : {Writer{"wrap", {"wrap", bin.string(), "-o", out}},
                          Writer{"restub", {"restub", exe.string(), "-o", out}}}) {
    // The forced run of the writer before leaves its file here, and the check that a refusal
    // writes nothing needs it gone.
    fs::remove(out);
    const ToolRun refused = run(w.args);
    EXPECT_EQ(refused.exit_code, 1) << w.name << refused.err;
    EXPECT_NE(refused.err.find(rule), std::string::npos) << w.name << refused.err;
    EXPECT_NE(refused.err.find("nothing written"), std::string::npos) << w.name << refused.err;
    EXPECT_FALSE(fs::exists(out)) << w.name;
    std::vector<std::string> forced = w.args;
    forced.push_back("--force");
    const ToolRun written = run(forced);
    EXPECT_EQ(written.exit_code, 0) << w.name << written.err;
    EXPECT_NE(written.err.find("warning: "), std::string::npos) << w.name << written.err;
    // --force lifts only the refusal: the bytes are those the library makes, with nothing
    // shortened to fit.
    EXPECT_EQ(read_back(out), big) << w.name;
  }

  // Within the limit, the same picture half as tall passes every command.
  streams.resize(384);
  // The height passed here has to match the number of line streams left. 384 x 1,024 = 393,216
  // bytes of lines stay well below the limit.
  const std::vector<uint8_t> half = builder::wrap_payload(builder::assemble_payload(
      line_test::line_parts(0x38, 1024, 384, format::chipset::et4000, true, streams)));
  const ToolRun fits = run({"check", write("HALF.EXE", half).string()});
  EXPECT_EQ(fits.exit_code, 0) << fits.out << fits.err;
  EXPECT_EQ(fits.out.find("too large"), std::string::npos) << fits.out;
}

// info and extract on damaged line streams: condition 5 names the line and the byte.
TEST_F(PicexeTool, LineCodedDamagedStreams) {
  const auto png = write("IN.PNG", builder::write_png(line_coded_image(640, 350, 256, true)));
  const std::string exe = (dir_ / "PIC.EXE").string(), out = (dir_ / "OUT.PNG").string();
  ASSERT_EQ(run({"build", png.string(), "-o", exe, "--mode", "640x350x256", "--chipset", "oak"})
                .exit_code,
            0);
  const auto file = read_back(exe);
  const std::vector<uint8_t> payload(file.begin() + layout::payload_file_offset, file.end());
  auto cut = payload;
  cut.resize(cut.size() / 2);
  // The last line replaced by 639 literals and a run of three, which passes its end.
  const size_t streams_at = format::stream_offset(true);
  const size_t last_line =
      streams_at +
      builder::decode_lines(std::span(payload).subspan(streams_at), 640, 349).bytes_read;
  // After 639 single pixels one place is left in the 640-pixel line. C3h is a run of three of the
  // byte after it, 09h, so it passes the end by two. The run's own position in the stream is the
  // start of the line plus 639, which the expected message names.
  auto overrun = payload;
  overrun.resize(last_line);
  overrun.insert(overrun.end(), 639, 0x01);
  overrun.insert(overrun.end(), {0xC3, 0x09});
  // A file that ends inside its lines is written as far as they decode; a run past the
  // end of a line is a fault in the file's own bytes.
  for (const auto& [name, bytes, in_reason, written] :
       {std::tuple{"cut in half", cut, std::string("is not complete: the line streams end at"),
                   true},
        std::tuple{"the last line overruns", overrun,
                   "line 349 of lines 0-349: the run at stream byte " +
                       std::to_string(last_line + 639 - streams_at),
                   false}}) {
    SCOPED_TRACE(name);
    // The first case leaves a file behind, and without this the second would seem to have written
    // one.
    fs::remove(out);
    const auto damaged = write("BAD.EXE", builder::wrap_payload(bytes));
    const ToolRun i = run({"info", damaged.string()});
    EXPECT_EQ(i.exit_code, 1);
    EXPECT_NE(line_with(i.out, "5 streams decode exactly").find("FAIL: line "), std::string::npos)
        << i.out;
    EXPECT_NE(i.err.find("condition 5 failed: line"), std::string::npos) << i.err;
    EXPECT_NE(i.err.find(in_reason), std::string::npos) << i.err;
    const ToolRun x = run({"extract", damaged.string(), "-o", out});
    // The exit code is 1 in both cases, even when a partial picture is written, so it does not
    // tell a caller whether there is an output file.
    EXPECT_EQ(x.exit_code, 1);
    EXPECT_NE(x.err.find(written ? "incomplete picture: the file ends at file offset" : "damaged"),
              std::string::npos)
        << x.err;
    EXPECT_EQ(fs::exists(out), written);
  }
}

// --dither picks how the pixels meet the colours: the default and "best" are one, a
// choice is taken in any case, and each gives the library's picture for it exactly.
TEST_F(PicexeTool, DitherChoices) {
  // The photo is made larger for 0Dh's screen, so the colours have to be reduced from a scaled
  // image, where the choice of dithering shows in the pixels.
  const auto photo = fixture::photo_like_image(160, 100, 4);
  const auto png = write("PHOTO.PNG", builder::write_png(photo));
  const auto& mode = *builder::find_planar_mode(0x0D);
  // Scaling does not depend on the dithering, so the fitted screen is made once and each case's
  // expected picture starts from it.
  const auto screen =
      builder::fit_to_screen(photo, mode.width, mode.height, builder::Fit::automatic);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    builder::Dither dither;
  };
  // The tool's "best" is the library's viewing method and "fs" its diffusion; the first two rows
  // differ only in whether the option is given.
  const Case cases[] = {
      {"default", {}, builder::Dither::viewing},
      {"best", {"--dither", "best"}, builder::Dither::viewing},
      {"a choice in capitals", {"--dither", "FS"}, builder::Dither::diffusion},
      {"fs", {"--dither=fs"}, builder::Dither::diffusion},
      {"none", {"--dither", "none"}, builder::Dither::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string exe = (dir_ / "D.EXE").string(), out = (dir_ / "D.PNG").string();
    std::vector<std::string> args = {"build", png.string(), "-o", exe, "--mode", "0Dh"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun b = run(args);
    ASSERT_EQ(b.exit_code, 0) << b.err;
    ASSERT_EQ(run({"extract", exe, "-o", out}).exit_code, 0);
    // The expected picture goes through the library's own steps: the colours are chosen, the
    // payload header is made from them, and the shown colours are worked out from that header and
    // the DAC table. Comparing with the quantised colours directly would leave out what the header
    // does to them.
    const auto q = builder::quantise(mode, screen, {c.dither});
    const auto parts = builder::planar_payload(mode, q.pixels, q.colours);
    const auto want = builder::shown_image(
        q.pixels, builder::shown_colours(mode, parts.header, q.colours.dac_table));
    EXPECT_TRUE(builder::read_png(read_back(out)).rgb == want.rgb) << "not the library's picture";
  }
}

}  // namespace
