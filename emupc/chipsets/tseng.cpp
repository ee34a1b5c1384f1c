/*
 * Two chips share one scheme: a byte written to the segment select port is kept for reading back
 * and split into a read and a write bank for the core, while extra CRTC indexes are served through
 * extension callbacks. They differ in the split, as the first has three-bit segments of selectable
 * size and the second four-bit segments of 64K. The second also puts some of its CRTC registers
 * behind a key. In both, attach supplies the core pointer that later port writes and mode sets
 * depend on.
 */
#include "emupc/chipsets/tseng.h"

#include "emupc/chipsets/support.h"
#include "emupc/chipsets/units.h"
#include "emupc/vga/core.h"

namespace emupc {

// ET3000

namespace {
constexpr uint8_t first_crtc_index = 0x23;
constexpr uint8_t last_crtc_index = 0x25;
// The segment configuration, bits 6-7: the size of a segment, or 0 for none.
uint32_t segment_bytes(uint8_t value) {
  switch (value >> 6) {
    case 0:
      return 2 * svga_bank_bytes;
    case 1:
      return svga_bank_bytes;
    default:
      return 0;
  }
}
}  // namespace

Et3000::Et3000()
    : crtc_extension_(
          [this](uint8_t i, bool) -> std::optional<uint8_t> {
            // An empty result declines the index. Accepted ones are rebased, so 23h-25h use
            // elements 0 to 2 of the array.
            if (i < first_crtc_index || i > last_crtc_index) return std::nullopt;
            return crtc_[i - first_crtc_index];
          },
          [this](uint8_t i, uint8_t v) {
            if (i < first_crtc_index || i > last_crtc_index) return false;
            crtc_[i - first_crtc_index] = v;
            return true;
          }) {}

void Et3000::attach(const Host& host) {
  core_ = &host.core;
  host.bus.attach(segment_select_port, segment_select_port, *this, name());
  host.core.crtc().set_extension(&crtc_extension_);
}

std::vector<SvgaMode> Et3000::svga_modes() const {
  return {
      {0x7D, 512, 512, 256}, {0x2D, 640, 350, 256},  {0x2E, 640, 480, 256}, {0x2F, 720, 540, 256},
      {0x30, 800, 600, 256}, {0x38, 1024, 768, 256}, {0x29, 800, 600, 16},  {0x37, 1024, 768, 16},
  };
}

void Et3000::select_segments(uint8_t value) {
  segment_select_ = value;
  // The configuration bits scale both segments: 1Ah selects 128K segments, so read segment 3
  // starts at 60000h and write segment 2 at 40000h.
  select_banks(*core_, (value >> 3) & 0x07, value & 0x07, segment_bytes(value));
}

std::unique_ptr<VgaChipset> make_et3000_chipset() { return std::make_unique<Et3000>(); }

// ET4000

namespace {
constexpr uint8_t extended_start_bits = 0x0F;
// The indexes that answer only while the key is open; crtc_read and crtc_write share this test so
// that both sides lock the same registers.
bool keyed_index(uint8_t index) { return (index >= 0x34 && index <= 0x37) || index == 0x3F; }
}  // namespace

Et4000::Et4000()
    : crtc_extension_([this](uint8_t i, bool) { return crtc_read(i); },
                      [this](uint8_t i, uint8_t v) { return crtc_write(i, v); }) {}

void Et4000::attach(const Host& host) {
  core_ = &host.core;
  host.bus.attach(segment_select_port, segment_select_port, *this, name());
  host.bus.attach(hercules_port, hercules_port, *this, name());
  // Both mode control ports are claimed because the CRTC can sit at either of two addresses; out
  // decides at each write which one counts.
  host.bus.attach(colour_mode_port, colour_mode_port, *this, name());
  host.bus.attach(mono_mode_port, mono_mode_port, *this, name());
  host.core.crtc().set_extension(&crtc_extension_);
}

std::vector<SvgaMode> Et4000::svga_modes() const {
  return {
      {0x2D, 640, 350, 256},  {0x2E, 640, 480, 256}, {0x2F, 640, 400, 256}, {0x30, 800, 600, 256},
      {0x38, 1024, 768, 256}, {0x29, 800, 600, 16},  {0x37, 1024, 768, 16},
  };
}

// The key ports and the mode control ports are write-only: a read finds nothing
// driving the bus.
uint8_t Et4000::in(uint16_t port) {
  return port == segment_select_port ? segment_select_ : floating_bus;
}

void Et4000::out(uint16_t port, uint8_t value) {
  switch (port) {
    case segment_select_port:
      return select_segments(value);
    case hercules_port:
      hercules_ = value;
      return;
    // With the CRTC at 3D4h only a write to 3D8h is kept, and one to the other mode control port
    // is dropped. The base is asked for at each write, so a move of the CRTC takes effect at once.
    default:
      // The mode control port counts only at the CRTC's own address.
      if (port == uint16_t(core_->crtc_base() + 4)) mode_control_ = value;
      return;
  }
}

void Et4000::select_segments(uint8_t value) {
  segment_select_ = value;
  // The step is fixed at 64K: 21h reads from bank 2 and writes to bank 1, and bank 15 is the
  // highest, ending at 1M.
  select_banks(*core_, value >> 4, value & 0x0F);
}

std::optional<uint8_t> Et4000::crtc_read(uint8_t index) const {
  if (index == extended_start_index) return extended_start_;
  // With the key closed these indexes look undecoded, whereas the extended start above needs no
  // key. The array is indexed by the CRTC index itself, not rebased as in Et3000, so it needs room
  // for 3Fh.
  if (keyed_index(index) && key_open()) return crtc_[index];
  return std::nullopt;
}

bool Et4000::crtc_write(uint8_t index, uint8_t value) {
  if (index == extended_start_index) {
    // The upper four bits are lost: F5h reads back as 05h.
    extended_start_ = value & extended_start_bits;
    return true;
  }
  // A write under a closed key is declined, and the stored value stays for when the key opens
  // again.
  if (!keyed_index(index) || !key_open()) return false;
  crtc_[index] = value;
  return true;
}

std::unique_ptr<VgaChipset> make_et4000_chipset() { return std::make_unique<Et4000>(); }

}  // namespace emupc
