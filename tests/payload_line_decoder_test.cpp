// The line stream decoder on its own: streams decoded into the work buffer's line
// buffer as the placement gets them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/payload_format.h"
#include "builder/picture_file.h"
#include "driver/program_end.h"
#include "driver/resident.h"
#include "payload/layout.h"
#include "payload/line_decoder.h"
#include "payload/picture_header.h"
#include "tests/support/line_coded.h"
#include "viewer_host/binding.h"
#include "viewer_host/run_viewer.h"

namespace {

using line_test::Bytes;

struct LineCase {
  const char* name;
  uint16_t length;            // decoded bytes of a line (the picture is 256-colour)
  Bytes streams;              // what the file holds from the stream start on
  std::vector<Bytes> lines;   // the lines decoded in turn
  bool last_complete = true;  // false: the file ends inside the last line
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

const LineCase line_cases[] = {
    // C0h is a literal; C1h C5h writes C5h once; C3h 07h three times.
    {"LiteralsAndRuns",
     8,
     {0xC3, 0x07, 0x41, 0xC0, 0xC1, 0xC5, 0xC2, 0x00},
     {{0x07, 0x07, 0x07, 0x41, 0xC0, 0xC5, 0x00, 0x00}}},
    // A run of 63 on the line's last byte completes it; its other 62 bytes are dropped
    // and the next line begins with the stream byte behind the run's value.
    {"RunOf63OnTheLastByte",
     4,
     {0x10, 0x11, 0x12, 0xFF, 0x33, 0x20, 0xC2, 0x21, 0x22},
     {{0x10, 0x11, 0x12, 0x33}, {0x20, 0x21, 0x21, 0x22}}},
    // A run that passes the end of a line does not carry into the next one.
    {"OvershootIsNotCarried", 3, {0xC5, 0x44, 0x01, 0x02, 0x03}, {{0x44, 0x44, 0x44}, {1, 2, 3}}},
    // The file ends before the line is complete.
    {"FileEndsInsideALine", 6, {0x01, 0x02, 0xC3}, {{0x01, 0x02}}, false},
    {"FileEndsBeforeARunsValue", 6, {0x01, 0xC2}, {{0x01}}, false},
};

class LineDecoding : public testing::TestWithParam<LineCase> {};

// Lines of `length` bytes coded in `bytes` stream bytes altogether, two or three bytes a
// line: a run of the whole line, or a literal and a run of the rest.
std::vector<Bytes> filler_lines(uint16_t length, size_t bytes) {
  std::vector<Bytes> lines;
  if (bytes % 2) {
    lines.push_back({0x00, uint8_t(0xC0 + length - 1), 0x00});
    bytes -= 3;
  }
  for (; bytes > 0; bytes -= 2) lines.push_back({uint8_t(0xC0 + length), 0x00});
  return lines;
}

TEST_P(LineDecoding, DecodesEachLineIntoTheLineBuffer) {
  const LineCase& c = GetParam();
  // Filler lines in front, so that the file ends where the image its page count
  // declares ends (511 bytes into its last page): the viewer's bound is the file's end.
  const size_t fixed = layout::payload_file_offset + format::stream_offset(true) + c.streams.size();
  size_t filler = (511 + 512 - fixed % 512) % 512;
  if (filler < 2) filler += 512;
  std::vector<Bytes> streams = filler_lines(c.length, filler);
  const size_t skip = streams.size();
  streams.push_back(c.streams);
  const builder::PayloadParts parts =
      line_test::line_parts(0x13, c.length, uint16_t(skip + c.lines.size()), 0, true, streams);
  const Bytes exe = builder::wrap_payload(builder::assemble_payload(parts));
  ASSERT_EQ(exe.size() % 512, 511u);
  host::ViewerRunOptions options;
  options.guard_beyond_image = true;

  std::vector<Bytes> decoded;
  std::vector<bool> complete;
  Bytes behind;  // the buffer behind the longest a line can be written
  const host::ViewerRun run = host::run_with_entry(exe, options, [&](uint16_t psp) {
    state().driver.psp_segment = psp;
    load_picture_header(!buffer_mode());
    setup_work_buffer();
    const uint16_t work = state().driver.work_segment;
    emupc::Machine& m = host::bound_machine();
    LineSource source = line_source_at(state().payload.stream_ptr);
    for (size_t y = 0; y < skip; ++y) decode_line(source, work, 800, c.length);
    for (size_t y = 0; y < c.lines.size(); ++y) {
      for (uint16_t i = 0; i < c.length + 62; ++i) m.write8(work, uint16_t(800 + i), 0xF6);
      complete.push_back(decode_line(source, work, 800, c.length));
      Bytes line;
      for (size_t i = 0; i < c.lines[y].size(); ++i)
        line.push_back(m.read8(work, uint16_t(800 + i)));
      decoded.push_back(line);
    }
    for (uint16_t i = 0; i < 16; ++i)
      behind.push_back(m.read8(work, uint16_t(800 + c.length + 62 + i)));
    end_program();
  });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  ASSERT_EQ(decoded.size(), c.lines.size());
  for (size_t y = 0; y < c.lines.size(); ++y) {
    EXPECT_EQ(decoded[y], c.lines[y]) << "line " << y;
    EXPECT_EQ(complete[y], y + 1 < c.lines.size() || c.last_complete) << "line " << y;
  }
  EXPECT_EQ(behind, Bytes(16, 0xF6)) << "written past what a run can reach";
}

INSTANTIATE_TEST_SUITE_P(CountByteCode, LineDecoding, testing::ValuesIn(line_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
