/*
 * Turns writes to port 3CDh into bank offsets of the core: one byte carries the read segment, the
 * write segment and the segment size, so all three change together. The byte is kept whole for
 * reading back, and three CRTC indexes are plain storage reached through the extension callbacks.
 * attach has to run before a mode set or a port write, because both go through the core pointer it
 * stores.
 */
#include "emupc/chipsets/et3000.h"

#include "emupc/chipsets/units.h"
#include "emupc/vga/core.h"

namespace emupc {

namespace {
constexpr uint8_t first_crtc_index = 0x23;
constexpr uint8_t last_crtc_index = 0x25;
// The segment configuration, bits 6-7: the size of a segment, or 0 for none.
uint32_t segment_bytes(uint8_t value) {
  switch (value >> 6) {
    case 0:
      return 0x20000;
    case 1:
      return 0x10000;
    default:
      return 0;
  }
}
}  // namespace

Et3000::Et3000()
    : crtc_extension_(
          [this](uint8_t i, bool) -> std::optional<uint8_t> {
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
  const uint32_t size = segment_bytes(value);
  // Writing 4Ah means 64K segments, read segment 1 and write segment 2: offsets 10000h and 20000h.
  // A segment size of 0 brings both offsets to 0 whatever the segment bits hold.
  core_->set_bank_offsets(((value >> 3) & 0x07) * size, (value & 0x07) * size);
}

std::unique_ptr<VgaChipset> make_et3000_chipset() { return std::make_unique<Et3000>(); }

}  // namespace emupc
