// INT 10h AH=00h: the mode set. The adapter's register files from the mode's table,
// the font of a text mode, the screen memory cleared, and the mode's state in the BIOS
// data area; and the super-VGA modes of a chipset, which its BIOS sets the same way.
#include <algorithm>

#include "emupc/bios/bios_data.h"
#include "emupc/bios/video_bios.h"
#include "emupc/bios/video_bios_parts.h"
#include "emupc/bios/video_bios_tables.h"
#include "emupc/bios/video_modes.h"
#include "emupc/chipsets/chipset.h"
#include "emupc/machine.h"
#include "emupc/vga/core.h"

namespace emupc::video_bios {

namespace {

constexpr uint32_t rom_linear = uint32_t(VideoBios::rom_segment) << 4;

// Sequencer reset register values: held in synchronous reset while the clock and the
// memory mode change, and running.
constexpr uint8_t seq_synchronous_reset = 0x01;
constexpr uint8_t seq_running = 0x03;
// CRTC vertical retrace end with bit 7 clear: registers 00h-07h writable.
constexpr uint8_t crtc_unprotected = 0x00;

// The window of screen memory that a system-BIOS card decodes; the rest of
// A0000h-BFFFFh is not there.
struct Window {
  uint32_t first, end;
};
Window plain_card_window(AdapterKind a) {
  switch (a) {
    case AdapterKind::mda:
      return {0xB0000, 0xB1000};
    case AdapterKind::hercules:
      return {0xB0000, 0xC0000};
    case AdapterKind::cga:
      return {0xB8000, 0xBC000};
    default:
      return {0, 0};
  }
}

// The sequencer held in reset while the clock changes.
void program_sequencer(Context& v, const VgaModeRegisters& t) {
  v.regs.seq_write(SeqIndex{VgaSequencer::reset}, seq_synchronous_reset);
  for (unsigned i = 0; i < t.sequencer.size(); ++i)
    v.regs.seq_write(SeqIndex{uint8_t(VgaSequencer::clocking_mode + i)}, t.sequencer[i]);
  v.regs.misc_write(t.misc_output);
  v.regs.seq_write(SeqIndex{VgaSequencer::reset}, seq_running);
}

// The CRTC with its write protection lifted first.
void program_crtc(Context& v, const VgaModeRegisters& t) {
  v.regs.crtc_write(CrtcIndex{VgaCrtc::retrace_end_index}, crtc_unprotected);
  for (unsigned i = 0; i < t.crtc.size(); ++i) v.regs.crtc_write(CrtcIndex{uint8_t(i)}, t.crtc[i]);
}

// The attribute controller: the palette and overscan only while default palette
// loading is on; a VGA's colour select to 0.
void program_attribute(Context& v, const VgaModeRegisters& t, bool load_palette) {
  for (unsigned i = 0; i < t.attribute.size(); ++i) {
    const bool palette = i < VgaAttributeController::mode_control_index ||
                         i == VgaAttributeController::overscan_index;
    if (!load_palette && palette) continue;
    v.regs.attr_write(AttrIndex{uint8_t(i)}, t.attribute[i]);
  }
  if (v.vga_bios) v.regs.attr_write(AttrIndex{VgaAttributeController::colour_select_index}, 0x00);
}

void program_graphics(Context& v, const VgaModeRegisters& t) {
  for (unsigned i = 0; i < t.graphics.size(); ++i)
    v.regs.gc_write(GcIndex{uint8_t(i)}, t.graphics[i]);
}

// The VGA's default colours for the mode, grey-scale summed when that is on.
void load_default_dac(Context& v, uint8_t mode) {
  const bool grey = v.bda8(bda::vga_flags) & vga_flags_grey_summing;
  const DefaultDac dac = vga_default_dac(mode);
  v.regs.dac_mask_write(0xFF);
  v.regs.dac_start_write(0x00);
  for (unsigned i = 0; i < dac.count; ++i)
    v.regs.dac_colour_write(grey ? grey_of(dac.colours[i]) : dac.colours[i]);
}

// The register files from a mode's table, in the order the BIOS writes them, then
// the VGA's DAC (the default colours of `dac_mode`), and the display on.
void program_adapter(Context& v, const VgaModeRegisters& t, uint8_t dac_mode) {
  const bool load_palette = !v.vga_bios || !(v.bda8(bda::vga_flags) & vga_flags_no_default_palette);
  program_sequencer(v, t);
  program_crtc(v, t);
  program_attribute(v, t, load_palette);
  program_graphics(v, t);
  if (v.vga_bios && load_palette) load_default_dac(v, dac_mode);
  v.regs.attr_display_on();
}

// Text modes fill their window with blanks in attribute 07h, graphics modes with 0,
// through the planes the mode enables (all four in the 16-colour modes; every fourth
// byte of each plane in mode 13h, as chain 4 reaches them).
void clear_screen_memory(Context& v, const VideoMode& mode) {
  Memory& mem = v.mem();
  uint32_t first = 0, end = 0;
  if (v.vga) {
    first = v.vga->graphics().window_first();
    end = std::min<uint32_t>(v.vga->graphics().window_end(), first + 0x10000);
  } else {
    const Window w = plain_card_window(v.m.config().adapter);
    first = w.first;
    end = w.end;
  }
  for (uint32_t a = first; a < end; a += 2) mem.write16(a, mode.text ? 0x0720 : 0x0000);
}

// Text modes take their characters from font block 0 in plane 2: 32 bytes per
// character, of which the character height are the glyph's lines.
void load_text_font(Context& v, const VideoMode& mode) {
  const unsigned height = v.char_height(mode);
  const uint16_t font = font_of_height(height);
  for (unsigned ch = 0; ch < 256; ++ch)
    for (unsigned line = 0; line < 32; ++line) {
      const uint8_t glyph =
          line < height ? v.mem().read8(rom_linear + font + ch * height + line) : 0;
      v.vga->memory().poke(2, ch * 32 + line, glyph);
    }
}

// What a mode set leaves in the BIOS data area, and for the system BIOS's cards the
// window of screen memory the mode decodes.
void set_mode_state(Context& v, uint8_t mode_with_flags, const VideoMode& mode) {
  Memory& mem = v.mem();
  const AdapterKind adapter = v.m.config().adapter;
  const uint8_t number = mode_with_flags & 0x7F;

  v.set_bda8(bda::video_mode, number);
  v.set_bda16(bda::columns, mode.columns);
  v.set_bda16(bda::page_bytes, mode.page_bytes);
  v.set_bda16(bda::page_start, 0);
  for (uint16_t page = 0; page < 8; ++page) v.set_bda16(uint16_t(bda::cursor_pos + 2 * page), 0);
  v.set_bda16(bda::cursor_shape, number == 0x07 ? 0x0B0C : 0x0607);
  v.set_bda8(bda::active_page, 0);
  v.set_bda16(bda::crtc_port, mode.monochrome ? vga_port::mono_crtc : vga_port::colour_crtc);
  // The CGA register copies belong to modes 00h-07h; EGA and VGA modes leave them. The
  // monochrome cards keep no colour select value (00h, as DOSBox's Hercules BIOS).
  if (mode.cga_mode_control) {
    v.set_bda8(bda::mode_control, mode.cga_mode_control);
    v.set_bda8(bda::colour_select, monochrome_adapter(adapter) ? 0x00 : mode.cga_colour_select);
  }

  if (v.ega_bios) {
    v.set_bda8(bda::rows_minus_1, uint8_t(mode.rows - 1));
    v.set_bda16(bda::char_height, uint16_t(v.char_height(mode)));
    // Bits 5-6: video memory in 64K steps less one; bit 0 (cursor emulation off) is
    // the program's setting and stays.
    uint8_t info = uint8_t(memory_code(v.m.config().video_memory_kb) << 5);
    info |= v.bda8(bda::ega_info) & info_no_cursor_emulation;
    if (adapter == AdapterKind::ega_mono) info |= bda::info_mono_display;
    if (mode_with_flags & 0x80) info |= bda::info_keep_memory;
    v.set_bda8(bda::ega_info, info);
    // Switch settings: 9 = enhanced colour display primary, B = monochrome primary.
    v.set_bda8(bda::ega_switches, adapter == AdapterKind::ega_mono ? 0x0B : 0x09);
    v.m.set_vector(0x43, FarPtr{font_of_height(v.char_height(mode)), VideoBios::rom_segment});
  }

  if (!v.vga) {
    mem.set_area(0xA0000, 0xC0000, Memory::Area::absent);
    const Window w = plain_card_window(adapter);
    if (w.end > w.first) mem.set_area(w.first, w.end, Memory::Area::ram);
  }
}

// What the BIOS data area says of a super-VGA mode: columns and rows of 8x16
// characters, one page whose length is the screen's bytes (in one plane at 16 colours,
// in linear memory at 256) as 16 bits keep them, and the 480-line state code of the
// standard mode it is based on.
VideoMode svga_video_mode(const SvgaMode& m) {
  const uint32_t bytes = m.colours == 256 ? uint32_t(m.width) * m.height : m.width / 8u * m.height;
  VideoMode mode{};
  mode.number = m.number;
  mode.columns = uint8_t(m.width / 8);
  mode.rows = uint8_t(m.height / 16);
  mode.page_bytes = uint16_t(bytes);
  mode.pages = 1;
  mode.ega_char_height = 16;
  mode.vga_char_height = 16;
  mode.scan_lines = 3;
  mode.colours = m.colours;
  mode.memory_linear = 0xA0000;
  return mode;
}

}  // namespace

// A mode the adapter's BIOS does not have is ignored; on a VGA a number that is no
// standard mode may be one of the chipset's super-VGA modes.
void set_mode(Context& v, uint8_t mode_with_flags) {
  const AdapterKind adapter = v.m.config().adapter;
  const uint8_t number = mode_with_flags & 0x7F;
  if (!adapter_has_mode(adapter, number)) {
    set_svga_mode(v, mode_with_flags);
    return;
  }
  if ((mode_with_flags & 0x80) && !v.ega_bios) mode_with_flags = number;
  const bool keep_memory = mode_with_flags & 0x80;
  const VideoMode& mode = *find_video_mode(number);
  if (v.vga) {
    v.vga->set_svga_mode(std::nullopt);
    v.svga_mode.reset();
    program_adapter(v, *vga_mode_registers(adapter, number), number);
    if (mode.text) load_text_font(v, mode);
    if (!keep_memory) clear_screen_memory(v, mode);
  }
  set_mode_state(v, mode_with_flags, mode);
  if (!v.vga) clear_screen_memory(v, mode);
  if (v.chipset) v.chipset->mode_set(number);
}

// A super-VGA mode: the registers of mode 12h (16 colours; the memory map opened to
// 128K at A0000h where the chipset's BIOS does so) or 13h (256 colours; packed
// addressing over all of video memory), its geometry in the core, all of video memory
// cleared unless bit 7 asks to keep it, and the data area.
bool set_svga_mode(Context& v, uint8_t mode_with_flags) {
  if (!v.vga || !v.chipset) return false;
  const std::optional<SvgaMode> svga = find_svga_mode(v.chipset->svga_modes(), mode_with_flags);
  if (!svga) return false;
  const uint8_t base = svga->colours == 256 ? 0x13 : 0x12;
  VgaModeRegisters t = *vga_mode_registers(v.m.config().adapter, base);
  constexpr uint8_t memory_map_bits = 0x0C;  // graphics controller 06h bits 2-3
  if (base == 0x12 && v.chipset->opens_128k_for_planes())
    t.graphics[VgaGraphicsController::misc_index] &= uint8_t(~memory_map_bits);
  program_adapter(v, t, base);
  v.vga->set_svga_mode(*svga);
  if (!(mode_with_flags & 0x80)) v.vga->memory().clear();
  v.svga_mode = svga_video_mode(*svga);
  set_mode_state(v, mode_with_flags, *v.svga_mode);
  v.chipset->mode_set(svga->number);
  return true;
}

}  // namespace emupc::video_bios
