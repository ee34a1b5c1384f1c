// picexe check: one line per file with its verdict and, for a damaged one, where decoding
// stops; the exit code of a run over many files.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "builder/image.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "testing/fixtures.h"
#include "tests/support/line_coded.h"
#include "tests/support/picexe_tool.h"

namespace {

using namespace picexe_test;

constexpr uint16_t plane_bytes = 16;

// Four streams of a 16-byte plane, each one run of 16 bytes, but stream 2 as given.
builder::PayloadParts four_streams(std::vector<uint8_t> stream_2) {
  builder::PayloadParts parts;
  parts.header.mode_byte = 0x12;
  parts.header.plane_byte_count = plane_bytes;
  for (uint8_t i = 0; i < 16; ++i) parts.header.attribute_palette[i] = i;
  parts.header.plane_count = 4;
  const std::vector<uint8_t> whole = {0x01, plane_bytes, 0x5A};  // flag: item 0 is a run
  parts.streams = {whole, whole, std::move(stream_2), whole};
  builder::settle_layout_fields(parts);
  return parts;
}

// File offset of stream k of a file of this stub.
uint64_t stream_file_offset(const builder::PayloadParts& parts, size_t k) {
  return layout::payload_file_offset + fixture::stream_position(parts, k);
}

std::vector<uint8_t> good_payload() {
  return builder::assemble_payload(fixture::planar_parts(0x12, 400, true));
}

void put16(std::vector<uint8_t>& f, size_t at, uint16_t v) {
  f[at] = uint8_t(v & 0xFF);
  f[at + 1] = uint8_t(v >> 8);
}

std::string hex_of(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llXh", static_cast<unsigned long long>(v));
  return buf;
}

struct CheckCase {
  const char* name;
  // The file to check (none: the path is made by `path_of` instead), and the texts that
  // its line holds after "PATH: ".
  std::function<std::vector<uint8_t>()> file;
  int exit_code;
  std::function<std::vector<std::string>()> in_line;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

using Texts = std::vector<std::string>;

std::vector<uint8_t> run_past_end_file() {
  return builder::wrap_payload(builder::assemble_payload(four_streams({0x01, 20, 0xAA})));
}
// The run's count byte is stream byte 1, behind the flag byte.
Texts run_past_end_texts() {
  const auto parts = four_streams({0x01, 20, 0xAA});
  const uint64_t at = stream_file_offset(parts, 2) + 1;
  return {"damaged: condition 5: decoding stops in the stream of plane 2 at stream byte 1, ",
          "file offset " + std::to_string(at) + " (" + hex_of(at) + ")",
          "carries the plane past its 16 bytes"};
}

std::vector<uint8_t> short_stream_file() {
  return builder::wrap_payload(builder::assemble_payload(four_streams({0x03, 4, 0x11, 4, 0x22})));
}
// A stream of five bytes that decodes 8 of the plane's 16.
Texts short_stream_texts() {
  const auto parts = four_streams({0x03, 4, 0x11, 4, 0x22});
  const uint64_t at = stream_file_offset(parts, 2) + 5;
  return {
      "damaged: condition 5: decoding stops in the stream of plane 2 when its 5 bytes run "
      "out, at file offset " +
      std::to_string(at) + " (" + hex_of(at) + "), before the plane's 16 bytes"};
}

std::vector<uint8_t> cut_file() {
  auto f = builder::wrap_payload(good_payload());
  f.resize(f.size() - 3);
  return f;
}
Texts cut_texts() {
  const auto parts = fixture::planar_parts(0x12, 400, true);
  const uint64_t at = stream_file_offset(parts, 3) + parts.streams[3].size() - 3;
  return {"damaged: condition 4: the stream of plane 3", "past the end of the file",
          "; condition 5: decoding stops in the stream of plane 3 when its " +
              std::to_string(parts.streams[3].size() - 3) + " bytes run out, at file offset " +
              std::to_string(at)};
}

std::vector<uint8_t> planar_file(uint8_t mode, bool extras) {
  return builder::wrap_payload(builder::assemble_payload(fixture::planar_parts(mode, 400, extras)));
}
// The whole line: the viewer's message is quoted as it writes it.
Texts refused_texts(const std::string& mode) {
  return {"damaged: condition 4: no planar picture is shown in mode " + mode +
          " (the planar modes begin at 0Dh): the viewer ends the run with \"Unsupported video "
          "mode.\" before the screen changes"};
}

// A capture as build makes it on the chipset; with `extras` false, without its DAC table
// and register block.
std::vector<uint8_t> capture_file(const builder::LineCodedMode& mode, uint8_t chipset_id,
                                  bool extras) {
  const auto parts = line_test::built_capture(mode, chipset_id);
  return builder::wrap_payload(
      builder::assemble_payload(extras ? parts : line_test::without_extras(parts)));
}
// A 16-colour line-coded picture of flat plane rows, 1024 wide (rows of 128 bytes),
// captured without a chipset in mode 12h.
std::vector<uint8_t> tall_16_colour_file(uint16_t height) {
  std::vector<std::vector<uint8_t>> streams;
  for (unsigned y = 0; y < height; ++y) streams.push_back(line_test::flat_plane_rows(0x0F, 128));
  return builder::wrap_payload(builder::assemble_payload(
      line_test::line_parts(0x12, 1024, height, format::chipset::none, false, streams)));
}
// A line-coded payload of one short stream with bit 7 of its mode byte clear: no DAC
// table, no register block.
std::vector<uint8_t> bare_line_coded(uint8_t mode_byte) {
  builder::PayloadParts line;
  line.header.mode_byte = mode_byte;
  line.header.plane_byte_count = format::line_coded_mark;
  line.header.stream_sizes = {800, 600, 0, 0};
  line.streams = {{1, 2, 3}};
  return builder::wrap_payload(builder::assemble_payload(line));
}

// The whole line for a line-coded picture with bit 7 clear, whatever its mode number.
Texts refused_line_coded_texts() {
  return {
      "damaged: condition 4: bit 7 of the mode byte is clear, and without a register block "
      "no graphics mode byte tells a line-coded picture's 256- from 16-colour lines: the "
      "viewer ends the run with \"Unsupported video mode.\" before the screen changes"};
}

const CheckCase check_cases[] = {
    {"this_stub", [] { return builder::wrap_payload(good_payload()); }, 0,
     [] { return Texts{"well formed, mode 12h, planar, 4 streams"}; }},
    {"reference_layout", [] { return fixture::reference_layout_file(good_payload()); }, 0,
     [] { return Texts{"well formed as far as can be checked (reference layout"}; }},
    {"line_coded", [] { return bare_line_coded(0x2E); }, 1, refused_line_coded_texts},
    // A chipset's own number, as Everex's 02h: refused for the missing register block, never
    // as a planar picture in mode 02h.
    {"line_coded_in_a_low_mode_number", [] { return bare_line_coded(0x02); }, 1,
     refused_line_coded_texts},
    // Captures as build makes them, and the same without the DAC table and register block
    // that only bit 7 brings: the viewer refuses those in any chipset mode.
    {"line_coded_et4000_640x480x256",
     [] {
       return capture_file({640, 480, 256}, format::chipset::et4000, true);
     },
     0,
     [] {
       return Texts{
           "well formed, line-coded, chipset 9 (Tseng Labs ET4000), mode 2Eh, 640x480, 256 "
           "colours, the chipset's mode for this size"};
     }},
    // On the chipset it was captured on, a kept mode number that is not the chipset's mode
    // for the size is a damaged mode byte.
    {"line_coded_paradise_640x480x256_mode_byte_93h",
     [] {
       auto f = capture_file({640, 480, 256}, format::chipset::paradise, true);
       f[layout::payload_file_offset] = 0x93;
       return f;
     },
     1,
     [] {
       return Texts{
           "damaged: condition 4: the mode byte says 13h, but chipset 6 (Paradise), on "
           "which it was captured, shows a 640x480 picture in 5Fh",
           "refuses with \"Unsupported video mode.\" before the screen changes"};
     }},
    // 16-colour plane rows end with B000h: 1024 rows of 128 bytes fill it.
    {"line_coded_16_colours_rows_fill_128k", [] { return tall_16_colour_file(1024); }, 0,
     [] {
       return Texts{"well formed, line-coded, chipset 0", "1024x1024, 16 colours"};
     }},
    {"line_coded_16_colours_one_row_past_b000", [] { return tall_16_colour_file(1025); }, 1,
     [] {
       return Texts{
           "damaged: condition 5: lines 1024-1024 put their plane rows of 128 bytes past "
           "B000:FFFF, the end of the 128K of plane memory from A000:0000: the viewer "
           "draws lines 0-1023 only"};
     }},
    {"line_coded_et4000_640x480x256_bit_7_clear",
     [] {
       return capture_file({640, 480, 256}, format::chipset::et4000, false);
     },
     1, refused_line_coded_texts},
    {"line_coded_everex_800x600x16_mode_02h",  // a low mode number, with bit 7: 82h
     [] {
       return capture_file({800, 600, 16}, format::chipset::everex, true);
     },
     0,
     [] {
       return Texts{
           "well formed, line-coded, chipset 2 (Everex), mode 02h, 800x600, 16 colours, the "
           "chipset's mode for this size"};
     }},
    {"line_coded_everex_800x600x16_bit_7_clear",
     [] {
       return capture_file({800, 600, 16}, format::chipset::everex, false);
     },
     1, refused_line_coded_texts},
    // A planar picture in a mode below 0Dh is refused by the viewer before the screen
    // changes; bit 7 of the mode byte (8Ch, 8Dh) only adds the DAC table and register block.
    {"planar_mode_03h", [] { return planar_file(0x03, false); }, 1,
     [] { return refused_texts("03h"); }},
    {"planar_mode_0Ch", [] { return planar_file(0x0C, false); }, 1,
     [] { return refused_texts("0Ch"); }},
    {"planar_mode_byte_8Ch", [] { return planar_file(0x0C, true); }, 1,
     [] { return refused_texts("0Ch"); }},
    {"planar_mode_0Dh", [] { return planar_file(0x0D, false); }, 0,
     [] { return Texts{"well formed, mode 0Dh, planar, 4 streams"}; }},
    {"planar_mode_byte_8Dh", [] { return planar_file(0x0D, true); }, 0,
     [] { return Texts{"well formed, mode 0Dh, planar, 4 streams"}; }},
    {"header_page_count_wrong",
     [] {
       auto f = builder::wrap_payload(good_payload());
       put16(f, 4, 2);
       return f;
     },
     1, [] { return Texts{"damaged: condition 1: page count is 2, not "}; }},
    {"image_pages_wrong",
     [] {
       auto f = builder::wrap_payload(good_payload());
       put16(f, builder::image_pages_file_offset, 2);
       return f;
     },
     1, [] { return Texts{"damaged: condition 2: image_pages is 2, not "}; }},
    {"run_past_the_plane", run_past_end_file, 1, run_past_end_texts},
    {"stream_runs_out", short_stream_file, 1, short_stream_texts},
    {"last_stream_cut", cut_file, 1, cut_texts},
    {"size_slots_of_FFFFh",
     [] {
       auto parts = fixture::planar_parts(0x12, 400, true);
       parts.header.stream_sizes = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
       return builder::wrap_payload(builder::assemble_payload(parts));
     },
     1,
     [] {
       return Texts{"damaged: condition 4: the stream of plane 0 of 65535 bytes runs from",
                    "past the end of the file"};
     }},
    {"cut_inside_the_picture_header",
     [] {
       auto f = builder::wrap_payload(good_payload());
       f.resize(layout::payload_file_offset + 10);
       return f;
     },
     1,
     [] {
       return Texts{"not a picture executable: the file ends at", "picture header"};
     }},
    {"a_stub_byte_changed",
     [] {
       auto f = builder::wrap_payload(good_payload());
       f[layout::exe_header_bytes + layout::banner_bytes + 100] ^= 0x01;
       return f;
     },
     1,
     [] {
       const uint64_t at = layout::exe_header_bytes + layout::banner_bytes + 100;
       return Texts{"damaged: condition 3: the stub differs from this viewer stub at file offset " +
                        std::to_string(at) + " (" + hex_of(at) + ")",
                    "the payload is read behind it, at file offset " +
                        std::to_string(layout::payload_file_offset)};
     }},
    {"cut_inside_the_banner",
     [] {
       auto f = builder::wrap_payload(good_payload());
       f.resize(100);
       return f;
     },
     1,
     [] {
       return Texts{
           "not a picture executable: the file ends at 100 (64h), before the viewer stub's code "
           "at file offset 176 (B0h)"};
     }},
    {"png_image", [] { return builder::write_png(builder::RgbImage(2, 2)); }, 1,
     [] {
       return Texts{"not a picture executable: it is not a DOS program: it begins with 89 50"};
     }},
    {"empty_file", [] { return std::vector<uint8_t>{}; }, 1,
     [] { return Texts{"not a picture executable: it is 0 bytes"}; }},
};

class PicexeCheck : public PicexeTool, public ::testing::WithParamInterface<CheckCase> {};

// One file: one line on standard output, "PATH: verdict"; when it is not well formed,
// one line on standard error too.
TEST_P(PicexeCheck, OneLinePerFile) {
  const CheckCase& c = GetParam();
  const fs::path file = write("PIC.EXE", c.file());
  const ToolRun r = run({"check", file.string()});
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  const std::string lead = file.string() + ": ";
  ASSERT_EQ(lines[0].rfind(lead, 0), 0u) << lines[0];
  const std::string verdict = lines[0].substr(lead.size());
  for (const std::string& text : c.in_line())
    EXPECT_NE(verdict.find(text), std::string::npos) << text << "\nin: " << verdict;
  if (c.exit_code == 0) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(r.err, "picexe check: 1 of 1 file is not well formed\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PicexeCheck, ::testing::ValuesIn(check_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Many files: a line for each in order, whatever comes before it; the exit code is the
// worst of them (2 when one cannot be read, else 1 when one is not well formed).
TEST_F(PicexeTool, CheckOfManyFiles) {
  const fs::path good = write("GOOD.EXE", builder::wrap_payload(good_payload()));
  const fs::path ref = write("REF.EXE", fixture::reference_layout_file(good_payload()));
  const fs::path bad = write("BAD.EXE", run_past_end_file());
  const std::string missing = (dir_ / "NONE.EXE").string();

  ToolRun r = run({"check", good.string(), ref.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines_of(r.out).size(), 2u) << r.out;

  r = run({"check", bad.string(), good.string(), ref.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "picexe check: 1 of 3 files are not well formed\n");

  r = run({"check", good.string(), missing, bad.string(), dir_.string(), ref.string()});
  EXPECT_EQ(r.exit_code, 2);
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[0].rfind(good.string() + ": well formed", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], missing + ": cannot be read: No such file or directory");
  EXPECT_EQ(lines[2].rfind(bad.string() + ": damaged: ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], dir_.string() + ": cannot be read: it is a directory");
  EXPECT_EQ(lines[4].rfind(ref.string() + ": well formed as far as", 0), 0u) << lines[4];
  EXPECT_EQ(r.err, "picexe check: 3 of 5 files are not well formed (2 could not be read)\n");

  r = run({"check"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err.rfind("picexe check: ", 0), 0u) << r.err;
  EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
}

}  // namespace
