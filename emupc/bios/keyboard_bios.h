// The keyboard BIOS of an AT with an enhanced keyboard: the IRQ 1 handler (INT 09h)
// that files keystrokes in the type-ahead buffer, and INT 16h, which reads them.
//
// The type-ahead buffer is the ring of words at 0040:001Eh-003Dh (its bounds at
// 0040:0080h and 0082h): 0040:001Ah is the head, the offset of the next key to read,
// 0040:001Ch the tail, where the next key goes. Head = tail is empty, and one slot stays
// unused, so it holds 15 keys; a key that finds it full is dropped.
//
// INT 16h:
//   AH=00h  wait for a key, AX = its word; AH=01h  ZF = 1 when none is there, else ZF = 0
//           and AX = the next word, left in the buffer. Both give the keys of the
//           enhanced keyboard as an older keyboard would (character E0h as 00h, keypad
//           Enter and slash under their old scan codes) and throw away the keys it
//           does not have (F11, F12 and the like).
//   AH=10h, 11h  the same with every word as stored.
//   AH=02h  AL = shift flags (0040:0017h); AH=12h  AL the same, AH = extended flags.
//   AH=03h  typematic rate: taken. AH=05h  store CX as a key: AL = 0, or 1 when full.
// Any other function returns with every register unchanged.
#pragma once

#include <cstdint>
#include <optional>

#include "base/regs.h"

namespace emupc {

class Machine;

class KeyboardBios {
 public:
  static constexpr uint16_t zero_flag = 0x0040;

  explicit KeyboardBios(Machine& machine);
  void int16(Regs& r);
  // IRQ 1: one code from the keyboard controller.
  void int09(Regs& r);

  // The type-ahead buffer as the BIOS data area holds it.
  bool store(uint16_t word);
  std::optional<uint16_t> peek() const;
  void drop_head();
  size_t keys_buffered() const;

 private:
  uint16_t read_key(bool enhanced);
  std::optional<uint16_t> key_status(bool enhanced);
  uint16_t next_slot(uint16_t offset) const;

  Machine& m_;
};

}  // namespace emupc
