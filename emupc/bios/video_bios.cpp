#include "emupc/bios/video_bios.h"

#include <stdexcept>
#include <string>

#include "emupc/bios/bios_data.h"
#include "emupc/bios/video_bios_parts.h"
#include "emupc/bios/video_modes.h"
#include "emupc/chipsets/chipset.h"
#include "emupc/machine.h"

namespace emupc {

using namespace video_bios;

namespace {

// The mode the power-on self test sets before DOS starts.
uint8_t boot_mode(AdapterKind a) { return monochrome_adapter(a) ? 0x07 : 0x03; }

// Which BIOS knows a function: the system BIOS's are there on every card, the EGA's on
// an EGA or VGA, the VGA's on a VGA only.
enum class Level : uint8_t { system, ega, vga };

// The INT 10h functions by AH. A function known to the BIOS without a handler is one
// the emulation does not model yet.
struct Function {
  uint8_t ah;
  Level level;
  void (*handler)(Context&, Regs&);
};

void set_mode_function(Context& v, Regs& r) { set_mode(v, r.al); }

constexpr Function functions[] = {
    {0x00, Level::system, set_mode_function},
    {0x01, Level::system, set_cursor_shape},
    {0x02, Level::system, set_cursor_position},
    {0x03, Level::system, read_cursor},
    {0x04, Level::system, nullptr},  // light pen
    {0x05, Level::system, nullptr},  // active page
    {0x06, Level::system, scroll_up},
    {0x07, Level::system, scroll_down},
    {0x08, Level::system, read_character},
    {0x09, Level::system, nullptr},  // write character and attribute
    {0x0A, Level::system, nullptr},  // write character
    {0x0B, Level::system, nullptr},  // CGA palette
    {0x0C, Level::system, write_pixel},
    {0x0D, Level::system, read_pixel},
    {0x0E, Level::system, nullptr},  // teletype output
    {0x0F, Level::system, video_state},
    {0x10, Level::ega, palette_functions},
    {0x11, Level::ega, font_functions},
    {0x12, Level::ega, alternate_select},
    {0x13, Level::system, nullptr},  // write string
    {0x1A, Level::vga, display_combination},
    {0x1B, Level::vga, functionality_state},
    {0x1C, Level::vga, nullptr},  // save and restore state
};

// The font a program of the operator's loaded over the start mode's own, through the
// BIOS function for its height.
void load_operator_font(Context& v, uint8_t height) {
  if (!v.ega_bios || !v.current_mode().text)
    throw std::invalid_argument("a text font is loaded only in an EGA or VGA text mode");
  Regs r{};
  switch (height) {
    case 8:
      r.ax = 0x1112;
      break;
    case 14:
      r.ax = 0x1111;
      break;
    case 16:
      if (v.vga_bios) {
        r.ax = 0x1114;
        break;
      }
      [[fallthrough]];
    default:
      throw std::invalid_argument("no ROM text font of that height");
  }
  video_bios::font_functions(v, r);
}

}  // namespace

VideoBios::VideoBios(Machine& machine) : v_(std::make_unique<Context>(machine)) {
  Machine& m = v_->m;
  m.set_vector(0x10, m.rom().add("video BIOS", [this](Regs& r) { int10(r); }));
  if (v_->chipset) v_->chipset->attach_bios(*this);
  power_on();
}

VideoBios::~VideoBios() = default;

bool VideoBios::set_svga_mode(uint8_t number_with_flags) {
  return video_bios::set_svga_mode(*v_, number_with_flags);
}

void VideoBios::set_mode(uint8_t number_with_flags) {
  video_bios::set_mode(*v_, number_with_flags);
}

// What the power-on self test leaves: the equipment word, the video ROM, the VGA's
// flags, the start mode set, the cursor where the operator left it and the operator's
// lines on the screen.
void VideoBios::power_on() {
  Context& v = *v_;
  const MachineConfig& c = v.m.config();

  // Equipment word bits 4-5: 11 = 80x25 monochrome, 10 = 80x25 colour, 00 = EGA/VGA or
  // nothing (EGA and VGA BIOSes put the display's own value there, as DOSBox's does).
  uint16_t equipment = 0;
  if (c.adapter != AdapterKind::none) equipment = monochrome_adapter(c.adapter) ? 0x30 : 0x20;
  v.set_bda16(bda::equipment, equipment);
  v.set_bda16(bda::memory_kb, c.memory_kb);

  if (v.ega_bios) install_rom(v);
  if (v.vga_bios) {
    v.set_bda8(bda::vga_flags, 0x51);      // VGA active, switching, 400 lines
    v.set_bda8(bda::vga_dcc_index, 0x0B);  // display combination table entry
  }
  if (c.adapter == AdapterKind::none) return;

  const uint8_t start = start_mode_of(c);
  if (!adapter_has_mode(c.adapter, start & 0x7F))
    throw std::invalid_argument(std::string("start mode not available on ") +
                                adapter_name(c.adapter));
  if ((start & 0x80) && !v.ega_bios)
    throw std::invalid_argument("only an EGA or VGA BIOS keeps bit 7 of a mode set");

  video_bios::set_mode(v, boot_mode(c.adapter));
  if (start != boot_mode(c.adapter)) video_bios::set_mode(v, start);
  if (c.text_font_height) load_operator_font(v, *c.text_font_height);

  const VideoMode& mode = v.current_mode();
  if (c.cursor_row >= mode.rows || c.cursor_column >= mode.columns)
    throw std::invalid_argument("cursor position outside the screen");
  Regs r{};
  r.dh = c.cursor_row;
  r.dl = c.cursor_column;
  set_cursor_position(v, r);
  if (c.cursor_shape) {
    r.cx = *c.cursor_shape;
    set_cursor_shape(v, r);
  }
  fill_operator_screen(v);
}

// The chipset's BIOS sees every call first and may take it; what it leaves to the
// standard BIOS it may look at again once that is done.
void VideoBios::int10(Regs& r) {
  Context& v = *v_;
  if (v.chipset && v.chipset->int10_first(r)) return;
  const Regs in = r;
  standard_int10(r);
  if (v.chipset) v.chipset->int10_after(in, r);
}

void VideoBios::standard_int10(Regs& r) {
  Context& v = *v_;
  for (const Function& f : functions) {
    if (f.ah != r.ah) continue;
    const bool known = f.level == Level::system || (f.level == Level::ega && v.ega_bios) ||
                       (f.level == Level::vga && v.vga_bios);
    if (!known) return;  // unknown to this BIOS: nothing changes
    if (!f.handler) v.not_modelled(r);
    return f.handler(v, r);
  }
}

}  // namespace emupc
