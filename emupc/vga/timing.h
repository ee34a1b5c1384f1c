// The picture's timing as the monitor receives it, worked out from the registers the
// way the CRT controller counts: the dot clock that the miscellaneous output selects,
// the character width and clock halving of the sequencer, and the CRTC's horizontal
// and vertical totals, display ends and vertical retrace. Input status 1 reads its
// retrace and display-enable bits from the position of the beam at virtual time t.
#pragma once

#include <cstdint>

#include "emupc/clock.h"
#include "emupc/vga/crtc.h"
#include "emupc/vga/sequencer.h"

namespace emupc {

struct VgaFrameTiming {
  Nanoseconds character_ns = 0;  // one character clock
  unsigned characters_per_line = 0;
  unsigned display_characters = 0;
  Nanoseconds line_ns = 0;
  unsigned lines = 0;          // scan lines per frame
  unsigned display_lines = 0;  // lines with picture
  unsigned retrace_start = 0;  // first line of the vertical retrace
  unsigned retrace_lines = 0;
  bool running = false;  // the CRTC generates syncs (sync enable set, sequencer running)

  Nanoseconds frame_ns() const { return line_ns * lines; }
  double frame_hz() const { return frame_ns() ? 1e9 / double(frame_ns()) : 0.0; }
  double line_hz() const { return line_ns ? 1e9 / double(line_ns) : 0.0; }

  bool in_vertical_retrace(Nanoseconds t) const;
  // Not in the displayed part of a line or frame (blanking): input status 1 bit 0.
  bool display_disabled(Nanoseconds t) const;
  // A time after t until which both bits keep the values they have at t (the next
  // line or display end, or in the vertical blanking the next retrace edge or the end
  // of the frame); never, when the CRTC makes no syncs.
  Nanoseconds status_steady_until(Nanoseconds t) const;
  // Bits 3 and 0 of input status 1 at t.
  uint8_t input_status1(Nanoseconds t) const {
    return uint8_t((in_vertical_retrace(t) ? 0x08 : 0) | (display_disabled(t) ? 0x01 : 0));
  }
  // Whole frames since time 0: the blink counter.
  uint64_t frame_number(Nanoseconds t) const { return frame_ns() ? t / frame_ns() : 0; }

 private:
  bool retrace_on_line(unsigned line) const;
};

// The dot clock in Hz for the clock select bits (3-2) of the miscellaneous output.
uint32_t vga_dot_clock_hz(VgaGeneration generation, uint8_t misc_output);

VgaFrameTiming vga_frame_timing(VgaGeneration generation, uint8_t misc_output,
                                const VgaSequencer& sequencer, const VgaCrtc& crtc);

}  // namespace emupc
