#include "emupc/keyboard_bios.h"

#include <cstdio>

#include "emupc/bios_data.h"
#include "emupc/errors.h"
#include "emupc/machine.h"

namespace emupc {

KeyboardBios::KeyboardBios(Machine& machine) : m_(machine) {
  Memory& mem = m_.memory();
  // An empty 16-key buffer at 0040:001E-003D.
  mem.write16(bda::linear + bda::kbd_head, bda::kbd_buffer);
  mem.write16(bda::linear + bda::kbd_tail, bda::kbd_buffer);
  mem.write16(bda::linear + bda::kbd_start, bda::kbd_buffer);
  mem.write16(bda::linear + bda::kbd_end, bda::kbd_buffer + 32);
  m_.set_vector(0x16, m_.rom().add("keyboard BIOS", [this](Regs& r) { int16(r); }));
}

void KeyboardBios::int16(Regs& r) {
  // Read, peek, shift flags, typematic rate, store key; the same for the enhanced
  // keyboard (10h-12h).
  switch (r.ah) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x05:
    case 0x10:
    case 0x11:
    case 0x12: {
      char text[80];
      std::snprintf(text, sizeof text, "INT 16h AH=%02Xh: the keyboard is not modelled yet", r.ah);
      throw EmulationError(text);
    }
    default:
      return;
  }
}

}  // namespace emupc
