/*
 * Models the controller as three bit registers and a rotating priority order. raise records
 * requests, highest_deliverable picks one without changing anything, and acknowledge moves it into
 * service, where it holds back its own and lower lines until out receives an end-of-interrupt
 * command. With automatic EOI the in-service step is left out. Initialisation words arrive through
 * the same port as the mask, and expect_ tells them apart.
 */
#include "emupc/pic.h"

namespace emupc {

Pic::Pic() = default;

void Pic::attach(IoBus& bus) { bus.attach(0x20, 0x21, *this, "8259 interrupt controller"); }

// A second edge before the first is acknowledged finds the bit already set, so the two merge into
// one request.
void Pic::raise(unsigned irq) { irr_ = uint8_t(irr_ | 1u << (irq & 7)); }

std::optional<unsigned> Pic::highest_deliverable() const {
  for (unsigned rank = 0; rank < 8; ++rank) {
    const unsigned line = line_at_priority(rank);
    const uint8_t bit = uint8_t(1u << line);
    // Tested before the request, so a line in service also holds back its own next request, and
    // does so even when masked.
    if (isr_ & bit) return std::nullopt;  // this and everything below it wait
    if (irr_ & bit & ~imr_) return line;
  }
  return std::nullopt;
}

std::optional<uint8_t> Pic::acknowledge() {
  const std::optional<unsigned> line = highest_deliverable();
  if (!line) return std::nullopt;
  const uint8_t bit = uint8_t(1u << *line);
  irr_ = uint8_t(irr_ & ~bit);
  if (!auto_eoi_) isr_ = uint8_t(isr_ | bit);
  return uint8_t((vector_base_ & 0xF8) | *line);
}

uint8_t Pic::in(uint16_t port) {
  if (port == 0x21) return imr_;
  if (poll_) {
    // A poll acknowledges as INTA would: bit 7 set with the level, or 0 for none.
    poll_ = false;
    const std::optional<unsigned> line = highest_deliverable();
    if (!line) return 0x00;
    acknowledge();
    return uint8_t(0x80 | *line);
  }
  return read_isr_ ? isr_ : irr_;
}

void Pic::end_of_interrupt(uint8_t command) {
  const unsigned kind = command >> 5;
  auto clear_highest = [&]() -> std::optional<unsigned> {
    for (unsigned rank = 0; rank < 8; ++rank) {
      const unsigned line = line_at_priority(rank);
      if (isr_ & 1u << line) {
        isr_ = uint8_t(isr_ & ~(1u << line));
        return line;
      }
    }
    return std::nullopt;
  };
  switch (kind) {
    case 1:  // non-specific EOI
      clear_highest();
      return;
    case 3:  // specific EOI
      isr_ = uint8_t(isr_ & ~(1u << (command & 7)));
      return;
    case 5:  // rotate on non-specific EOI: the line served becomes the lowest
      if (const std::optional<unsigned> line = clear_highest()) lowest_ = *line;
      return;
    case 7:  // rotate on specific EOI
      isr_ = uint8_t(isr_ & ~(1u << (command & 7)));
      lowest_ = command & 7;
      return;
    case 6:  // set priority
      lowest_ = command & 7;
      return;
    default:  // 000/100: rotation in automatic EOI mode; 010: no operation
      return;
  }
}

void Pic::out(uint16_t port, uint8_t value) {
  if (port == 0x20) {
    // Accepted at any time, so it also restarts a half-finished initialisation.
    if (value & 0x10) {  // ICW1
      single_ = value & 0x02;
      needs_icw4_ = value & 0x01;
      irr_ = isr_ = imr_ = 0;
      lowest_ = 7;
      read_isr_ = poll_ = false;
      auto_eoi_ = false;
      expect_ = Expect::icw2;
      return;
    }
    if ((value & 0x18) == 0x00) return end_of_interrupt(value);
    if ((value & 0x18) == 0x08) {  // OCW3
      if (value & 0x04) poll_ = true;
      // Bit 1 says whether bit 0 counts; without it the earlier choice of register stays.
      if (value & 0x02) read_isr_ = value & 0x01;
    }
    return;
  }
  switch (expect_) {
    case Expect::mask:
      imr_ = value;
      return;
    case Expect::icw2:
      vector_base_ = uint8_t(value & 0xF8);
      // After ICW1 = 11h the next three writes are ICW2, ICW3 and ICW4, and the fourth is a mask.
      // With 12h the mask follows ICW2 at once.
      expect_ = !single_ ? Expect::icw3 : needs_icw4_ ? Expect::icw4 : Expect::mask;
      return;
    case Expect::icw3:
      expect_ = needs_icw4_ ? Expect::icw4 : Expect::mask;
      return;
    case Expect::icw4:
      auto_eoi_ = value & 0x02;
      expect_ = Expect::mask;
      return;
  }
}

}  // namespace emupc
