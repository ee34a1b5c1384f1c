/*
 * Keeps registers in the graphics controller's index space behind a lock and turns one of them,
 * PR0A, into the start of the CPU window. The core reaches read and write through the extension
 * callbacks, and both test PR5 before touching PR0A-PR4. attach and mode_set store into the array
 * directly, so the lock does not stop them.
 */
#include "emupc/chipsets/paradise.h"

#include "emupc/chipsets/support.h"
#include "emupc/chipsets/units.h"
#include "emupc/vga/core.h"

namespace emupc {

namespace {
constexpr uint8_t memory_size_bits = 0xC0;
}  // namespace

Paradise::Paradise()
    : extension_([this](uint8_t i, bool) { return read(i); },
                 [this](uint8_t i, uint8_t v) { return write(i, v); }) {}

void Paradise::attach(const Host& host) {
  core_ = &host.core;
  memory_code_ = host.core.memory_kb() >= 1024 ? 0xC0 : host.core.memory_kb() >= 512 ? 0x80 : 0x00;
  pr_[pr1 - pr0a] = memory_code_;
  host.core.graphics().set_extension(&extension_);
}

std::vector<SvgaMode> Paradise::svga_modes() const {
  return {
      {0x5E, 640, 400, 256}, {0x5F, 640, 480, 256}, {0x58, 800, 600, 16}, {0x5D, 1024, 768, 16}};
}

void Paradise::mode_set(uint8_t) {
  pr_[0] = 0;
  set_offset(0);
}

std::optional<uint8_t> Paradise::read(uint8_t index) const {
  if (index == pr5) return pr5_;
  if (index < pr0a || index > pr4) return std::nullopt;
  if (!unlocked()) return 0x00;
  return pr_[index - pr0a];
}

bool Paradise::write(uint8_t index, uint8_t value) {
  if (index == pr5) {
    pr5_ = value;
    return true;
  }
  if (index < pr0a || index > pr4) return false;
  // Returning true claims the index although the value is dropped; false is kept for indexes this
  // chip does not decode.
  if (!unlocked()) return true;  // decoded, but locked
  // The size bits come from the card, not from the program: on a 512K card a write of FFh is
  // stored as BFh.
  if (index == pr1) value = uint8_t((value & ~memory_size_bits) | memory_code_);
  pr_[index - pr0a] = value;
  if (index == pr0a) set_offset(value);
  return true;
}

// The register counts 4K steps, so bank 3 is written as 30h: 30h x 1000h = 30000h.
void Paradise::set_offset(uint8_t value) { select_banks(*core_, value, value, offset_unit); }

std::unique_ptr<VgaChipset> make_paradise_chipset() { return std::make_unique<Paradise>(); }

}  // namespace emupc
