#include "emupc/bios/keyboard_bios.h"

#include "emupc/bios/bios_data.h"
#include "emupc/keyboard.h"
#include "emupc/machine.h"

namespace emupc {

namespace {

// BIOS data area bytes of the keyboard besides those in bios_data.h.
constexpr uint16_t shift_flags_2 = 0x18;    // byte: keys held (left Ctrl, left Alt, ...)
constexpr uint16_t break_flag = 0x71;       // byte: bit 7 set by Ctrl-Break
constexpr uint16_t keyboard_mode = 0x96;    // byte: bit 4, an enhanced keyboard is there
constexpr uint16_t keyboard_status = 0x97;  // byte: LEDs
constexpr uint8_t enhanced_keyboard = 0x10;

// What the functions of the older keyboard make of a stored word: nothing for a key
// that keyboard did not have.
std::optional<uint16_t> as_standard(uint16_t word) {
  uint8_t scan = uint8_t(word >> 8);
  uint8_t ch = uint8_t(word);
  if (scan == 0xE0) scan = (ch == 0x0D || ch == 0x0A) ? 0x1C : 0x35;  // keypad Enter, slash
  if (scan > 0x84) return std::nullopt;                               // F11, F12 and shifts
  if (ch == 0xF0 && scan != 0) return std::nullopt;                   // combinations of its own
  if (ch == 0xE0 && scan != 0) ch = 0x00;                             // the cursor block
  return uint16_t(scan << 8 | ch);
}

uint16_t as_enhanced(uint16_t word) {
  if ((word & 0xFF) == 0xF0 && (word >> 8) != 0) return uint16_t(word & 0xFF00);
  return word;
}

}  // namespace

KeyboardBios::KeyboardBios(Machine& machine) : m_(machine) {
  Memory& mem = m_.memory();
  // An empty 16-word buffer at 0040:001E-003D.
  mem.write16(bda::linear + bda::kbd_head, bda::kbd_buffer);
  mem.write16(bda::linear + bda::kbd_tail, bda::kbd_buffer);
  mem.write16(bda::linear + bda::kbd_start, bda::kbd_buffer);
  mem.write16(bda::linear + bda::kbd_end, bda::kbd_buffer + 32);
  mem.write8(bda::linear + bda::shift_flags, 0);
  mem.write8(bda::linear + shift_flags_2, 0);
  mem.write8(bda::linear + break_flag, 0);
  mem.write8(bda::linear + keyboard_mode, enhanced_keyboard);
  mem.write8(bda::linear + keyboard_status, 0);
  m_.set_vector(0x16, m_.rom().add("keyboard BIOS", [this](Regs& r) { int16(r); }));
  m_.set_vector(0x09, m_.rom().add("system BIOS: keyboard (IRQ 1)", [this](Regs& r) { int09(r); }));
}

uint16_t KeyboardBios::next_slot(uint16_t offset) const {
  const Memory& mem = m_.memory();
  const uint16_t start = mem.read16(bda::linear + bda::kbd_start);
  const uint16_t end = mem.read16(bda::linear + bda::kbd_end);
  offset = uint16_t(offset + 2);
  return offset >= end ? start : offset;
}

bool KeyboardBios::store(uint16_t word) {
  Memory& mem = m_.memory();
  const uint16_t tail = mem.read16(bda::linear + bda::kbd_tail);
  const uint16_t next = next_slot(tail);
  if (next == mem.read16(bda::linear + bda::kbd_head)) return false;  // full
  mem.write16(bda::linear + tail, word);
  mem.write16(bda::linear + bda::kbd_tail, next);
  return true;
}

std::optional<uint16_t> KeyboardBios::peek() const {
  const Memory& mem = m_.memory();
  const uint16_t head = mem.read16(bda::linear + bda::kbd_head);
  if (head == mem.read16(bda::linear + bda::kbd_tail)) return std::nullopt;
  return mem.read16(bda::linear + head);
}

void KeyboardBios::drop_head() {
  Memory& mem = m_.memory();
  const uint16_t head = mem.read16(bda::linear + bda::kbd_head);
  if (head == mem.read16(bda::linear + bda::kbd_tail)) return;
  mem.write16(bda::linear + bda::kbd_head, next_slot(head));
}

size_t KeyboardBios::keys_buffered() const {
  const Memory& mem = m_.memory();
  const uint16_t start = mem.read16(bda::linear + bda::kbd_start);
  const uint16_t end = mem.read16(bda::linear + bda::kbd_end);
  const uint16_t head = mem.read16(bda::linear + bda::kbd_head);
  const uint16_t tail = mem.read16(bda::linear + bda::kbd_tail);
  const unsigned slots = unsigned(end - start) / 2;
  return ((tail - head) / 2 + slots) % slots;
}

// The next key the function may give, after throwing away the ones it does not give.
std::optional<uint16_t> KeyboardBios::key_status(bool enhanced) {
  while (const std::optional<uint16_t> word = peek()) {
    if (enhanced) return as_enhanced(*word);
    if (const std::optional<uint16_t> key = as_standard(*word)) return key;
    drop_head();
  }
  return std::nullopt;
}

uint16_t KeyboardBios::read_key(bool enhanced) {
  for (;;) {
    if (const std::optional<uint16_t> key = key_status(enhanced)) {
      drop_head();
      return *key;
    }
    m_.keyboard().wait_until([this] { return keys_buffered() > 0; },
                             enhanced ? "INT 16h AH=10h" : "INT 16h AH=00h");
  }
}

void KeyboardBios::int16(Regs& r) {
  Memory& mem = m_.memory();
  switch (r.ah) {
    case 0x00:
    case 0x10:
      r.ax = read_key(r.ah == 0x10);
      return;
    case 0x01:
    case 0x11:
      if (const std::optional<uint16_t> key = key_status(r.ah == 0x11)) {
        r.ax = *key;
        r.flags = uint16_t(r.flags & ~zero_flag);
      } else {
        r.flags = uint16_t(r.flags | zero_flag);
      }
      return;
    case 0x02:
      r.al = mem.read8(bda::linear + bda::shift_flags);
      return;
    case 0x03:  // typematic rate and delay: no repeat is modelled
      return;
    case 0x05:
      r.al = store(r.cx) ? 0x00 : 0x01;
      return;
    case 0x12: {
      const uint8_t held = mem.read8(bda::linear + shift_flags_2);
      const uint8_t right = mem.read8(bda::linear + keyboard_mode);
      r.al = mem.read8(bda::linear + bda::shift_flags);
      r.ah = uint8_t((held & 0x73) | (right & 0x0C) | (held & 0x04) << 5);
      return;
    }
    default:
      return;
  }
}

void KeyboardBios::int09(Regs& r) {
  IoBus& bus = m_.bus();
  Memory& mem = m_.memory();
  bus.out8(0x64, 0xAD);  // keyboard off while the code is handled
  (void)bus.in8(0x60);
  const Keystroke key = m_.keyboard().last_read();
  if (key.ctrl_break) {
    // Ctrl-Break empties the buffer, tells the break hook and leaves a 0000h word so
    // that a reader waiting for a key comes back.
    const uint16_t start = mem.read16(bda::linear + bda::kbd_start);
    mem.write16(bda::linear + bda::kbd_head, start);
    mem.write16(bda::linear + bda::kbd_tail, start);
    mem.write8(bda::linear + break_flag, 0x80);
    m_.call_vector(0x1B, r);
    store(0x0000);
  } else {
    store(key.word);  // a full buffer drops it (the BIOS beeps)
  }
  bus.out8(0x20, 0x20);  // non-specific end of interrupt
  bus.out8(0x64, 0xAE);
}

}  // namespace emupc
