// Helpers of the display tests: the trace as short lines and the line of one port
// write, runs of one display routine on a picture with the adapter detected and the
// header loaded, and an operator's colours that differ from the BIOS's.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "adapter/adapter.h"
#include "builder/planar.h"
#include "driver/driver.h"
#include "driver/program_end.h"
#include "driver/resident.h"
#include "emupc/vga/core.h"
#include "payload/picture_header.h"
#include "testing/fixtures.h"
#include "tests/support/planar.h"

namespace display_test {

using Bytes = std::vector<uint8_t>;
using emupc::AdapterKind;
using emupc::TraceEvent;

inline bool is_status_read(const TraceEvent& e) {
  return e.kind == TraceEvent::Kind::port_in8 && (e.port == 0x3DA || e.port == 0x3BA);
}

// Between two port accesses of the program: timer interrupts and notes.
inline bool is_between_accesses(const TraceEvent& e) {
  return e.kind == TraceEvent::Kind::hardware_interrupt || e.kind == TraceEvent::Kind::note;
}

// The trace as short lines, the program's end left out: "out8 3C0 00", "out16 3C4 0F02",
// "in8 3C5", "int10 1201 BL=31" (BL shown for AH=10h-12h). Reads of input status 1 in a
// row (timer interrupts between them do not count) are one step "wait retrace", however
// many the timing gave; when an attribute controller write follows them, their last read
// only reset the flip-flop for it and is left out, so that a blank_display or attr_write
// of its own shows no step, and a wait before it does.
inline std::vector<std::string> steps(const emupc::Trace& trace, size_t from = 0) {
  std::vector<std::string> out;
  char text[64];
  const std::vector<TraceEvent>& events = trace.events();
  for (size_t i = from; i < events.size(); ++i) {
    const TraceEvent& e = events[i];
    if (is_status_read(e)) {
      size_t reads = 1, next = i + 1;
      for (; next < events.size(); ++next) {
        if (is_status_read(events[next]))
          ++reads;
        else if (!is_between_accesses(events[next]))
          break;
      }
      const bool flip_flop_reset = next < events.size() &&
                                   events[next].kind == TraceEvent::Kind::port_out8 &&
                                   events[next].port == 0x3C0;
      if (reads > (flip_flop_reset ? 1u : 0u)) out.push_back("wait retrace");
      i = next - 1;
      continue;
    }
    switch (e.kind) {
      case TraceEvent::Kind::port_out8:
        std::snprintf(text, sizeof text, "out8 %03X %02X", e.port, e.value);
        break;
      case TraceEvent::Kind::port_out16:
        std::snprintf(text, sizeof text, "out16 %03X %04X", e.port, e.value);
        break;
      case TraceEvent::Kind::port_in8:
        std::snprintf(text, sizeof text, "in8 %03X", e.port);
        break;
      case TraceEvent::Kind::interrupt:
        if (e.vector == 0x21 && e.in.ah == 0x4C) continue;  // the end of the test's run
        if (e.vector == 0x10 && e.in.ah >= 0x10 && e.in.ah <= 0x12)
          std::snprintf(text, sizeof text, "int10 %04X BL=%02X", e.in.ax, e.in.bl);
        else
          std::snprintf(text, sizeof text, "int%02X %04X", e.vector, e.in.ax);
        break;
      default:
        continue;
    }
    out.push_back(text);
  }
  return out;
}

// The line steps() gives for a byte written to port `p`.
inline std::string out8(uint16_t p, uint8_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "out8 %03X %02X", p, v);
  return text;
}

// The routine under test runs on a picture with the adapter detected and the header
// loaded, as the driver leaves them.
inline host::ViewerRun run_on(const Bytes& exe, const host::ViewerRunOptions& options,
                              const std::function<void()>& body) {
  return host::run_with_entry(exe, options, [&](uint16_t psp) {
    state().driver.psp_segment = psp;
    detect_adapter();
    load_picture_header(!buffer_mode());
    host::bound_machine().trace().clear();
    body();
    end_program();
  });
}

inline host::ViewerRunOptions on(AdapterKind adapter) {
  host::ViewerRunOptions o;
  o.machine.adapter = adapter;
  o.guard_beyond_image = true;
  return o;
}

inline Bytes shipped_picture(uint8_t mode) {
  const builder::PlanarMode& m = *builder::find_planar_mode(mode);
  return planar_test::picture(
      fixture::shipped_style_parts(mode, fixture::pixels_for_mode(m, false, mode)));
}

// What the operator had before the picture: attribute palette values with bits 6 and 7
// set (the register keeps all eight), an overscan value and DAC colours that are not the
// BIOS's.
inline void set_operator_colours() {
  const Port status = port(state().adapter.status_port);
  for (uint8_t i = 0; i < 16; ++i) {
    port_in8(status);
    port_out8(port(0x3C0), i);
    port_out8(port(0x3C0), uint8_t(0xC0 | (15 - i)));
  }
  port_in8(status);
  port_out8(port(0x3C0), 0x11);
  port_out8(port(0x3C0), 0x9A);
  port_in8(status);
  port_out8(port(0x3C0), 0x20);
  emupc::VgaDac& dac = host::bound_machine().vga()->dac();
  for (unsigned c = 0; c < 256; c += 5)
    dac.set_colour(c, {uint8_t(c & 63), 0x3F, uint8_t(c / 5 & 63)});
}

}  // namespace display_test
