// INT 10h AH=01h-03h: the text cursor's shape and position, kept in the BIOS data area
// and, on an EGA or VGA, programmed into the CRTC.
#include "emupc/bios/bios_data.h"
#include "emupc/bios/video_bios_parts.h"
#include "emupc/bios/video_modes.h"
#include "emupc/vga/crtc.h"

namespace emupc::video_bios {

namespace {

// The cursor of the active page, as a character offset from the start of video memory.
void program_cursor_location(Context& v) {
  if (!v.vga || !v.current_mode().text) return;
  const uint8_t page = v.bda8(bda::active_page);
  const uint16_t pos = v.bda16(uint16_t(bda::cursor_pos + 2u * page));
  const unsigned columns = v.bda16(bda::columns);
  const uint16_t at = uint16_t(v.bda16(bda::page_start) / 2 + (pos >> 8) * columns + (pos & 0xFF));
  v.regs.crtc_write(CrtcIndex{VgaCrtc::cursor_high_index}, uint8_t(at >> 8));
  v.regs.crtc_write(CrtcIndex{VgaCrtc::cursor_low_index}, uint8_t(at));
}

}  // namespace

// AH=01h: CH = first line (bit 5: no cursor), CL = last line, kept in 0040:0060. An
// EGA or VGA BIOS with cursor emulation on (0040:0087 bit 0 clear) scales a shape meant
// for the CGA's 8-line cells to the mode's character height before it programs the
// CRTC, as the IBM BIOSes do: an underline stays at the bottom, a block stays a block.
void set_cursor_shape(Context& v, Regs& r) {
  v.set_bda16(bda::cursor_shape, r.cx);
  if (!v.vga) return;
  uint8_t first = r.ch & 0x3F, last = r.cl & 0x1F;
  const uint8_t info = v.bda8(bda::ega_info);
  const unsigned height = v.bda16(bda::char_height);
  // A hidden cursor (bit 5 of CH) becomes a start line below the end line, as
  // DOSBox's BIOS programs it.
  if ((r.ch & 0x60) == 0x20) {
    first = 0x1E;
    last = 0x00;
  } else if (!(info & info_no_cursor_emulation) && v.current_mode().text && height > 8 &&
             first < 0x20 && last < 8) {
    const uint8_t bottom = uint8_t(height - 1);
    if (last < first) {
      if (last != 0) {
        first = last;
        last = bottom;
      }
    } else if (last > 3) {
      if (first + 2 < last) {
        if (first > 2) first = uint8_t((bottom + 1) / 2);
        last = bottom;
      } else {
        first = uint8_t(first - last + bottom);
        last = bottom;
        if (bottom > 0x0C) {
          --first;
          --last;
        }
      }
    }
  }
  v.regs.crtc_write(CrtcIndex{VgaCrtc::cursor_start_index}, first);
  v.regs.crtc_write(CrtcIndex{VgaCrtc::cursor_end_index}, last);
}

// AH=02h: DH = row, DL = column of page BH; the CRTC's cursor follows the active page.
void set_cursor_position(Context& v, Regs& r) {
  v.set_bda16(uint16_t(bda::cursor_pos + 2u * (r.bh & 7)), r.dx);
  if (r.bh == v.bda8(bda::active_page)) program_cursor_location(v);
}

// AH=03h: CX = cursor shape, DX = cursor position of page BH (row in DH).
void read_cursor(Context& v, Regs& r) {
  r.cx = v.bda16(bda::cursor_shape);
  r.dx = v.bda16(uint16_t(bda::cursor_pos + 2u * (r.bh & 7)));
}

}  // namespace emupc::video_bios
