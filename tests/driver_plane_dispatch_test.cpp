// The plane dispatch on the emulated PC: which streams each mode and plane count
// decodes into which buffer of a pretend resident capture program, where each next
// stream begins, and buffer mode as a whole run of the viewer.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "builder/fixtures.h"
#include "builder/planar.h"
#include "driver/driver.h"
#include "driver/plane_dispatch.h"
#include "driver/program_end.h"
#include "driver/resident.h"
#include "payload/picture_header.h"
#include "tests/support/planar.h"

using planar_test::head;
using planar_test::untouched_from;
using planar_test::varied_plane;
using testing_support::is_memory_call;

namespace {

using Bytes = std::vector<uint8_t>;

struct DispatchCase {
  const char* name;
  uint8_t mode;
  uint8_t plane_count;  // header byte 33, kept in buffer mode
  uint16_t colours;     // colours_in_mode as a VGA would have left it; FFFFh = none
  std::array<bool, 4> decoded;
};

void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }

const DispatchCase dispatch_cases[] = {
    {"Mode12AllFour", 0x12, 4, 0xFFFF, {true, true, true, true}},
    {"Mode0DAllFour", 0x0D, 4, 0xFFFF, {true, true, true, true}},
    {"PlaneCountOneLimitsToPlane0", 0x12, 1, 0xFFFF, {true, false, false, false}},
    {"PlaneCountZeroHasNoEffect", 0x10, 0, 0xFFFF, {true, true, true, true}},
    {"TwoColoursReported", 0x10, 4, 2, {true, false, false, false}},
    {"MonochromeReported", 0x10, 4, 0, {true, false, false, false}},
    {"ThreeColoursReported", 0x10, 4, 3, {true, true, true, true}},
    {"Mode11OneStream", 0x11, 4, 0xFFFF, {true, false, false, false}},
    {"Mode0FPlanes0And2", 0x0F, 4, 0xFFFF, {true, false, true, false}},
    {"Mode13Chain4OneStream", 0x13, 4, 0xFFFF, {true, false, false, false}},
};

class Dispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, DecodesTheStreamsOfTheModeIntoTheirBuffers) {
  const DispatchCase& c = GetParam();
  const builder::PlanarMode& mode = *builder::find_planar_mode(c.mode);
  const builder::IndexedImage image = builder::fixture::pixels_for_mode(mode, false, c.mode);
  builder::PictureColours colours;
  for (uint8_t i = 0; i < 16; ++i) colours.attribute_palette[i] = i;
  if (c.mode == 0x13) {
    colours.dac_table = builder::fixture::shipped_dac_table();
    builder::RegisterBlock block;
    block.graphics_mode = 0x40;
    block.memory_mode = 0x0E;  // chain 4
    colours.registers = block;
  }
  builder::PayloadParts parts = builder::planar_payload(mode, image, colours);
  parts.header.plane_count = c.plane_count;
  if (c.mode == 0x0F) {
    // Only slot 1 tells where the plane-2 stream begins; the others must not matter.
    parts.header.stream_sizes[0] = 1;
    parts.header.stream_sizes[2] = 0xFFFF;
  }
  const std::vector<Bytes> planes = builder::planes_from_pixels(mode, image);
  const uint16_t plane_bytes = mode.plane_byte_count();
  const uint16_t colours_in_mode = c.colours;
  const planar_test::BufferRun r = planar_test::run_in_buffers(
      planar_test::picture(parts), plane_bytes, [colours_in_mode](uint16_t psp) {
        state().driver.psp_segment = psp;
        load_picture_header(!buffer_mode());
        state().display.colours_in_mode = colours_in_mode;
        decode_planes();
        end_program();
      });
  ASSERT_EQ(r.run.exit_code, 0) << r.run.guard_violation;
  EXPECT_FALSE(planar_test::any_port_traffic(r.run.trace));

  size_t next_plane = 0;
  for (int k = 0; k < 4; ++k) {
    if (!c.decoded[k]) {
      EXPECT_TRUE(untouched_from(r.buffers.bytes[k], 0)) << "buffer " << k;
      continue;
    }
    ASSERT_LT(next_plane, planes.size());
    EXPECT_EQ(head(r.buffers.bytes[k], plane_bytes), planes[next_plane++]) << "buffer " << k;
    EXPECT_TRUE(untouched_from(r.buffers.bytes[k], plane_bytes)) << "buffer " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(ModesAndPlaneCounts, Dispatch, testing::ValuesIn(dispatch_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

// A stream with a byte behind its last item: the next stream begins where the size
// slot says, one byte after decoding stopped.
TEST(Dispatch, NextStreamBeginsAtTheSizeSlotPastATrailingByte) {
  const uint16_t plane_bytes = 3000;
  std::vector<Bytes> planes;
  std::vector<Bytes> streams;
  for (uint32_t k = 0; k < 4; ++k) {
    planes.push_back(varied_plane(plane_bytes, 7 + k));
    streams.push_back(builder::encode_plane_stream(planes.back()));
  }
  builder::PayloadParts parts = planar_test::stream_parts(0x10, plane_bytes, streams);
  builder::fixture::add_trailing_bytes(parts, 0, 1, 0x00);
  builder::fixture::add_trailing_bytes(parts, 2, 1, 0x00);
  const planar_test::BufferRun r =
      planar_test::run_in_buffers(planar_test::picture(parts), plane_bytes, [](uint16_t psp) {
        state().driver.psp_segment = psp;
        load_picture_header(!buffer_mode());
        decode_planes();
        end_program();
      });
  ASSERT_EQ(r.run.exit_code, 0) << r.run.guard_violation;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(head(r.buffers.bytes[k], plane_bytes), planes[k]) << k;
}

// --- Buffer mode as a whole run ----------------------------------------------------------

// The resident program's buffers make the run: no adapter detection, no requirement
// check, no mode set and no port at all; the planes are decoded and the run ends with 0.
TEST(BufferModeRun, DecodesAtOnceWithoutTouchingTheAdapter) {
  const builder::PlanarMode& mode = *builder::find_planar_mode(0x12);
  const builder::IndexedImage image = builder::fixture::pixels_for_mode(mode, true, 3);
  const builder::PayloadParts parts =
      builder::planar_payload(mode, image, builder::fixture::shipped_colours(0x12));
  const std::vector<Bytes> planes = builder::planes_from_pixels(mode, image);
  for (emupc::AdapterKind adapter : {emupc::AdapterKind::vga, emupc::AdapterKind::cga}) {
    host::ViewerRunOptions options;
    options.machine.adapter = adapter;  // on a CGA a screen run would be refused
    const planar_test::BufferRun r = planar_test::run_in_buffers(
        planar_test::picture(parts), mode.plane_byte_count(),
        [](uint16_t psp) { viewer_main(psp); }, options);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.guard_violation;
    EXPECT_EQ(r.run.stderr_bytes, "");
    EXPECT_FALSE(planar_test::any_port_traffic(r.run.trace));
    for (const emupc::TraceEvent& e : r.run.trace.events()) {
      EXPECT_FALSE(e.kind == emupc::TraceEvent::Kind::interrupt && e.vector == 0x10)
          << emupc::describe(e);
      EXPECT_FALSE(is_memory_call(e)) << emupc::describe(e);
    }
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(head(r.buffers.bytes[k], mode.plane_byte_count()), planes[size_t(k)]) << k;
  }
}

// A line-coded picture has no bit planes to give: nothing is written into the buffers.
TEST(BufferModeRun, LineCodedPictureWritesNothing) {
  builder::PayloadParts parts = planar_test::stream_parts(0x62, format::line_coded_mark, {});
  parts.header.set_width(640);
  parts.header.set_height(2);
  parts.streams = {Bytes(200, 0x00)};
  const planar_test::BufferRun r = planar_test::run_in_buffers(
      planar_test::picture(parts), 0, [](uint16_t psp) { viewer_main(psp); });
  ASSERT_EQ(r.run.exit_code, 0) << r.run.guard_violation;
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(untouched_from(r.buffers.bytes[k], 0)) << k;
}

}  // namespace
