#include "emupc/vga/timing.h"

#include <algorithm>

namespace emupc {

uint32_t vga_dot_clock_hz(VgaGeneration generation, uint8_t misc_output) {
  const unsigned select = (misc_output >> 2) & 0x03;
  if (generation == VgaGeneration::vga) return select == 1 ? 28322000 : 25175000;
  // The EGA: 14.318 MHz for the 200-line modes, 16.257 MHz for 350 lines; the
  // feature connector's clock is not fitted, so the others run on the first.
  return select == 1 ? 16257000 : 14318180;
}

VgaFrameTiming vga_frame_timing(VgaGeneration generation, uint8_t misc_output,
                                const VgaSequencer& sequencer, const VgaCrtc& crtc) {
  VgaFrameTiming t;
  const uint64_t dots =
      uint64_t(sequencer.character_width()) * (sequencer.dot_clock_halved() ? 2 : 1);
  const uint64_t hz = vga_dot_clock_hz(generation, misc_output);
  t.character_ns = Nanoseconds((dots * 1000000000ull + hz / 2) / hz);
  t.characters_per_line = crtc.horizontal_total();
  t.display_characters = crtc.horizontal_display();
  t.line_ns = t.character_ns * t.characters_per_line;
  t.lines = crtc.vertical_total();
  t.display_lines = crtc.vertical_display();
  t.retrace_start = crtc.retrace_start();
  t.retrace_lines = crtc.retrace_lines();
  t.running = crtc.sync_enabled() && sequencer.running();
  return t;
}

bool VgaFrameTiming::in_vertical_retrace(Nanoseconds t) const {
  if (!running || frame_ns() == 0) return false;
  return retrace_on_line(unsigned((t % frame_ns()) / line_ns));
}

// The retrace runs from its start line for its length, through the end of the frame
// and on from line 0 if it starts late; a start beyond the total never comes.
bool VgaFrameTiming::retrace_on_line(unsigned line) const {
  if (retrace_start >= lines) return false;
  const unsigned since = (line + lines - retrace_start) % lines;
  return since < retrace_lines;
}

Nanoseconds VgaFrameTiming::status_steady_until(Nanoseconds t) const {
  if (!running || frame_ns() == 0) return ~Nanoseconds(0);
  const Nanoseconds frame_start = t - t % frame_ns();
  const unsigned line = unsigned((t - frame_start) / line_ns);
  const Nanoseconds line_start = frame_start + line * line_ns;
  if (line < display_lines) {
    const Nanoseconds display_end = line_start + display_characters * character_ns;
    const Nanoseconds line_end = line_start + line_ns;
    return t < display_end ? std::min(display_end, line_end) : line_end;
  }
  const bool retrace = retrace_on_line(line);
  for (unsigned next = line + 1; next < lines; ++next)
    if (retrace_on_line(next) != retrace) return frame_start + next * line_ns;
  return frame_start + frame_ns();
}

bool VgaFrameTiming::display_disabled(Nanoseconds t) const {
  if (!running || frame_ns() == 0) return true;
  const Nanoseconds in_frame = t % frame_ns();
  const unsigned line = unsigned(in_frame / line_ns);
  const unsigned column = unsigned((in_frame % line_ns) / character_ns);
  return line >= display_lines || column >= display_characters;
}

}  // namespace emupc
