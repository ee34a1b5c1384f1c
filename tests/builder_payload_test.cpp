// Payloads from the builder: the header, DAC table, register block and streams written
// in their places, the layout fields settled from the parts, and planes encoded as
// plane streams.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <stdexcept>
#include <vector>

#include "builder/payload.h"

namespace {

TEST(PayloadParts, AssembleWritesTheFieldsInTheirPlaces) {
  builder::PayloadParts parts;
  parts.header.mode_byte = 0x92;
  parts.header.plane_byte_count = 38400;
  parts.header.attribute_palette[15] = 0x3F;
  parts.header.overscan = 0x07;
  parts.header.stream_sizes = {0x1122, 0x3344, 0x5566, 0x7788};
  parts.header.register_setup = 9;
  parts.header.max_x = 639;
  parts.header.max_y = 479;
  parts.header.plane_count = 4;
  parts.header.bytes_per_line = 80;
  parts.dac_table = builder::DacTable{};
  (*parts.dac_table)[767] = 0x2A;
  parts.registers = builder::RegisterBlock{};
  parts.registers->crtc[0] = 0x5F;
  parts.registers->graphics_mode = 0x40;
  parts.registers->memory_mode = 0x0E;
  parts.streams = {{0xAA}, {0xBB, 0xCC}};

  const auto p = builder::assemble_payload(parts);
  ASSERT_EQ(p.size(), 36u + 768 + 33 + 3);
  const std::vector<uint8_t> head(p.begin(), p.begin() + 36);
  const std::vector<uint8_t> want = {0x92, 0x00, 0x96, 0,    0,    0,    0,    0,    0,
                                     0,    0,    0,    0,    0,    0,    0,    0,    0,
                                     0x3F, 0x07, 0x22, 0x11, 0x44, 0x33, 0x66, 0x55, 0x88,
                                     0x77, 0x09, 0x7F, 0x02, 0xDF, 0x01, 0x04, 0x50, 0x00};
  EXPECT_EQ(head, want);
  EXPECT_EQ(p[36 + 767], 0x2A);
  EXPECT_EQ(p[36 + 768 + 0], 0x5F);
  EXPECT_EQ(p[36 + 768 + 26], 0x40);
  EXPECT_EQ(p[36 + 768 + 32], 0x0E);
  EXPECT_EQ(std::vector<uint8_t>(p.end() - 3, p.end()), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));

  const auto back = builder::decode_header(std::span(p).first<36>());
  EXPECT_EQ(back.stream_sizes[3], 0x7788);
  EXPECT_EQ(back.max_y, 479);
}

TEST(PayloadParts, SettleRefusesWhatAHeaderCannotDescribe) {
  builder::PayloadParts half;
  half.dac_table = builder::DacTable{};
  EXPECT_THROW(builder::settle_layout_fields(half), std::invalid_argument);

  builder::PayloadParts five;
  five.streams.resize(5);
  EXPECT_THROW(builder::settle_layout_fields(five), std::invalid_argument);

  // A stream past 64K in front of another: no slot can say where the second begins.
  builder::PayloadParts huge;
  huge.streams = {std::vector<uint8_t>(0x10000), std::vector<uint8_t>(1)};
  EXPECT_THROW(builder::settle_layout_fields(huge), std::invalid_argument);
}

// The one stream of a single-stream picture is found without a slot: past 64K its slot
// holds FFFFh; at FFFFh bytes and below, its length as always. The other slots are
// left as they were.
TEST(PayloadParts, ASingleStreamPast64KFillsItsSlot) {
  const struct {
    size_t bytes;
    uint16_t slot0;
  } cases[] = {{0xFFFF, 0xFFFF}, {0x10000, 0xFFFF}, {71965, 0xFFFF}, {600, 600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    builder::PayloadParts one;
    one.header.stream_sizes = {1, 2, 3, 4};
    one.streams = {std::vector<uint8_t>(c.bytes)};
    builder::settle_layout_fields(one);
    EXPECT_EQ(one.header.stream_sizes, (std::array<uint16_t, 4>{c.slot0, 2, 3, 4}));
  }
}

TEST(PlaneStream, EncodesRunsLiteralsAndGroups) {
  struct Case {
    const char* name;
    std::vector<uint8_t> plane;
    std::vector<uint8_t> stream;
  };
  std::vector<uint8_t> long_run(300, 0x55);
  std::vector<uint8_t> nine(9);
  for (size_t i = 0; i < nine.size(); ++i) nine[i] = uint8_t(0xA0 + i);
  const Case cases[] = {
      {"the worked example",
       {0x41, 0x00, 0x00, 0x00, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47},
       {0x02, 0x41, 0x03, 0x00, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47}},
      {"a run longer than 255 is split", long_run, {0x03, 0xFF, 0x55, 0x2D, 0x55}},
      {"a ninth item opens a group",
       nine,
       {0x00, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0x00, 0xA8}},
      {"two equal bytes are a run", {0x07, 0x07, 0x08}, {0x01, 0x02, 0x07, 0x08}},
      {"an empty plane", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(builder::encode_plane_stream(c.plane), c.stream);
  }
}

}  // namespace
