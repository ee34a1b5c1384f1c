// Line-coded pictures in the builder: the line stream code in both directions and where a
// damaged stream stops, the two line layouts, the capturing chipset's mode and register
// values, whole payloads, the check of their line streams, and the memory a run takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adapter/mode_tables.h"
#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/line_coded.h"
#include "builder/mode_registers.h"
#include "builder/picture_file.h"
#include "payload/layout.h"
#include "testing/fixtures.h"

namespace {

using builder::Condition;
using builder::LineCodedMode;
using builder::LineEnd;
using Bytes = std::vector<uint8_t>;

Bytes repeat(size_t n, uint8_t v) { return Bytes(n, v); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One item of a line stream, read without the decoder.
struct Item {
  bool run;
  unsigned count;
  uint8_t value;
};

std::vector<Item> items_of(const Bytes& s) {
  std::vector<Item> items;
  for (size_t i = 0; i < s.size();) {
    if (s[i] >= 0xC1) {
      items.push_back({true, s[i] & 0x3Fu, s[i + 1]});
      i += 2;
    } else {
      items.push_back({false, 1, s[i++]});
    }
  }
  return items;
}

// The encoder against fixed streams where the code has one best form, and against the
// rules of the code everywhere; every line decodes back to itself, exactly.
TEST(LineStreamCode, EncodesByTheRulesAndDecodesBack) {
  struct Case {
    const char* name;
    Bytes line;
    Bytes stream;  // empty: only the rules are checked
  };
  Bytes all_values(256);
  for (size_t i = 0; i < 256; ++i) all_values[i] = uint8_t(i);
  const Case cases[] = {
      {"the worked example: C0h a literal, C5h a run of one",
       {0x07, 0x07, 0x07, 0x41, 0xC0, 0xC5, 0x00, 0x00},
       {0xC3, 0x07, 0x41, 0xC0, 0xC1, 0xC5, 0xC2, 0x00}},
      {"a run of 63 is the longest", repeat(63, 0x11), {0xFF, 0x11}},
      {"64: a run of 63 and a literal", repeat(64, 0x11), {0xFF, 0x11, 0x11}},
      {"100 of E0h: runs of 63 and 37", repeat(100, 0xE0), {0xFF, 0xE0, 0xE5, 0xE0}},
      {"C1h and FFh alone are runs of one", {0xC1, 0x05, 0xFF}, {0xC1, 0xC1, 0x05, 0xC1, 0xFF}},
      {"C0h is the largest literal", {0xC0, 0xBF, 0xC0}, {0xC0, 0xBF, 0xC0}},
      {"a line of one value", repeat(640, 0x00), {}},
      {"a line of one high value", repeat(800, 0xFE), {}},
      {"every value once", all_values, {}},
      {"a run of 63 ending on the line's last byte",
       concat({{0x01, 0x02}, repeat(63, 0x30)}),
       {0x01, 0x02, 0xFF, 0x30}},
      {"noise", fixture::noise_pixels(1024, 1, 256, 3).pixels, {}},
      {"bands", fixture::pattern_pixels(1024, 1, 256, 5).pixels, {}},
      {"one byte", {0x7F}, {0x7F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = builder::encode_line(c.line);
    if (!c.stream.empty()) {
      EXPECT_EQ(stream, c.stream);
    }
    const auto items = items_of(stream);
    size_t total = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& it = items[i];
      if (it.run) {
        EXPECT_TRUE(it.count >= 2 || it.value >= 0xC1) << "item " << i << ": a needless run of 1";
      } else {
        EXPECT_LE(it.value, 0xC0) << "item " << i;
      }
      if (i > 0 && items[i - 1].value == it.value) {
        EXPECT_TRUE(items[i - 1].run && items[i - 1].count == 63)
            << "item " << i << " splits a run";
      }
      total += it.count;
    }
    EXPECT_EQ(total, c.line.size()) << "no run may pass the end of the line";

    const auto d = builder::decode_lines(stream, c.line.size(), 1);
    EXPECT_EQ(d.end, LineEnd::complete);
    EXPECT_EQ(d.complete_lines, 1u);
    EXPECT_EQ(d.bytes_read, stream.size());
    EXPECT_EQ(d.data, c.line);
  }
}

// Decoding several lines as the viewer does, and where a damaged stream stops.
TEST(LineStreamCode, DecodesLinesAndTellsWhereADamagedStreamStops) {
  struct Case {
    const char* name;
    Bytes streams;
    size_t line_length;
    unsigned height;
    LineEnd end;
    unsigned complete_lines;
    unsigned fault_line;
    uint64_t fault_byte;
    size_t fault_line_bytes;
    uint64_t bytes_read;
    Bytes data;
  };
  const Case cases[] = {
      {"the worked example, with one trailing byte",
       {0xC3, 0x07, 0x41, 0xC0, 0xC1, 0xC5, 0xC2, 0x00, 0x99},
       8,
       1,
       LineEnd::complete,
       1,
       0,
       0,
       0,
       8,
       {0x07, 0x07, 0x07, 0x41, 0xC0, 0xC5, 0x00, 0x00}},
      {"the next line begins behind the item that completed a line",
       {0xC2, 0x01, 0x02, 0xC3, 0xD0},
       3,
       2,
       LineEnd::complete,
       2,
       0,
       0,
       0,
       5,
       {0x01, 0x01, 0x02, 0xD0, 0xD0, 0xD0}},
      {"a run of 63 on a line's last byte: the excess dropped, the next line goes on",
       {0x01, 0x02, 0x03, 0xFF, 0x44, 0x05, 0x06, 0x07, 0x08},
       4,
       2,
       LineEnd::run_past_end,
       2,
       0,
       3,
       3,
       9,
       {0x01, 0x02, 0x03, 0x44, 0x05, 0x06, 0x07, 0x08}},
      {"a run past the end of the second line",
       {0xC2, 0x01, 0x02, 0xC5, 0x03},
       3,
       2,
       LineEnd::run_past_end,
       2,
       1,
       3,
       0,
       5,
       {0x01, 0x01, 0x02, 0x03, 0x03, 0x03}},
      {"the bytes end inside the second line",
       {0xC3, 0x01, 0x02},
       3,
       2,
       LineEnd::stream_short,
       1,
       1,
       3,
       1,
       3,
       {0x01, 0x01, 0x01, 0x02, 0x00, 0x00}},
      {"the bytes end between a run's count and its value",
       {0xC3, 0x01, 0xC2},
       3,
       2,
       LineEnd::stream_short,
       1,
       1,
       3,
       0,
       2,
       {0x01, 0x01, 0x01, 0x00, 0x00, 0x00}},
      {"no bytes at all", {}, 4, 1, LineEnd::stream_short, 0, 0, 0, 0, 0, {0, 0, 0, 0}},
      {"a line of no bytes still takes one item, which passes its end",
       {0x05, 0x06},
       0,
       2,
       LineEnd::run_past_end,
       2,
       0,
       0,
       0,
       2,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = builder::decode_lines(c.streams, c.line_length, c.height);
    EXPECT_EQ(d.end, c.end);
    EXPECT_EQ(d.complete_lines, c.complete_lines);
    if (c.end != LineEnd::complete) {
      EXPECT_EQ(d.fault_line, c.fault_line);
      EXPECT_EQ(d.fault_byte, c.fault_byte);
      EXPECT_EQ(d.fault_line_bytes, c.fault_line_bytes);
    }
    EXPECT_EQ(d.bytes_read, c.bytes_read);
    EXPECT_EQ(d.data, c.data);
  }
}

// A 16-colour line is four plane rows, plane 0 first, bit 7 the leftmost pixel; a
// 256-colour line is the pixels themselves.
TEST(LineLayout, SixteenColourLinesArePlaneRowsAndComeBack) {
  const LineCodedMode mode{16, 2, 16};
  builder::IndexedImage image{16, 2, {}};
  for (int i = 0; i < 16; ++i) image.pixels.push_back(uint8_t(i));
  for (int i = 0; i < 16; ++i) image.pixels.push_back(uint8_t(i == 0 ? 15 : 0));
  const auto lines = builder::lines_from_pixels(mode, image);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (Bytes{0x55, 0x55, 0x33, 0x33, 0x0F, 0x0F, 0x00, 0xFF}));
  EXPECT_EQ(lines[1], (Bytes{0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00}));
  EXPECT_EQ(mode.line_length(), 8u);
  EXPECT_EQ(mode.bytes_per_line(), 2);
  const Bytes flat = concat({lines[0], lines[1]});
  EXPECT_EQ(builder::pixels_from_lines(mode, 2, flat).pixels, image.pixels);

  const LineCodedMode wide{8, 1, 256};
  const builder::IndexedImage bytes{8, 1, {0, 1, 0xC1, 0xFF, 7, 7, 7, 0x80}};
  EXPECT_EQ(builder::lines_from_pixels(wide, bytes)[0], bytes.pixels);
  EXPECT_EQ(builder::pixels_from_lines(wide, 8, bytes.pixels).pixels, bytes.pixels);

  builder::IndexedImage too_many = image;
  too_many.pixels[5] = 16;
  EXPECT_THROW(builder::lines_from_pixels(mode, too_many), std::invalid_argument);
  EXPECT_THROW(builder::lines_from_pixels({12, 2, 16}, {12, 2, Bytes(24, 0)}),
               std::invalid_argument);
  EXPECT_THROW(builder::lines_from_pixels(mode, {16, 3, Bytes(48, 0)}), std::invalid_argument);
}

// Plane rows of another length than width / 8 land where the viewer puts them: one behind
// the other in plane memory, never read beyond the decoded line.
TEST(LineLayout, PlaneRowsOfAnotherLengthShearAsOnTheScreen) {
  const LineCodedMode mode{16, 2, 16};  // 8-byte lines, the screen 2 bytes a plane line
  // Rows of one byte: line 0 writes plane bytes 0, line 1 plane bytes 1.
  const Bytes lines = {0xF0, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0x0F, 0x00, 0x00, 0x00, 0, 0, 0, 0};
  const auto one = builder::pixels_from_lines(mode, 1, lines);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(one.at(x, 0), x < 4 || (x >= 12) ? 1 : 0) << x;
    EXPECT_EQ(one.at(x, 1), 0) << x;
  }
  // Rows of five bytes: only the first 8 bytes of each line are planes 0 and 1.
  const auto five = builder::pixels_from_lines(mode, 5, Bytes(16, 0xFF));
  EXPECT_EQ(five.at(0, 0), 3);
  EXPECT_EQ(five.at(0, 1), 3);   // plane byte 2: rows 0 and 1 of line 0
  EXPECT_EQ(five.at(15, 1), 1);  // plane byte 3: beyond plane 1's three bytes
}

TEST(LineCodedMode, ParsesWidthHeightColours) {
  struct Case {
    const char* text;
    std::optional<LineCodedMode> mode;
  };
  const Case cases[] = {
      {"640x480x256", LineCodedMode{640, 480, 256}},
      {"800X600X16", LineCodedMode{800, 600, 16}},
      {"320x200x256", LineCodedMode{320, 200, 256}},
      {"640x480x15", std::nullopt},
      {"640x480", std::nullopt},
      {"640x480x256x2", std::nullopt},
      {"0x480x256", std::nullopt},
      {"640x0x16", std::nullopt},
      {"x480x256", std::nullopt},
      {"640xx256", std::nullopt},
      {"640x480x256 ", std::nullopt},
      {"-640x480x256", std::nullopt},
      {"999999x480x16", std::nullopt},
      {"12h", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = builder::parse_line_coded_mode(c.text);
    ASSERT_EQ(got.has_value(), c.mode.has_value());
    if (got) {
      EXPECT_EQ(got->width, c.mode->width);
      EXPECT_EQ(got->height, c.mode->height);
      EXPECT_EQ(got->colours, c.mode->colours);
    }
  }
}

// The mode number a capture stores: the exact row of the size in the chipset's column.
TEST(CaptureMode, IsTheChipsetsModeOfExactlyThatSize) {
  struct Case {
    const char* key;
    LineCodedMode mode;
    int number;             // -1: no mode
    const char* in_reason;  // for no mode
  };
  const Case cases[] = {
      {"et4000", {640, 480, 256}, 0x2E, ""},
      {"et3000", {640, 400, 256}, 0x2E, ""},
      {"et4000", {640, 400, 256}, 0x2F, ""},
      {"everex", {512, 512, 256}, 0x15, ""},
      {"video7", {720, 540, 256}, 0x68, ""},
      {"oak", {640, 350, 256}, 0x53, ""},
      {"et3000", {1024, 768, 256}, 0x38, ""},
      {"paradise", {800, 600, 16}, 0x58, ""},
      {"oak", {1024, 768, 16}, 0x56, ""},
      {"ati", {800, 600, 16}, 0x54, ""},
      {"none", {320, 200, 256}, 0x13, ""},
      {"paradise", {800, 600, 256}, -1, "the Paradise has no 800x600x256 mode"},
      {"et3000", {720, 540, 16}, -1, "the Tseng Labs ET3000 has no 720x540x16 mode"},
      {"trident", {720, 540, 256}, -1, "Trident has no 720x540x256"},
      // No exact row: a capture is always in a mode of its own size.
      {"et3000", {640, 300, 256}, -1, "no 640x300x256 mode"},
      {"ati", {1024, 600, 16}, -1, "no 1024x600x16 mode"},
      {"ati", {640, 480, 16}, -1, "no 640x480x16 mode"},
      {"ati", {320, 200, 256}, -1, "--chipset none"},
      {"none", {640, 480, 256}, -1, "only line-coded mode is 320x200x256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.mode.text());
    const auto* chipset = builder::find_chipset(c.key);
    ASSERT_NE(chipset, nullptr);
    std::string why;
    const auto got = builder::capture_mode_number(c.mode, chipset->id, why);
    if (c.number < 0) {
      EXPECT_FALSE(got);
      EXPECT_NE(why.find(c.in_reason), std::string::npos) << why;
    } else {
      ASSERT_TRUE(got) << why;
      EXPECT_EQ(*got, c.number);
    }
  }
}

TEST(CaptureMode, ChipsetsByNameAndId) {
  const auto names = builder::chipset_names();
  ASSERT_EQ(names.size(), 12u);
  for (const auto& c : names) {
    EXPECT_EQ(builder::find_chipset(c.key), &c);
    EXPECT_NE(c.id, format::chipset::video_seven_registers_only);
    // Every chipset has at least one mode, and the list holds exactly what it accepts.
    const auto modes = builder::chipset_modes(c.id);
    EXPECT_FALSE(modes.empty()) << c.key;
    std::string why;
    for (const auto& m : modes) EXPECT_TRUE(builder::capture_mode_number(m, c.id, why)) << why;
  }
  EXPECT_EQ(builder::find_chipset("ET4000"), nullptr);  // the tool lower-cases first
  EXPECT_EQ(builder::find_chipset("video7")->id, format::chipset::video_seven);
  EXPECT_EQ(builder::chipset_name(format::chipset::et4000), "Tseng Labs ET4000");
  EXPECT_EQ(builder::chipset_name(format::chipset::chips), "Chips and Technologies");
  EXPECT_EQ(builder::chipset_name(13), "unknown");
  EXPECT_EQ(builder::chipset_modes(format::chipset::paradise).size(), 5u);  // 3 + 2
}

// CRT controller fields read back from a register block.
struct Crtc {
  int h_total, h_display_end, h_blank_start, h_sync_start;
  int v_total, v_display_end, v_sync_start, v_blank_start, offset;
};

Crtc read_crtc(const builder::RegisterBlock& r) {
  const auto& c = r.crtc;
  const auto bit = [&](int reg, int n) { return (c[size_t(reg)] >> n) & 1; };
  Crtc t;
  t.h_total = c[0] + 5;
  t.h_display_end = c[1] + 1;
  t.h_blank_start = c[2];
  t.h_sync_start = c[4];
  t.v_total = (c[6] | bit(7, 0) << 8 | bit(7, 5) << 9) + 2;
  t.v_display_end = (c[0x12] | bit(7, 1) << 8 | bit(7, 6) << 9) + 1;
  t.v_sync_start = c[0x10] | bit(7, 2) << 8 | bit(7, 7) << 9;
  t.v_blank_start = c[0x15] | bit(7, 3) << 8 | bit(9, 5) << 9;
  t.offset = c[0x13];
  return t;
}

// The register block of every mode of the tables: the display size and pitch read back
// from the CRT controller, a frame that holds the display, and the 256-colour shift.
TEST(CaptureRegisters, DescribeTheModeOfEverySize) {
  std::vector<LineCodedMode> sizes = {{320, 200, 256}};
  for (const ModeTable* t : {&table_256, &table_16})
    for (uint8_t i = 0; i < t->count; ++i)
      sizes.push_back({t->rows[i].width, t->rows[i].height, t == &table_256 ? 256 : 16});
  for (const LineCodedMode& m : sizes) {
    SCOPED_TRACE(m.text());
    const auto r = builder::line_coded_registers(m);
    EXPECT_EQ(r.colours_256(), m.colours_256());
    const Crtc t = read_crtc(r);
    const bool vga_13h = m.width == 320;
    EXPECT_EQ(t.h_display_end * 8, vga_13h ? 640 : m.width);  // 13h doubles its pixels
    EXPECT_EQ(t.v_display_end, vga_13h ? 400 : m.height);
    EXPECT_GE(t.h_blank_start, t.h_display_end);
    EXPECT_GT(t.h_sync_start, t.h_blank_start);
    EXPECT_GT(t.h_total, t.h_sync_start);
    EXPECT_GT(t.v_blank_start, t.v_display_end - 1);
    EXPECT_GT(t.v_sync_start, t.v_blank_start - 1);
    EXPECT_GT(t.v_total, t.v_sync_start);
    // Bytes of one scan line: doubleword addressing for 256 colours (8 bytes a count;
    // mode 13h's 320 pixels), words of plane bytes for 16 colours.
    EXPECT_EQ(m.colours_256() ? t.offset * 8 : t.offset * 2, vga_13h           ? 320
                                                             : m.colours_256() ? m.width
                                                                               : m.width / 8);
  }
}

// The timing formula gives the VGA BIOS's own values where a standard mode has the size.
TEST(CaptureRegisters, MatchTheVgaBiosForItsOwnSizes) {
  // 640x480 in 16 colours is mode 12h, register for register, but for bit 7 of 03h
  // (compatible read), which the BIOS sets and the captured values show clear.
  auto r480 = builder::line_coded_registers({640, 480, 16}).crtc;
  EXPECT_EQ(r480[3] & 0x80, 0x80);
  r480[3] &= 0x7F;
  EXPECT_EQ(r480, builder::registers_12h().crtc);
  // 640x400 has the 400-line frame of mode 13h; 640x350 that of mode 10h.
  const auto r13 = builder::mode_registers(*builder::find_planar_mode(0x13));
  const auto r400 = builder::line_coded_registers({640, 400, 256});
  const auto r10 = builder::registers_10h();
  const auto r350 = builder::line_coded_registers({640, 350, 256});
  for (size_t reg : {0x06, 0x07, 0x10, 0x11, 0x12, 0x15, 0x16}) {
    EXPECT_EQ(r400.crtc[reg], r13.crtc[reg]) << "CRTC " << reg;
    EXPECT_EQ(r350.crtc[reg], r10.crtc[reg]) << "CRTC " << reg;
  }
  EXPECT_EQ(builder::line_coded_registers({320, 200, 256}).crtc, r13.crtc);
}

builder::PictureColours colours_of(const LineCodedMode& m) {
  builder::PictureColours c;
  c.attribute_palette = builder::line_coded_attribute_palette(m);
  c.dac_table = builder::ega_colours_dac_table();
  c.registers = builder::line_coded_registers(m);
  return c;
}

std::vector<uint8_t> line_coded_file(const LineCodedMode& m, uint8_t chipset, uint32_t seed = 1,
                                     bool noisy = false) {
  const auto pixels = noisy ? fixture::noise_pixels(m.width, m.height, m.colours, seed)
                            : fixture::pattern_pixels(m.width, m.height, m.colours, seed);
  return builder::wrap_payload(
      builder::assemble_payload(builder::line_coded_payload(m, chipset, pixels, colours_of(m))));
}

TEST(LineCodedPayload, HoldsTheCapturesFieldsAndItsLines) {
  const LineCodedMode m{640, 480, 256};
  const auto pixels = fixture::noise_pixels(m.width, m.height, 256, 7);
  const auto parts = builder::line_coded_payload(m, format::chipset::et4000, pixels, colours_of(m));
  const builder::PictureHeader& h = parts.header;
  EXPECT_EQ(h.mode_byte, 0xAE);  // 2Eh with the extras bit
  EXPECT_TRUE(h.line_coded());
  EXPECT_EQ(h.width(), 640);
  EXPECT_EQ(h.height(), 480);
  EXPECT_EQ(h.capture_chipset_id(), format::chipset::et4000);
  EXPECT_EQ(h.stream_sizes[2] >> 8, 0);
  EXPECT_EQ(h.stream_sizes[3], 0);
  EXPECT_EQ(h.max_x, 639);
  EXPECT_EQ(h.max_y, 479);
  EXPECT_EQ(h.bytes_per_line, 640);
  EXPECT_NE(h.register_setup, format::register_setup_program);
  ASSERT_EQ(parts.streams.size(), 480u);

  // The payload passes 64K; its lines still decode one behind the other.
  const auto file = builder::wrap_payload(builder::assemble_payload(parts));
  EXPECT_GT(file.size(), 0x40000u);
  const auto r = builder::inspect(file);
  EXPECT_TRUE(r.well_formed()) << r.condition(Condition::streams).reason;
  EXPECT_EQ(r.condition(Condition::streams).verdict, builder::Verdict::pass)
      << r.condition(Condition::streams).reason;
  ASSERT_TRUE(r.picture && r.picture->lines);
  EXPECT_EQ(r.picture->lines->complete_lines, 480u);
  EXPECT_EQ(r.picture->lines->trailing_bytes, 0u);
  const auto x = builder::extract_picture(file, r);
  EXPECT_EQ(x.pixels.pixels, pixels.pixels);
  EXPECT_EQ(x.mode_number, 0x2E);

  // Refusals: a chipset without the mode, a block of the other colour count, another size.
  EXPECT_THROW(builder::line_coded_payload(m, format::chipset::none, pixels, colours_of(m)),
               std::invalid_argument);
  EXPECT_THROW(
      builder::line_coded_payload(m, format::chipset::et4000, pixels, colours_of({640, 480, 16})),
      std::invalid_argument);
  EXPECT_THROW(builder::line_coded_payload({800, 600, 256}, format::chipset::et4000, pixels,
                                           colours_of({800, 600, 256})),
               std::invalid_argument);
}

// A 16-colour picture shows colour number n in DAC entry attribute_palette[n]: colour 6
// in entry 14h, colours 8-15 in 38h-3Fh, not in entries 6 and 8-15.
TEST(LineCodedPayload, SixteenColoursShowThroughThePaletteThenTheDac) {
  const LineCodedMode m{800, 600, 16};
  const auto file = line_coded_file(m, format::chipset::paradise, 2);
  const auto r = builder::inspect(file);
  ASSERT_TRUE(r.well_formed()) << r.condition(Condition::streams).reason;
  const auto x = builder::extract_picture(file, r);
  const auto dac = builder::ega_colours_dac_table();
  const auto palette = builder::line_coded_attribute_palette(m);
  for (int y = 0; y < m.height; y += 37)
    for (int xx = 0; xx < m.width; xx += 13) {
      const uint8_t n = x.pixels.at(xx, y);
      const uint8_t* got = x.shown.at(xx, y);
      EXPECT_EQ((builder::Rgb8{got[0], got[1], got[2]}), builder::dac_colour(dac, palette[n]))
          << "colour " << int(n);
    }
}

// Condition 5 of a line-coded picture: complete lines pass; a cut file and a run past a
// line's end fail, naming the line and the stream byte.
TEST(LineCodedReport, ChecksEveryLineAndSaysWhereDecodingStops) {
  const LineCodedMode m{512, 480, 256};
  // Damaged payloads, each wrapped with its own page count, so that only the lines fail.
  const auto good_file = line_coded_file(m, format::chipset::everex, 4);
  const Bytes good(good_file.begin() + layout::payload_file_offset, good_file.end());
  const size_t streams_at = format::stream_offset(true);
  const size_t file_offset = layout::payload_file_offset;

  auto cut = good;
  cut.resize(cut.size() - 1);
  auto trailing = good;
  trailing.push_back(0x00);
  trailing.push_back(0x00);
  // Line 1 replaced by 511 literals of 01h and a run of three: it passes its end by two.
  const auto end_of_line = [&](unsigned n) {
    return streams_at +
           builder::decode_lines(std::span(good).subspan(streams_at), 512, n).bytes_read;
  };
  const size_t second_line = end_of_line(1), third_line = end_of_line(2);
  Bytes line1(511, 0x01);
  line1.push_back(0xC3);
  line1.push_back(0x09);
  auto overrun = good;
  overrun.erase(overrun.begin() + std::ptrdiff_t(second_line),
                overrun.begin() + std::ptrdiff_t(third_line));
  overrun.insert(overrun.begin() + std::ptrdiff_t(second_line), line1.begin(), line1.end());
  // A header that claims the largest size, over a few bytes.
  builder::PayloadParts huge;
  huge.header.plane_byte_count = format::line_coded_mark;
  huge.header.set_width(0xFFFF);
  huge.header.set_height(0xFFFF);
  huge.dac_table = builder::DacTable{};
  huge.registers = builder::line_coded_registers(m);
  huge.streams = {{0xFF, 0x00, 0x07}};
  builder::settle_layout_fields(huge);
  builder::PayloadParts no_block;
  no_block.header.plane_byte_count = format::line_coded_mark;
  no_block.header.set_width(8);
  no_block.header.set_height(1);
  no_block.streams = {{0xC8, 0x00}};

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    builder::Verdict verdict;
    std::vector<std::string> in_reason;
    // Condition 4: without a register block the viewer refuses the picture.
    builder::Verdict condition_4 = builder::Verdict::pass;
    // The lines run out at the end of the file: extract writes what decodes.
    bool incomplete = false;
  };
  const Case cases[] = {
      {"complete",
       builder::wrap_payload(good),
       builder::Verdict::pass,
       {"480 lines of 512 bytes", "behind the last line: none"}},
      {"two trailing bytes",
       builder::wrap_payload(trailing),
       builder::Verdict::pass,
       {"behind the last line: 2"}},
      {"cut by one byte",
       builder::wrap_payload(cut),
       builder::Verdict::fail,
       {"line 479 of lines 0-479 is not complete",
        "stream byte " + std::to_string(cut.size() - streams_at),
        "file offset " + std::to_string(file_offset + cut.size())},
       builder::Verdict::pass,
       true},
      {"a run past the end of line 1",
       builder::wrap_payload(overrun),
       builder::Verdict::fail,
       {"line 1 of lines 0-479: the run at stream byte " +
            std::to_string(second_line + 511 - streams_at),
        "file offset " + std::to_string(file_offset + second_line + 511),
        "past its 512 bytes (511 decoded before it)"}},
      {"a header of 65535x65535",
       builder::wrap_payload(builder::assemble_payload(huge)),
       builder::Verdict::fail,
       {"line 0 of lines 0-65534 is not complete", "stream byte 3", "after 64 of its 65535"}},
      {"no register block",
       builder::wrap_payload(builder::assemble_payload(no_block)),
       builder::Verdict::not_checked,
       {"without a register block"},
       builder::Verdict::fail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = builder::inspect(c.file);
    const builder::Check& streams = r.condition(Condition::streams);
    const builder::Check& extras = r.condition(Condition::extras);
    EXPECT_EQ(streams.verdict, c.verdict) << streams.reason;
    for (const auto& text : c.in_reason)
      EXPECT_NE(streams.reason.find(text), std::string::npos) << text << "\n" << streams.reason;
    for (size_t i = 0; i < size_t(Condition::extras); ++i)
      EXPECT_EQ(r.conditions[i].verdict, builder::Verdict::pass) << r.conditions[i].reason;
    EXPECT_EQ(extras.verdict, c.condition_4) << extras.reason;
    EXPECT_EQ(r.well_formed(),
              c.verdict != builder::Verdict::fail && c.condition_4 == builder::Verdict::pass);
    if (c.incomplete) {
      const builder::ExtractedPicture x = builder::extract_picture(c.file, r);
      ASSERT_TRUE(x.incomplete);
      EXPECT_NE(x.incomplete->find("decoding stops in line 479 of lines 0-479"), std::string::npos)
          << *x.incomplete;
    } else if (c.verdict == builder::Verdict::fail) {
      EXPECT_THROW(builder::extract_picture(c.file, r), builder::ExtractError);
    }
  }
}

TEST(LineCodedReport, NamesTheChipsetAndTheMode) {
  struct Case {
    const char* key;
    LineCodedMode mode;
    uint8_t stored_mode;  // 0: the chipset's own
    const char* text;
  };
  const Case cases[] = {
      {"et4000",
       {640, 480, 256},
       0,
       "chipset 9 (Tseng Labs ET4000), mode 2Eh, 640x480, 256 colours, the chipset's mode for "
       "this size"},
      {"chips",
       {800, 600, 16},
       0,
       "chipset 7 (Chips and Technologies), mode 70h, 800x600, 16 colours"},
      {"none", {320, 200, 256}, 0, "chipset 0 (no super-VGA chipset), mode 13h, 320x200"},
      // Its own chipset's viewer cannot reach the whole picture.
      {"everex",
       {800, 600, 256},
       0,
       "chipset 2 (Everex), mode 31h, 800x600, 256 colours, the chipset's mode for this size; "
       "the Everex's bank routine reaches 256K of screen memory (4 banks of 64K), less than the "
       "picture's 480000 bytes: the viewer on the Everex refuses it with \"Unsupported video "
       "mode.\""},
      {"et4000",
       {640, 400, 256},
       0x2E,
       "mode 2Eh, 640x400, 256 colours; the chipset's mode for this size is 2Fh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const uint8_t id = builder::find_chipset(c.key)->id;
    auto parts = builder::line_coded_payload(
        c.mode, id, fixture::pattern_pixels(c.mode.width, c.mode.height, c.mode.colours),
        colours_of(c.mode));
    if (c.stored_mode) parts.header.mode_byte = uint8_t(0x80 | c.stored_mode);
    const auto text = builder::format_report(
        builder::inspect(builder::wrap_payload(builder::assemble_payload(parts))));
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
}

// What DOS must hold for a run: the prefix, the load image in whole pages, the stub's run
// area, and for a line-coded picture the work buffer behind its own arena header.
TEST(ConventionalMemory, CountsImagePrefixAndWorkBuffer) {
  // 1000 bytes are 2 pages; a 640-wide picture's buffer is (1440 >> 4) + 16 = 106
  // paragraphs.
  EXPECT_EQ(builder::work_buffer_paragraphs(640), 106);
  constexpr uint32_t run = layout::run_paragraphs * 16u;
  EXPECT_EQ(builder::dos_memory_needed(1000, std::nullopt), 256u + 1024u + run);
  EXPECT_EQ(builder::dos_memory_needed(1000, 640), 256u + 1024u + run + 16u + 1696u);
  EXPECT_EQ(builder::dos_memory_needed(1024, std::nullopt),
            256u + 1536u + run);  // a page boundary
  EXPECT_EQ(builder::conventional_memory_limit, 614400u);
}

}  // namespace
