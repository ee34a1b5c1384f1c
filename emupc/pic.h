// The 8259A programmable interrupt controller at ports 20h/21h, the master of an AT.
//
// Devices pulse their request lines (edge-triggered, as the BIOS programs it): an edge
// sets the line's bit in the request register (IRR). The controller passes the
// highest-priority request that is not masked (IMR) and that no request of equal or
// higher priority is in service (ISR) to the processor; when the processor takes it,
// the bit moves from IRR to ISR and stays there until an end-of-interrupt command
// (OCW2, usually 20h written to port 20h). So a handler that never acknowledges its
// interrupt blocks its own line and every line of lower priority.
//
// Port 20h, write: ICW1 (bit 4 set) starts initialisation; otherwise OCW2 (bits 4-3 =
// 00) or OCW3 (bits 4-3 = 01).
//   OCW2  xxx- ----  001 non-specific EOI, 011 specific EOI, 101/111 the same with
//                    rotation, 110 set lowest priority, 100/000 rotation in AEOI (kept)
//         ---- -xxx  level for the specific commands
//   OCW3  ---- -x--  poll: the next read of 20h answers with the request it acknowledges
//         ---- --xx  10 = reads of 20h give IRR, 11 = ISR
// Port 21h, write: ICW2 (vector base, bits 7-3), ICW3, ICW4 during initialisation;
// otherwise OCW1, the mask. Read: the mask.
// The slave controller at A0h (IRQ 8-15) is not modelled, nor the special mask mode.
#pragma once

#include <cstdint>
#include <optional>

#include "emupc/io_bus.h"

namespace emupc {

class Pic : public IoDevice {
 public:
  // As the BIOS leaves it: vectors 08h-0Fh, edge-triggered, normal EOI, and IRQ 0
  // (timer), 1 (keyboard), 2 (cascade) and 6 (diskette) unmasked.
  static constexpr uint8_t bios_vector_base = 0x08;
  static constexpr uint8_t bios_mask = 0xB8;

  Pic();
  void attach(IoBus& bus);

  // A rising edge on request line `irq` (0-7).
  void raise(unsigned irq);

  // Whether a request would be passed to the processor now.
  // Asked after every program operation: a line that is not requesting, or masked,
  // answers at once.
  bool requesting() const { return (irr_ & ~imr_) && highest_deliverable().has_value(); }
  // The processor takes the request (INTA): the vector of the line passed on, whose bit
  // moves into service; nothing when no request can be passed on.
  std::optional<uint8_t> acknowledge();

  uint8_t irr() const { return irr_; }
  uint8_t isr() const { return isr_; }
  uint8_t imr() const { return imr_; }
  uint8_t vector_base() const { return vector_base_; }
  bool auto_eoi() const { return auto_eoi_; }

  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;

 private:
  std::optional<unsigned> highest_deliverable() const;
  // Lines in priority order, highest first.
  unsigned line_at_priority(unsigned rank) const { return (lowest_ + 1 + rank) & 7; }
  void end_of_interrupt(uint8_t command);

  uint8_t irr_ = 0;
  uint8_t isr_ = 0;
  uint8_t imr_ = bios_mask;
  uint8_t vector_base_ = bios_vector_base;
  unsigned lowest_ = 7;  // the line of lowest priority
  bool auto_eoi_ = false;
  bool read_isr_ = false;
  bool poll_ = false;
  // What a write to port 21h is: the mask, or the next word of an initialisation.
  enum class Expect : uint8_t { mask, icw2, icw3, icw4 } expect_ = Expect::mask;
  bool single_ = false;
  bool needs_icw4_ = false;
};

}  // namespace emupc
