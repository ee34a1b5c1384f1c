#include "display/register_block.h"

#include "payload/picture_header.h"
#include "platform/platform.h"
#include "platform/vga_registers.h"

namespace {

namespace regblock = format::regblock;

// CRT controller register 11h:
//   x--- ----  write protection of registers 00h-07h
//   --xx ----  vertical interrupt: enable (bit 5 clear) and clear (bit 4 clear)
//   ---- xxxx  vertical retrace end
constexpr uint8_t unprotected_no_interrupt = 0x4F;
constexpr uint8_t no_interrupt = 0xCF;

// Graphics controller mode:
//   -xxx ----  256-colour shift, shift register mode, odd/even: as captured
//   ---- x-xx  read mode and write mode: forced to 0
constexpr uint8_t graphics_mode_kept = 0x70;

constexpr uint8_t sequencer_in_reset = 0x01;
constexpr uint8_t sequencer_running = 0x03;

}  // namespace

void program_register_block() {
  if (line_coded() || !has_register_block()) return;
  const ViewerState& st = state();
  const uint8_t* block = st.payload.register_block;
  const vga::CrtcPort crtc = vga::CrtcPort(st.adapter.crtc_port);
  const vga::StatusPort status = vga::StatusPort(st.adapter.status_port);
  const vga::Crtc retrace_end = vga::Crtc::vertical_retrace_end;
  const uint8_t retrace_end_at = regblock::crtc_first + uint8_t(retrace_end);

  // Lift the protection first, so that registers 00h-07h take their values; the
  // captured protection bit comes back with register 11h, after them.
  vga::crtc_write(crtc, retrace_end, block[retrace_end_at] & unprotected_no_interrupt);
  for (uint8_t i = 0; i < regblock::crtc_registers; ++i) {
    const uint8_t value = block[regblock::crtc_first + i];
    const vga::Crtc index = vga::crtc_register(i);
    vga::crtc_write(crtc, index, index == retrace_end ? value & no_interrupt : value);
  }

  vga::attr_write(status, vga::Attr::mode_control, block[regblock::attribute_mode]);
  vga::gc_write(vga::Gc::mode, block[regblock::graphics_mode] & graphics_mode_kept);

  // The clock select in the miscellaneous output register changes only with the
  // sequencer held in reset.
  vga::seq_write(vga::Seq::reset, sequencer_in_reset);
  port_out8(vga::misc_output_write, block[regblock::misc_output]);
  vga::seq_write(vga::Seq::reset, sequencer_running);

  vga::gc_write(vga::Gc::enable_set_reset, 0x00);
  vga::gc_write(vga::Gc::data_rotate, 0x00);
  vga::gc_write(vga::Gc::read_map_select, block[regblock::read_map_select]);
  vga::seq_write(vga::Seq::clocking_mode, block[regblock::clocking_mode]);
  vga::seq_write(vga::Seq::memory_mode, block[regblock::memory_mode]);
}
