// The plane stream decoder on the emulated PC, decoding into the buffers of a pretend
// resident capture program (buffer mode), with guards around everything the viewer may
// not read or write.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "builder/planar.h"
#include "driver/plane_dispatch.h"
#include "driver/program_end.h"
#include "driver/resident.h"
#include "payload/picture_header.h"
#include "payload/plane_decoder.h"
#include "testing/fixtures.h"
#include "tests/support/planar.h"

using planar_test::head;
using planar_test::untouched_from;
using planar_test::varied_plane;

namespace {

using Bytes = std::vector<uint8_t>;

// Loads the header and decodes the one stream at stream_ptr into buffer 0.
planar_test::BufferRun decode_first_stream(const Bytes& exe, uint16_t plane_bytes,
                                           uint32_t guard_from = 0, uint32_t guard_to = 0) {
  return planar_test::run_in_buffers(exe, plane_bytes, [&](uint16_t psp) {
    ViewerState& st = state();
    st.driver.psp_segment = psp;
    load_picture_header(!buffer_mode());
    if (guard_to > guard_from) {
      emupc::Machine& m = host::bound_machine();
      const uint32_t image = uint32_t(m.dos().program()->image_segment) * 16;
      m.guards().add({image + st.payload.stream_ptr + guard_from,
                      image + st.payload.stream_ptr + guard_to,
                      "stream bytes decoding must not reach", false});
    }
    st.planes.target_segment = st.resident.plane_segments[0];
    decode_plane_stream(st.payload.stream_ptr);
    end_program();
  });
}

struct StreamCase {
  const char* name;
  uint16_t plane_bytes;
  Bytes stream;    // what the file holds from the stream start on
  Bytes expected;  // the decoded plane; the buffer stays untouched behind it
  size_t read;     // stream bytes decoding reads; none behind them is touched
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

Bytes repeat(size_t n, uint8_t v) { return Bytes(n, v); }
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const StreamCase stream_cases[] = {
    // Flag 02h: a literal, a run of three 00h, six literals; exactly ten bytes each way.
    {"WorkedExample",
     10,
     {0x02, 0x41, 0x03, 0x00, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0xEE},
     {0x41, 0x00, 0x00, 0x00, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47},
     10},
    // The eighth item fills the plane: the flag byte of a next group is not read.
    {"FullOnEighthItemReadsNoNextFlag",
     8,
     {0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0x09, 0x09},
     {1, 2, 3, 4, 5, 6, 7, 8},
     9},
    // Full in the middle of a group: the remaining flag bits (runs) are ignored.
    {"FullInMidGroupIgnoresLaterFlagBits",
     4,
     {0xF0, 0x11, 0x22, 0x33, 0x44, 0x05, 0x55},
     {0x11, 0x22, 0x33, 0x44},
     5},
    // A run of count 0 takes its two bytes and its flag bit and writes nothing.
    {"RunOfZeroWritesNothing", 2, {0x01, 0x00, 0x77, 0x12, 0x13}, {0x12, 0x13}, 5},
    // The longest run, then a run of one, then a literal.
    {"RunOf255AndRunOfOne",
     257,
     {0x03, 0xFF, 0x5A, 0x01, 0x6B, 0x7C},
     join({repeat(255, 0x5A), {0x6B, 0x7C}}),
     6},
    // A damaged stream: a run that would carry the plane past its end is cut there.
    {"RunPastThePlaneIsCut", 5, {0x01, 0x10, 0x33, 0x44}, repeat(5, 0x33), 3},
    {"LiteralsThenRunPastThePlane",
     6,
     {0x04, 0x01, 0x02, 0xFF, 0x0C},
     {0x01, 0x02, 0x0C, 0x0C, 0x0C, 0x0C},
     5},
    // No plane at all: nothing is read or written.
    {"PlaneOfNoBytes", 0, {0x00, 0x01}, {}, 0},
};

class StreamDecoding : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamDecoding, WritesThePlaneAndReadsNoFurther) {
  const StreamCase& c = GetParam();
  const Bytes exe =
      planar_test::picture(planar_test::stream_parts(0x10, c.plane_bytes, {c.stream}));
  const planar_test::BufferRun r =
      decode_first_stream(exe, c.plane_bytes, uint32_t(c.read), uint32_t(c.stream.size()));
  ASSERT_EQ(r.run.exit_code, 0) << r.run.guard_violation;
  EXPECT_EQ(head(r.buffers.bytes[0], c.expected.size()), c.expected);
  EXPECT_TRUE(untouched_from(r.buffers.bytes[0], c.expected.size()));
  EXPECT_FALSE(planar_test::any_port_traffic(r.run.trace)) << "buffer mode touches no port";
}

INSTANTIATE_TEST_SUITE_P(RunsAndLiterals, StreamDecoding, testing::ValuesIn(stream_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

// Planes long enough that most groups go through the decoder's path for groups that
// cannot fill the plane, and the last ones through the path that looks at the output.
TEST(StreamDecoding, LongPlanesDecodeExactly) {
  for (uint16_t plane_bytes : {uint16_t(2041), uint16_t(28000), uint16_t(0xFFFE)}) {
    const Bytes plane = varied_plane(plane_bytes, plane_bytes);
    const Bytes stream = builder::encode_plane_stream(plane);
    const Bytes exe = planar_test::picture(planar_test::stream_parts(0x10, plane_bytes, {stream}));
    const planar_test::BufferRun r = decode_first_stream(exe, plane_bytes);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.guard_violation;
    EXPECT_EQ(head(r.buffers.bytes[0], plane_bytes), plane) << plane_bytes;
    EXPECT_TRUE(untouched_from(r.buffers.bytes[0], plane_bytes)) << plane_bytes;
  }
}

// A file that ends exactly where its page count says, inside its stream: decoding
// stops at the end of the load image, and the plane keeps what was decoded.
Bytes ending_at_declared_image_end(const Bytes& tail, uint16_t plane_bytes, size_t& groups) {
  const size_t fixed =
      planar_test::picture(planar_test::stream_parts(0x10, plane_bytes, {tail})).size();
  // Groups of eight literals (9 bytes each) in front of the tail, so many that the file
  // ends one byte short of a page: the declared image then ends exactly with the file.
  // 57 is the inverse of 9 modulo 512.
  groups = (511 + 512 - fixed % 512) * 57 % 512 + 512;
  Bytes stream;
  for (size_t g = 0; g < groups; ++g) {
    stream.push_back(0x00);
    for (int i = 0; i < 8; ++i) stream.push_back(uint8_t(g * 8 + i));
  }
  stream.insert(stream.end(), tail.begin(), tail.end());
  Bytes exe = planar_test::picture(planar_test::stream_parts(0x10, plane_bytes, {stream}));
  if (exe.size() % 512 != 511) throw std::logic_error("the file does not end a page short");
  return exe;
}

TEST(DamagedStream, EndOfImageStopsDecoding) {
  struct Case {
    const char* name;
    Bytes tail;      // behind the groups of literals, up to the end of the file
    Bytes last_out;  // what the tail gives
  };
  const Case cases[] = {
      {"BetweenItems", {0x00, 0xA1, 0xA2, 0xA3}, {0xA1, 0xA2, 0xA3}},
      {"BetweenRunCountAndValue", {0x02, 0xB1, 0x20}, {0xB1}},
      {"AfterAFlagByte", {0x00}, {}},
  };
  for (const Case& c : cases) {
    const uint16_t plane_bytes = 0x9000;
    size_t groups = 0;
    const Bytes exe = ending_at_declared_image_end(c.tail, plane_bytes, groups);
    const planar_test::BufferRun r = decode_first_stream(exe, plane_bytes);
    ASSERT_EQ(r.run.exit_code, 0) << c.name << ": " << r.run.guard_violation;
    Bytes expected;
    for (size_t g = 0; g < groups; ++g)
      for (int i = 0; i < 8; ++i) expected.push_back(uint8_t(g * 8 + i));
    expected.insert(expected.end(), c.last_out.begin(), c.last_out.end());
    ASSERT_LT(expected.size(), plane_bytes);
    EXPECT_EQ(head(r.buffers.bytes[0], expected.size()), expected) << c.name;
    EXPECT_TRUE(untouched_from(r.buffers.bytes[0], expected.size())) << c.name;
  }
}

// A stream that begins past the end of the image decodes nothing.
TEST(DamagedStream, StreamBeyondTheImageDecodesNothing) {
  builder::PayloadParts parts = planar_test::stream_parts(0x10, 100, {{0x00, 1, 2}, {0x00, 3}});
  parts.header.stream_sizes[0] = 0xFFFF;  // plane 1 would begin 64K further on
  const Bytes exe = planar_test::picture(parts);
  const planar_test::BufferRun r = planar_test::run_in_buffers(exe, 100, [](uint16_t psp) {
    state().driver.psp_segment = psp;
    load_picture_header(!buffer_mode());
    decode_planes();
    end_program();
  });
  ASSERT_EQ(r.run.exit_code, 0) << r.run.guard_violation;
  EXPECT_EQ(head(r.buffers.bytes[0], 2), (Bytes{1, 2}));
  EXPECT_TRUE(untouched_from(r.buffers.bytes[1], 0));
}

// --- Streams across the 64K boundaries of the load image -----------------------------

TEST(StreamsAcross64K, DecodeAsOneLinearPayload) {
  const uint16_t plane_bytes = 36000;
  std::vector<Bytes> planes;
  for (uint32_t k = 0; k < 4; ++k) planes.push_back(varied_plane(plane_bytes, 100 + k));
  std::vector<Bytes> streams;
  for (const Bytes& p : planes) streams.push_back(builder::encode_plane_stream(p));
  builder::PayloadParts parts = planar_test::stream_parts(0x12, plane_bytes, streams);

  // Stream 1 begins exactly on the first 64K boundary; the first run of stream 2 has
  // its count as the last byte below the second boundary and its value above it.
  namespace fx = fixture;
  fx::place_stream_start(parts, 1, fx::payload_position_of_image_offset(0x10000));
  const std::optional<size_t> run = fx::first_run_offset(parts.streams[2]);
  ASSERT_TRUE(run.has_value());
  fx::place_stream_start(parts, 2, fx::payload_position_of_image_offset(0x1FFFF) - *run);
  const Bytes exe = planar_test::picture(parts);
  ASSERT_GT(exe.size(), 0x20000u + 48);

  const planar_test::BufferRun r = planar_test::run_in_buffers(exe, plane_bytes, [](uint16_t psp) {
    state().driver.psp_segment = psp;
    load_picture_header(!buffer_mode());
    decode_planes();
    end_program();
  });
  ASSERT_EQ(r.run.exit_code, 0) << r.run.guard_violation;
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(head(r.buffers.bytes[k], plane_bytes), planes[k]) << "plane " << k;
    EXPECT_TRUE(untouched_from(r.buffers.bytes[k], plane_bytes)) << "plane " << k;
  }
  // The last stream was read through the third 64K segment of the image.
  const ViewerState st = testing_support::state_after(r.run);
  EXPECT_EQ(st.planes.source_segment, r.run.machine->dos().program()->image_segment + 0x2000);
}

// A group of eight runs (17 bytes) that begins 12 bytes below a 64K boundary: its last
// runs lie above it, so the group must be read byte by byte across the boundary.
TEST(StreamsAcross64K, GroupOfRunsAcrossTheBoundary) {
  // Stream offsets of group starts: 9 per leading group of eight literals, then 17 per
  // group of runs. Enough literal groups put a group start 12 bytes below 10000h.
  const uint32_t stream_at = layout::payload_image_offset + format::header_bytes;
  const uint32_t want_residue = (0x10000 - stream_at - 12) % 17;
  const uint32_t literal_groups = want_residue * 2 % 17;  // 9 * 2 = 1 (mod 17)
  Bytes plane;
  for (uint32_t i = 0; i < literal_groups * 8; ++i) plane.push_back(uint8_t(i * 2 + 1));
  for (uint8_t v = 0; plane.size() < 60000; ++v)
    plane.insert(plane.end(), 2, uint8_t(v % 2 ? 0x55 : 0xAA));
  const Bytes stream = builder::encode_plane_stream(plane);
  ASSERT_EQ((stream_at + literal_groups * 9 +
             17 * ((0x10000 - 12 - stream_at - literal_groups * 9) / 17)),
            0x10000u - 12);
  ASSERT_GT(stream_at + stream.size(), 0x10000u);
  const uint16_t plane_bytes = uint16_t(plane.size());
  const Bytes exe = planar_test::picture(planar_test::stream_parts(0x11, plane_bytes, {stream}));
  const planar_test::BufferRun r = decode_first_stream(exe, plane_bytes);
  ASSERT_EQ(r.run.exit_code, 0) << r.run.guard_violation;
  EXPECT_EQ(head(r.buffers.bytes[0], plane_bytes), plane);
}

}  // namespace
