// Helpers for the tests of planar pictures on the emulated PC: payloads from streams,
// varied plane contents, and runs that decode into buffers of a pretend resident
// capture program, with guards around everything that the viewer may not touch.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/viewer_state.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "emupc/machine.h"
#include "payload/layout.h"
#include "platform/platform.h"
#include "tests/support/viewer_run.h"
#include "viewer_host/binding.h"
#include "viewer_host/run_viewer.h"

namespace planar_test {

// Parts of a planar payload without DAC table and register block: the header of
// `mode` with `plane_bytes` per plane, palette 0-15, plane_count 4, and the streams as
// given, their size slots filled in.
inline builder::PayloadParts stream_parts(uint8_t mode, uint16_t plane_bytes,
                                          std::vector<std::vector<uint8_t>> streams) {
  builder::PayloadParts parts;
  parts.header.mode_byte = mode;
  parts.header.plane_byte_count = plane_bytes;
  for (uint8_t i = 0; i < 16; ++i) parts.header.attribute_palette[i] = i;
  parts.header.register_setup = 1;
  parts.header.plane_count = 4;
  parts.header.bytes_per_line = 80;
  parts.streams = std::move(streams);
  builder::settle_layout_fields(parts);
  return parts;
}

inline std::vector<uint8_t> picture(const builder::PayloadParts& parts) {
  return builder::wrap_payload(builder::assemble_payload(parts));
}

// A plane stream of literals only, exactly `length` bytes long: full groups of a zero
// flag and eight bytes, then a last group of what is left.
inline std::vector<uint8_t> literal_stream(size_t length, uint8_t first = 0x10) {
  std::vector<uint8_t> s;
  uint8_t v = first;
  while (s.size() < length) {
    if (s.size() % 9 == 0)
      s.push_back(0x00);
    else
      s.push_back(v++);
  }
  return s;
}

// Plane contents with runs of every length and stretches of literals, so that streams
// hold groups of eight literals, mixed groups and long runs.
inline std::vector<uint8_t> varied_plane(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p;
  while (p.size() < n) {
    const uint32_t kind = rng() % 4;
    const size_t len = kind == 0 ? 1 + rng() % 600 : kind == 1 ? 2 + rng() % 6 : 1 + rng() % 20;
    const uint8_t v = uint8_t(rng());
    for (size_t i = 0; i < len && p.size() < n; ++i) p.push_back(kind == 3 ? uint8_t(rng()) : v);
  }
  return p;
}

// Where the pretend resident program keeps its four buffers: one 64K segment each, in
// the viewer's memory block past its load image (the viewer never owns them).
struct Buffers {
  std::array<uint16_t, 4> seg{};
  std::array<std::vector<uint8_t>, 4> bytes;  // each buffer's first 64K after the run
};

constexpr uint8_t poison = 0xF6;  // what the loader leaves in free memory

// A run whose entry function sets plane_segments to the buffers (buffer mode) and
// guards the memory the viewer may not touch: everything of its block past the load
// image that the file declares, except the first `plane_bytes` bytes of each buffer.
// Then `body` runs with the PSP segment.
struct BufferRun {
  host::ViewerRun run;
  Buffers buffers;
};

inline BufferRun run_in_buffers(const std::vector<uint8_t>& exe, uint16_t plane_bytes,
                                const std::function<void(uint16_t psp)>& body,
                                const host::ViewerRunOptions& options = {}) {
  BufferRun out;
  Buffers& b = out.buffers;
  out.run = host::run_with_entry(exe, options, [&](uint16_t psp) {
    emupc::Machine& m = host::bound_machine();
    const emupc::LoadedProgram& p = *m.dos().program();
    const uint32_t image_end = uint32_t(p.image_segment) * 16 + p.declared_image_bytes;
    const uint32_t block_end = (uint32_t(p.psp) + p.block_paragraphs) * 16;
    const uint16_t first = uint16_t(((image_end + 15) >> 4) + 0x10);
    for (int k = 0; k < 4; ++k) b.seg[k] = uint16_t(first + 0x1000 * k);
    if (uint32_t(b.seg[3] + 0x1000) * 16 > block_end)
      throw std::logic_error("the picture is too large for four buffers in its block");
    m.guards().clear();
    uint32_t from = image_end;
    for (int k = 0; k < 4; ++k) {
      const uint32_t at = uint32_t(b.seg[k]) * 16;
      if (at > from) m.guards().add({from, at, "outside the buffers", false});
      from = at + plane_bytes;
    }
    m.guards().add({from, block_end, "outside the buffers", false});
    for (int k = 0; k < 4; ++k) state().resident.plane_segments[k] = b.seg[k];
    body(psp);
  });
  for (int k = 0; k < 4; ++k) {
    b.bytes[k].resize(0x10000);
    out.run.machine->memory().far_read(b.seg[k], 0, b.bytes[k]);
  }
  return out;
}

// The decoded part of a buffer, and whether everything behind it is untouched.
inline std::vector<uint8_t> head(const std::vector<uint8_t>& buffer, size_t n) {
  return {buffer.begin(), buffer.begin() + std::ptrdiff_t(n)};
}
inline bool untouched_from(const std::vector<uint8_t>& buffer, size_t n) {
  for (size_t i = n; i < buffer.size(); ++i)
    if (buffer[i] != poison) return false;
  return true;
}

inline bool any_port_traffic(const emupc::Trace& trace) {
  for (const emupc::TraceEvent& e : trace.events())
    if (e.kind == emupc::TraceEvent::Kind::port_in8 ||
        e.kind == emupc::TraceEvent::Kind::port_in16 ||
        e.kind == emupc::TraceEvent::Kind::port_out8 ||
        e.kind == emupc::TraceEvent::Kind::port_out16)
      return true;
  return false;
}

}  // namespace planar_test
