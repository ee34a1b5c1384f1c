// Planar pictures in the builder: the plane-stream code in both directions, pixels to
// planes and back per mode, whole payloads, and the fixture makers other tests use.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>

#include "builder/mode_registers.h"
#include "builder/payload.h"
#include "builder/planar.h"
#include "testing/fixtures.h"

namespace {

using builder::StreamEnd;
using Bytes = std::vector<uint8_t>;

// One item of a plane stream as the decoder sees it.
struct Item {
  // True for a set flag bit, which stands for two stream bytes, count then value; false for a
  // literal, which is its value alone.
  bool run;
  // Always 1 for a literal, so that the counts of all items add up to the plane's length.
  unsigned count;
  uint8_t value;
};

// Walks a stream's items without the decoder, for rules about how it was coded.
// Returns the items and the flag bits that stood beyond the last item.
std::vector<Item> items_of(const Bytes& s, unsigned& unused_flag_bits) {
  // A group is one flag byte and up to eight items. Bit 0 of the flags belongs to the first item,
  // so 02h followed by 10 03 20 10 reads as literal 10h, three times 20h, literal 10h.
  std::vector<Item> items;
  unused_flag_bits = 0;
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t flags = s[i++];
    int item = 0;
    // Fewer than eight items can be taken only when the stream runs out, so just the last group
    // can be partly filled.
    for (; item < 8 && i < s.size(); ++item) {
      if (flags >> item & 1) {
        items.push_back({true, s[i], s[i + 1]});
        i += 2;
      } else {
        items.push_back({false, 1, s[i++]});
      }
    }
    // Overwritten by each group, so the caller gets the last one's. A full group leaves 0, since
    // shifting eight flag bits by 8 clears them; a group of three items leaves bits 3 to 7.
    unused_flag_bits = flags >> item;
  }
  return items;
}

// The parentheses matter: braces would build a vector of the two elements n and v instead of n
// copies of v.
Bytes repeat(size_t n, uint8_t v) { return Bytes(n, v); }

// Joins the parts in order with nothing between them, so equal bytes where two parts meet become
// one longer run for the encoder.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The code as the shipped streams use it, and exact decoding of what it writes.
TEST(PlaneStreamCode, EncodesByTheRulesAndDecodesBackExactly) {
  struct Case {
    const char* name;
    Bytes plane;
    Bytes stream;  // empty: only the rules are checked
  };
  // Each expected stream starts with a flag byte. For 257 bytes of 33h the count byte's limit
  // splits the plane into 255 + 2, both runs, so the flags are 03h, followed by FF 33 and 02 33.
  const Case cases[] = {
      {"the worked example",
       {0x41, 0x00, 0x00, 0x00, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47},
       {0x02, 0x41, 0x03, 0x00, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47}},
      {"two equal bytes are a run", {0x07, 0x07, 0x08}, {0x01, 0x02, 0x07, 0x08}},
      {"255 is one run", repeat(255, 0x33), {0x01, 0xFF, 0x33}},
      {"256: a run of 255 and the remainder 1 as a literal",
       repeat(256, 0x33),
       {0x01, 0xFF, 0x33, 0x33}},
      {"257: a run of 255 and a run of 2", repeat(257, 0x33), {0x03, 0xFF, 0x33, 0x02, 0x33}},
      {"510: two runs of 255", repeat(510, 0x00), {0x03, 0xFF, 0x00, 0xFF, 0x00}},
      {"511: two runs of 255 and a literal",
       repeat(511, 0x00),
       {0x03, 0xFF, 0x00, 0xFF, 0x00, 0x00}},
      {"a ninth item opens a group",
       {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8},
       {0x00, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0x00, 0xA8}},
      {"eight runs fill a group's flag byte",
       concat({repeat(2, 1),
               repeat(2, 2),
               repeat(2, 3),
               repeat(2, 4),
               repeat(2, 5),
               repeat(2, 6),
               repeat(2, 7),
               repeat(2, 8),
               {9}}),
       {0xFF, 2, 1, 2, 2, 2, 3, 2, 4, 2, 5, 2, 6, 2, 7, 2, 8, 0x00, 9}},
      {"literal, run, literal of the same neighbours",
       {0x10, 0x20, 0x20, 0x20, 0x10},
       {0x02, 0x10, 0x03, 0x20, 0x10}},
      {"one byte", {0xFE}, {0x00, 0xFE}},
      {"a long mixed plane", fixture::noise_pixels(300, 7, 3, 9).pixels, {}},
      {"a banded plane", fixture::pattern_pixels(640, 10, 2, 4).pixels, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = builder::encode_plane_stream(c.plane);
    // The long planes at the end of the table have no hand-written stream; for them the structural
    // rules and the round trip below are the whole check.
    if (!c.stream.empty()) {
      EXPECT_EQ(stream, c.stream);
    }

    unsigned unused = 0;
    const auto items = items_of(stream, unused);
    EXPECT_EQ(unused, 0u) << "flag bits beyond the last item must be 0";
    // These rules pin down how the plane is divided into items, which decoding alone cannot: a
    // stream made of literals only would decode just as well.
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& it = items[i];
      if (it.run) {
        EXPECT_GE(it.count, 2u) << "item " << i << ": no run of 0 or 1";
      }
      // Two equal neighbours are never left as separate items, unless a full run of 255
      // comes first.
      if (i > 0 && items[i - 1].value == it.value) {
        // The exception comes from a count being one byte: 256 equal bytes must be split, and the
        // literal or run after the full 255 repeats its value.
        EXPECT_TRUE(items[i - 1].run && items[i - 1].count == 255) << "item " << i;
      }
    }
    // Runs count for their length and literals for 1, so the items must cover the plane with
    // neither a gap nor a surplus.
    size_t total = 0;
    for (const Item& it : items) total += it.count;
    EXPECT_EQ(total, c.plane.size());

    // The decoder is told the plane's length, because the stream carries no end mark of its own.
    // Reading exactly the whole stream then shows that the encoder adds nothing behind the last
    // item.
    const auto d = builder::decode_plane_stream(stream, uint16_t(c.plane.size()));
    EXPECT_EQ(d.end, StreamEnd::exact);
    EXPECT_EQ(d.plane, c.plane);
    EXPECT_EQ(d.bytes_read, stream.size());
  }
}

// The decoder on streams no encoder of ours writes: where it stops, what it ignores, and
// that it never reads or writes outside its stream and plane. Every stream is its own
// vector of exactly its length, so ASan catches a read past it.
TEST(PlaneStreamCode, DecoderStopsWhereTheViewerStops) {
  struct Case {
    const char* name;
    Bytes stream;
    uint16_t plane_bytes;
    // Always plane_bytes long: whatever the stream does not fill is expected to be 0.
    Bytes plane;
    StreamEnd end;
    // Counts the bytes consumed, flag bytes included. A cut run still counts both its bytes, and a
    // count whose value is missing counts as one.
    size_t bytes_read;
  };
  // Fullness is judged after each item. With flags FCh and a plane of 2, the literals 01 and 02
  // fill it after 3 bytes, and the set bits 2 to 7 start no runs. With flags 02h and a plane of 5,
  // a literal leaves room for 4, so a run of 16 writes 4 and ends as run_past_end.
  const Case cases[] = {
      {"the worked example with a byte behind it",
       {0x02, 0x41, 0x03, 0x00, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x00},
       10,
       {0x41, 0x00, 0x00, 0x00, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47},
       StreamEnd::exact,
       10},
      {"full with the eighth item: the next flag byte is not read",
       {0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0x09},
       8,
       {1, 2, 3, 4, 5, 6, 7, 8},
       StreamEnd::exact,
       9},
      {"full in the middle of a group: its other flag bits are ignored",
       {0xFC, 0x01, 0x02, 0x05, 0x06},
       2,
       {0x01, 0x02},
       StreamEnd::exact,
       3},
      {"a run of count 0 writes nothing", {0x01, 0x00, 0x77, 0x12}, 1, {0x12}, StreamEnd::exact, 4},
      {"a run of count 1 writes what a literal does",
       {0x01, 0x01, 0x77},
       1,
       {0x77},
       StreamEnd::exact,
       3},
      {"a literal may equal its neighbours",
       {0x00, 0x05, 0x05, 0x05},
       3,
       {5, 5, 5},
       StreamEnd::exact,
       4},
      {"a run past the plane is cut at its end",
       {0x02, 0x09, 0x10, 0x44},
       5,
       {0x09, 0x44, 0x44, 0x44, 0x44},
       StreamEnd::run_past_end,
       4},
      {"the stream ends before the plane is full",
       {0x01, 0x03, 0x66},
       6,
       {0x66, 0x66, 0x66, 0, 0, 0},
       StreamEnd::stream_short,
       3},
      {"the stream ends between a run's count and value",
       {0x01, 0x03},
       2,
       {0, 0},
       StreamEnd::stream_short,
       2},
      {"the stream ends after a flag byte",
       {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00},
       9,
       {1, 2, 3, 4, 5, 6, 7, 8, 0},
       StreamEnd::stream_short,
       10},
      {"an empty stream", {}, 4, {0, 0, 0, 0}, StreamEnd::stream_short, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = builder::decode_plane_stream(c.stream, c.plane_bytes);
    EXPECT_EQ(d.plane, c.plane);
    EXPECT_EQ(d.end, c.end);
    EXPECT_EQ(d.bytes_read, c.bytes_read);
  }
}

// Pixels to planes and back for every mode, and where a pixel's bits land.
TEST(PlanarModes, PixelsSurviveTheirPlanesInEveryMode) {
  for (const builder::PlanarMode& mode : builder::planar_modes()) {
    SCOPED_TRACE(mode.number);
    // Both kinds of picture go through each mode, so the round trip does not rest on one pattern
    // of pixels.
    for (bool noisy : {false, true}) {
      const auto img = fixture::pixels_for_mode(mode, noisy, 3);
      const auto planes = builder::planes_from_pixels(mode, img);
      ASSERT_EQ(planes.size(), size_t(mode.stream_count()));
      // Every plane has the mode's full size whatever the pixels are; the decoder relies on this
      // length to know when to stop.
      for (const auto& p : planes) EXPECT_EQ(p.size(), mode.plane_byte_count());
      EXPECT_EQ(builder::pixels_from_planes(mode, planes).pixels, img.pixels);
    }
  }
}

TEST(PlanarModes, BitsLieWhereTheAdapterReadsThem) {
  // Mode 12h, pixel (9, 1) = colour 0Ah: bits 1 and 3, byte 80 + 1, mask 40h.
  {
    const auto& m = *builder::find_planar_mode(0x12);
    builder::IndexedImage img{640, 480, Bytes(640 * 480, 0)};
    // Pixel 649 in line order. Its byte is 1 * 80 + 9 / 8 = 81, and as the leftmost pixel is bit
    // 7, 9 % 8 = 1 gives bit 6, or 40h.
    img.pixels[640 + 9] = 0x0A;
    const auto p = builder::planes_from_pixels(m, img);
    for (size_t k = 0; k < 4; ++k) {
      const uint8_t want = (0x0A >> k & 1) ? 0x40 : 0x00;
      EXPECT_EQ(p[k][81], want) << "plane " << k;
      // The sum over the plane equals that one byte only if all other bytes are 0, so a stray bit
      // elsewhere fails too. The unsigned start value keeps the sum from wrapping at 256.
      EXPECT_EQ(std::accumulate(p[k].begin(), p[k].end(), 0u), want) << "plane " << k;
    }
  }
  // Mode 0Fh, pixel (0, 0) = 5: bit 7 of the first byte of both streams (planes 0 and 2).
  {
    const auto& m = *builder::find_planar_mode(0x0F);
    builder::IndexedImage img{640, 350, Bytes(640 * 350, 0)};
    img.pixels[0] = 5;
    // Colour 4 has only bit 2 set, so this pixel must show in the second stream alone: 80h from
    // pixel 0 plus 40h from pixel 1 gives C0h there, while the first stream keeps 80h. Were the
    // second stream plane 1, it would be 0.
    img.pixels[1] = 4;
    const auto p = builder::planes_from_pixels(m, img);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0][0], 0x80);
    EXPECT_EQ(p[1][0], 0xC0);
  }
  // Mode 0Dh: 40 bytes a line.
  {
    const auto& m = *builder::find_planar_mode(0x0D);
    EXPECT_EQ(m.plane_byte_count(), 8000);
    builder::IndexedImage img{320, 200, Bytes(320 * 200, 0)};
    img.pixels[320 * 2 + 319] = 0x08;
    const auto p = builder::planes_from_pixels(m, img);
    EXPECT_EQ(p[3][2 * 40 + 39], 0x01);
  }
  // Mode 11h: one bit a pixel; mode 13h: one byte a pixel.
  {
    const auto& m = *builder::find_planar_mode(0x11);
    builder::IndexedImage img{640, 480, Bytes(640 * 480, 0)};
    // The last pixel of the first line falls in the lowest bit of byte 639 / 8 = 79.
    img.pixels[639] = 1;
    const auto p = builder::planes_from_pixels(m, img);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0][79], 0x01);
    const auto& c = *builder::find_planar_mode(0x13);
    EXPECT_EQ(c.plane_byte_count(), 64000);
    builder::IndexedImage b{320, 200, Bytes(64000, 0)};
    // Pixel (1, 1) is byte 320 + 1 with its value unchanged; no bits are spread over planes.
    b.pixels[321] = 0xC3;
    EXPECT_EQ(builder::planes_from_pixels(c, b)[0][321], 0xC3);
  }
}

TEST(PlanarModes, RefusesPixelsTheModeCannotHold) {
  const auto& m12 = *builder::find_planar_mode(0x12);
  const auto& m0f = *builder::find_planar_mode(0x0F);
  const auto& m11 = *builder::find_planar_mode(0x11);
  // The pixel vector agrees with the stated 640 x 479, so it is the mismatch with the mode's 480
  // lines that gets refused.
  EXPECT_THROW(builder::planes_from_pixels(m12, builder::IndexedImage{640, 479, Bytes(640 * 479)}),
               std::invalid_argument);
  // Starts from pixels the mode accepts and spoils one, so the throw can come only from that
  // value: 16 needs a fifth bit and mode 12h has four planes.
  auto bad = fixture::pixels_for_mode(m12);
  bad.pixels[100] = 16;
  EXPECT_THROW(builder::planes_from_pixels(m12, bad), std::invalid_argument);
  auto mono = fixture::pixels_for_mode(m0f);
  mono.pixels[7] = 2;  // plane 1 is not shown in mode 0Fh
  EXPECT_THROW(builder::planes_from_pixels(m0f, mono), std::invalid_argument);
  auto two = fixture::pixels_for_mode(m11);
  // Mode 11h has a single plane, so 1 is the largest value a pixel can hold.
  two.pixels[7] = 2;
  EXPECT_THROW(builder::planes_from_pixels(m11, two), std::invalid_argument);
  // An unlisted mode number gives a null pointer rather than an exception; the tests dereference
  // the result directly only for numbers known to be listed.
  EXPECT_EQ(builder::find_planar_mode(0x03), nullptr);
}

TEST(PlanarPayload, HeaderAndStreamsPerLayout) {
  // Mode 0Fh: two streams; slot 1 the distance to the plane-2 stream.
  {
    const auto& m = *builder::find_planar_mode(0x0F);
    // This mode needs no colours: the empty set is accepted, and the mode byte below stays 0Fh
    // with bit 7 clear.
    const auto parts = builder::planar_payload(m, fixture::pixels_for_mode(m), {});
    ASSERT_EQ(parts.streams.size(), 2u);
    const auto& s = parts.header.stream_sizes;
    // Slots 0 and 1 add up to the start of the plane-2 stream, just as they do in a four-plane
    // picture, so one way of finding stream 2 serves both layouts. Slot 2 holds that stream's own
    // size.
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], parts.streams[0].size());
    EXPECT_EQ(s[2], parts.streams[1].size());
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(parts.header.mode_byte, 0x0F);
    EXPECT_EQ(parts.header.plane_count, 2);
    EXPECT_EQ(parts.header.max_y, 349);
  }
  // Mode 13h: one chain-4 stream of 64000 bytes, bit 7 and chain 4 set.
  {
    const auto& m = *builder::find_planar_mode(0x13);
    builder::PictureColours c;
    c.dac_table = builder::ega_colours_dac_table();
    c.registers = builder::RegisterBlock{};
    c.registers->memory_mode = 0x0E;
    c.registers->graphics_mode = 0x40;
    const auto img = fixture::pixels_for_mode(m);
    const auto parts = builder::planar_payload(m, img, c);
    ASSERT_EQ(parts.streams.size(), 1u);
    // 13h with bit 7 (80h) added; the mode 0Fh picture above, built without a DAC table and
    // register block, has that bit clear.
    EXPECT_EQ(parts.header.mode_byte, 0x93);
    EXPECT_EQ(parts.header.plane_byte_count, 64000);
    EXPECT_EQ(parts.header.stream_sizes[0], parts.streams[0].size());
    EXPECT_EQ(parts.header.plane_count, 1);
    EXPECT_EQ(parts.header.bytes_per_line, 320);
    // With chain 4 the one plane is the pixels themselves in line order, so decoding the stream
    // gives the picture without any regrouping.
    EXPECT_EQ(builder::decode_plane_stream(parts.streams[0], 64000).plane, img.pixels);

    // 0Eh without bit 3, the chain-4 bit. The single stream depends on chain-4 addressing, so a
    // block that turns it off contradicts the layout.
    c.registers->memory_mode = 0x06;
    EXPECT_THROW(builder::planar_payload(m, img, c), std::invalid_argument);
    // Unlike mode 0Fh, mode 13h is refused when the colours bring neither a register block nor a
    // DAC table.
    c.registers.reset();
    c.dac_table.reset();
    EXPECT_THROW(builder::planar_payload(m, img, c), std::invalid_argument);
  }
  // A four-plane mode refuses a block with chain 4 set.
  {
    const auto& m = *builder::find_planar_mode(0x12);
    auto c = fixture::shipped_colours(0x12);
    // The opposite contradiction: chain 4 would spread consecutive bytes over the planes, while
    // this mode's four streams are each meant for one plane.
    c.registers->memory_mode = 0x0E;
    EXPECT_THROW(builder::planar_payload(m, fixture::pixels_for_mode(m), c), std::invalid_argument);
  }
}

// The fixture makers mirror the shipped pictures field by field.
TEST(ShippedFixtures, MirrorTheShippedPictures) {
  const auto dac = builder::ega_colours_dac_table();
  // The table holds three bytes a colour, red, green, blue, each from 0 to 63.
  const auto colour = [&](size_t c) {
    return std::array<uint8_t, 3>{dac[3 * c], dac[3 * c + 1], dac[3 * c + 2]};
  };
  EXPECT_EQ(colour(0), (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(colour(1), (std::array<uint8_t, 3>{0, 0, 42}));
  EXPECT_EQ(colour(8), (std::array<uint8_t, 3>{0, 0, 21}));
  // 26h is 100110b: bits 1 and 2 give green and red 42 each, and bit 5 adds 21 to red, hence 63,
  // 42, 0.
  EXPECT_EQ(colour(0x26), (std::array<uint8_t, 3>{63, 42, 0}));
  EXPECT_EQ(colour(63), (std::array<uint8_t, 3>{63, 63, 63}));
  // Six bits make 64 colours; the rest of the 256 entries stay black.
  for (size_t c = 64; c < 256; ++c) EXPECT_EQ(colour(c), (std::array<uint8_t, 3>{0, 0, 0})) << c;

  const Bytes block12 = {0x5F, 0x4F, 0x50, 0x02, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7,
                         0x04, 0xE3, 0xFF, 0x01, 0x00, 0xE3, 0x00, 0x00, 0x00, 0x03, 0x06};
  // Not const, unlike the block above: one byte is changed further down to get the variant's
  // expected block.
  Bytes block10 = {0x5F, 0x4F, 0x50, 0x02, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x40, 0x00,
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x28, 0x0F, 0x63,
                   0xBA, 0xE3, 0xFF, 0x01, 0x08, 0xA3, 0x0F, 0x00, 0x00, 0x03, 0x06};
  const auto bytes = [](const builder::RegisterBlock& r) {
    const auto a = builder::encode_registers(r);
    return Bytes(a.begin(), a.end());
  };
  EXPECT_EQ(bytes(builder::registers_12h()), block12);
  EXPECT_EQ(bytes(builder::registers_10h()), block10);
  // The variant asked for with true is expected to differ from registers_10h() in this byte alone.
  block10[12] = 0x80;
  EXPECT_EQ(bytes(*fixture::shipped_colours(0x10, true).registers), block10);

  struct Case {
    uint8_t mode;
    uint8_t mode_byte;
    // 80 bytes a line times the lines: 80 * 350 = 28000 and 80 * 480 = 38400; max_y is the last
    // line's number, one less than the line count.
    uint16_t plane_bytes, max_y;
    std::array<uint8_t, 16> palette;
  };
  const Case cases[] = {
      {0x10, 0x90, 28000, 349, fixture::attribute_palette_10h},
      {0x12, 0x92, 38400, 479, fixture::attribute_palette_12h},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto& m = *builder::find_planar_mode(c.mode);
    const auto img = fixture::pixels_for_mode(m);
    const auto parts = fixture::shipped_style_parts(c.mode, img);
    const auto& h = parts.header;
    EXPECT_EQ(h.mode_byte, c.mode_byte);
    EXPECT_EQ(h.plane_byte_count, c.plane_bytes);
    EXPECT_EQ(h.attribute_palette, c.palette);
    EXPECT_EQ(h.overscan, 0);
    EXPECT_EQ(h.register_setup, 1);
    EXPECT_EQ(h.max_x, 639);
    EXPECT_EQ(h.max_y, c.max_y);
    EXPECT_EQ(h.plane_count, 4);
    EXPECT_EQ(h.bytes_per_line, 80);
    // Must stop the test here on failure, as the table is dereferenced right after.
    ASSERT_TRUE(parts.dac_table && parts.registers);
    EXPECT_EQ(*parts.dac_table, dac);
    ASSERT_EQ(parts.streams.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(h.stream_sizes[k], parts.streams[k].size());
      const auto d = builder::decode_plane_stream(parts.streams[k], c.plane_bytes);
      EXPECT_EQ(d.end, StreamEnd::exact);
      // A freshly made stream ends with its last item, which is what lets the next test tell added
      // trailing bytes from coded ones.
      EXPECT_EQ(d.bytes_read, parts.streams[k].size());
    }
  }
  // Only modes with a shipped picture have colours to mirror; mode 0Eh is a planar mode without
  // one.
  EXPECT_THROW(fixture::shipped_colours(0x0E), std::invalid_argument);
}

// The placements other tests need: trailing bytes, payloads past 64K, stream starts on a
// 64K boundary of the load image and across it between a run's count and value.
TEST(ShippedFixtures, PlaceStreamsWhereATestNeedsThem) {
  const auto& m = *builder::find_planar_mode(0x12);
  auto parts = fixture::shipped_style_parts(0x12, fixture::pixels_for_mode(m));

  // Taken before the padding, since it is also where the decoder must stop afterwards.
  const size_t before = parts.streams[1].size();
  fixture::add_trailing_bytes(parts, 1, 1);
  EXPECT_EQ(parts.streams[1].size(), before + 1);
  EXPECT_EQ(parts.streams[1].back(), 0x00);
  // The slot has to grow with the stream: later streams are found by adding up the slots before
  // them, so a stale size would shift streams 2 and 3.
  EXPECT_EQ(parts.header.stream_sizes[1], before + 1);
  EXPECT_EQ(builder::decode_plane_stream(parts.streams[1], 38400).bytes_read, before);

  // Stream 2 on the first 64K boundary of the load image.
  const uint64_t boundary = fixture::payload_position_of_image_offset(0x10000);
  // A position in the payload is smaller than the one in the load image by what the image holds in
  // front of the payload.
  EXPECT_EQ(boundary, 0x10000 - layout::payload_image_offset);
  fixture::place_stream_start(parts, 2, boundary);
  EXPECT_EQ(fixture::stream_position(parts, 2), boundary);
  const auto payload = builder::assemble_payload(parts);
  EXPECT_GT(payload.size(), 0x10000u);
  const uint64_t area = fixture::stream_area_position(parts);
  // The streams begin behind 36 bytes, the DAC table of 256 * 3 = 768 and the 33-byte register
  // block, at 837 in all.
  EXPECT_EQ(area, 36u + 768 + 33);
  EXPECT_EQ(area + parts.header.stream_sizes[0] + parts.header.stream_sizes[1], boundary);
  EXPECT_TRUE(std::equal(parts.streams[2].begin(), parts.streams[2].end(),
                         payload.begin() + std::ptrdiff_t(boundary)));
  // Stream 2 already starts at the boundary, and a target one byte earlier is refused: room is
  // made by adding bytes in front, not by taking coded ones away.
  EXPECT_THROW(fixture::place_stream_start(parts, 2, boundary - 1), std::invalid_argument);

  // Noise: a payload past 128K, and stream 1 across the first boundary with its first
  // run's count the last byte before it.
  auto noisy = fixture::shipped_style_parts(0x12, fixture::pixels_for_mode(m, true));
  EXPECT_GT(builder::assemble_payload(noisy).size(), 0x20000u);
  // The offset is that of the run's count byte within the stream; its value is the byte after it.
  const auto run = fixture::first_run_offset(noisy.streams[1]);
  ASSERT_TRUE(run);
  EXPECT_GE(noisy.streams[1][*run], 2);
  // Solves start + *run = boundary - 1. With a run at offset 3 the stream would start at boundary
  // - 4, putting the count on the last byte before the boundary and the value on the first behind
  // it.
  fixture::place_stream_start(noisy, 1, boundary - 1 - *run);
  const auto placed = builder::assemble_payload(noisy);
  EXPECT_EQ(placed[boundary - 1], noisy.streams[1][*run]);
  EXPECT_EQ(placed[boundary], noisy.streams[1][*run + 1]);
  // The span runs on to the payload's end, through the streams behind this one; the decoder still
  // ends exactly because it stops once 38400 bytes are written.
  EXPECT_EQ(builder::decode_plane_stream(std::span(placed).subspan(boundary - 1 - *run), 38400).end,
            StreamEnd::exact);

  // No flag bit is set, so all three items are literals and there is no run to find.
  EXPECT_EQ(fixture::first_run_offset(Bytes{0x00, 1, 2, 3}), std::nullopt);
  // Flags 04h make the third item a run. The flag byte and two literals take offsets 0 to 2, so
  // the count is at 3; the 9 behind it is the value.
  EXPECT_EQ(fixture::first_run_offset(Bytes{0x04, 1, 2, 3, 9}), 3u);
}

}  // namespace
