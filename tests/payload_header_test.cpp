// The header loader and the image reader on the emulated PC: where the payload's parts
// are found, and that nothing is read past the load image the file declares.
#include <gtest/gtest.h>

#include <cstring>

#include "builder/picture_file.h"
#include "driver/driver.h"
#include "driver/program_end.h"
#include "driver/resident.h"
#include "payload/image_reader.h"
#include "payload/picture_header.h"
#include "platform/platform.h"
#include "tests/support/viewer_run.h"
#include "tests/support/whole_run_cases.h"

using testing_support::state_after;

namespace {

constexpr uint32_t payload_at = layout::payload_image_offset;

host::ViewerRun load_header_only(const std::vector<uint8_t>& exe,
                                 host::ViewerRunOptions options = {}) {
  options.guard_beyond_image = true;
  return host::run_with_entry(exe, options, [](uint16_t psp) {
    state().driver.psp_segment = psp;
    load_picture_header(!buffer_mode());
    end_program();
  });
}

TEST(LoadPictureHeader, WithDacTableAndRegisterBlock) {
  std::vector<uint8_t> payload = cases::small_payload(0x92, false);
  payload[format::header::plane_count] = 4;
  for (uint8_t i = 0; i < format::register_block_bytes; ++i)
    payload[format::header_bytes + format::dac_table_bytes + i] = uint8_t(0xC0 + i);
  const host::ViewerRun run = load_header_only(builder::wrap_payload(payload));
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;

  const ViewerState st = state_after(run);
  EXPECT_EQ(st.payload.header_mode_raw, 0x92);
  EXPECT_EQ(st.payload.picture_header[0], 0x12);
  EXPECT_EQ(st.payload.picture_header[format::header::plane_count], 0);  // on the screen
  EXPECT_EQ(0, std::memcmp(st.payload.picture_header + 1, payload.data() + 1,
                           format::header::plane_count - 1));
  EXPECT_EQ(st.payload.dac_table_ptr, payload_at + format::header_bytes);
  EXPECT_EQ(
      0, std::memcmp(st.payload.register_block, payload.data() + format::header_bytes + 768, 33));
  EXPECT_EQ(st.payload.stream_ptr, payload_at + format::header_bytes + 801);
}

TEST(LoadPictureHeader, WithoutBit7LeavesBlockZeroAndStreamsBehindHeader) {
  std::vector<uint8_t> payload = cases::small_payload(0x12, false);
  // Bytes where a register block would lie, with both steering bits set.
  payload.resize(format::header_bytes + 1000, 0xFF);
  const host::ViewerRun run = load_header_only(builder::wrap_payload(payload));
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;

  const ViewerState st = state_after(run);
  EXPECT_EQ(st.payload.header_mode_raw, 0x12);
  EXPECT_EQ(st.payload.dac_table_ptr, 0u);
  EXPECT_EQ(st.payload.stream_ptr, payload_at + format::header_bytes);
  for (uint8_t b : st.payload.register_block) EXPECT_EQ(b, 0);
}

// A page count in the stub that ends the image before the payload: the header copy is
// zero, and no byte past that end is read although the file holds the payload.
TEST(LoadPictureHeader, StopsAtTheImageThePageCountDeclares) {
  std::vector<uint8_t> exe = builder::wrap_payload(cases::small_payload(0x92, false));
  const uint16_t pages = uint16_t(payload_at / 512);  // image ends short of the payload
  const uint32_t image_end = pages * 512u - 1 - layout::exe_header_bytes;
  ASSERT_LT(image_end, payload_at);
  exe[layout::exe_header_bytes + layout::code_image_offset + layout::state_offset] = uint8_t(pages);
  exe[layout::exe_header_bytes + layout::code_image_offset + layout::state_offset + 1] =
      uint8_t(pages >> 8);

  host::ViewerRunOptions options;
  host::ViewerRun run = host::run_with_entry(exe, options, [](uint16_t psp) {
    emupc::Machine& m = host::bound_machine();
    const uint32_t image = emupc::Memory::linear(m.dos().program()->image_segment, 0);
    m.guards().clear();
    m.guards().add({image + image_end, image + payload_at + 4096, "past the image", false});
    state().driver.psp_segment = psp;
    load_picture_header(!buffer_mode());
    end_program();
  });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  const ViewerState st = state_after(run);
  for (uint8_t b : st.payload.picture_header) EXPECT_EQ(b, 0);
  EXPECT_EQ(st.payload.header_mode_raw, 0);
}

// A payload beyond 64K, read across the boundary: the segment moves on by 1000h
// paragraphs when the offset wraps, and the last byte of the declared image is the
// last one read.
TEST(ImageReader, StepsSegmentAcross64KAndStopsAtDeclaredEnd) {
  std::vector<uint8_t> payload = cases::small_payload(0x12, false);
  const uint32_t size = 0x12000;
  payload.resize(size);
  for (uint32_t i = format::header_bytes; i < size; ++i) payload[i] = uint8_t(i * 7 + (i >> 16));
  const std::vector<uint8_t> exe = builder::wrap_payload(payload);
  const uint32_t file_image = uint32_t(exe.size()) - layout::exe_header_bytes;
  const uint32_t declared = uint32_t(exe.size() / 512 + 1) * 512 - 1 - layout::exe_header_bytes;

  struct Seen {
    uint16_t seg[4];
    uint8_t bytes[4];
    uint32_t end;
    bool last_read, past_end;
    uint8_t past_value;
  };
  static Seen seen;
  host::ViewerRunOptions options;
  options.guard_beyond_image = true;
  options.load.poison = 0xF6;
  const host::ViewerRun run = host::run_with_entry(exe, options, [declared](uint16_t psp) {
    state().driver.psp_segment = psp;
    ImageReader r = image_reader_at(0xFFFE);
    for (int i = 0; i < 4; ++i) {
      seen.seg[i] = r.seg;
      read_image_byte(r, seen.bytes[i]);
    }
    seen.end = image_end();
    r = image_reader_at(declared - 1);
    uint8_t v;
    seen.last_read = read_image_byte(r, v);
    seen.past_end = read_image_byte(r, seen.past_value);
    end_program();
  });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;

  const uint16_t image_seg = run.machine->dos().program()->image_segment;
  const uint16_t expected_seg[4] = {image_seg, image_seg, uint16_t(image_seg + 0x1000),
                                    uint16_t(image_seg + 0x1000)};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(seen.seg[i], expected_seg[i]) << i;
    EXPECT_EQ(seen.bytes[i], exe[layout::exe_header_bytes + 0xFFFE + i]) << i;
  }
  EXPECT_EQ(seen.end, declared);
  EXPECT_GT(declared, file_image);  // the last byte lies in memory past the file's data
  EXPECT_TRUE(seen.last_read);
  EXPECT_FALSE(seen.past_end);
  EXPECT_EQ(seen.past_value, 0);
}

}  // namespace
