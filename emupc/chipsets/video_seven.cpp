/*
 * Turns the card's extension registers into CPU read and write banks and answers its BIOS calls.
 * Attaching hooks two register parts into the sequencer and CRTC; once unlocked, sequencer writes
 * store bank bits in the chip object, and one routine combines them with the miscellaneous output
 * register. Mode sets and miscellaneous output writes go through that same routine, so the mapped
 * banks follow all three sources.
 */
#include "emupc/chipsets/video_seven.h"

#include "emupc/chipsets/support.h"
#include "emupc/chipsets/units.h"

namespace emupc {

namespace {
constexpr uint8_t write_bank_bits = 0x0C;  // F6h
constexpr uint8_t read_bank_bits = 0x03;   // F6h
constexpr uint8_t page_bit = 0x01;         // F9h
constexpr uint8_t misc_page_bit = 0x20;    // miscellaneous output
constexpr uint8_t bios_function = 0x6F;
constexpr uint8_t bios_identify = 0x00;
constexpr uint8_t bios_set_mode = 0x05;

constexpr SvgaMode bios_modes[] = {
    {0x66, 640, 400, 256}, {0x67, 640, 480, 256}, {0x68, 720, 540, 256},
    {0x69, 800, 600, 256}, {0x62, 800, 600, 16},  {0x65, 1024, 768, 16},
};
}  // namespace

std::unique_ptr<VgaChipset> make_video_seven_chipset() {
  return std::make_unique<VideoSeven>(true);
}
std::unique_ptr<VgaChipset> make_video_seven_registers_only_chipset() {
  return std::make_unique<VideoSeven>(false);
}

const char* VideoSeven::name() const {
  return with_bios_ ? "Video Seven" : "Video Seven chip without its BIOS";
}

bool VideoSeven::holds_memory(unsigned kb) const {
  return kb == 256 || kb == 512 || (with_bios_ && kb == 1024);
}

void VideoSeven::attach(const Host& host) {
  core_ = &host.core;
  // The core receives pointers to members of this object, so it must stay in place while they are
  // in use.
  host.core.sequencer().set_extension(&sequencer_part_);
  host.core.crtc().set_extension(&crtc_part_);
}

bool VideoSeven::int10_first(Regs& r) {
  if (!with_bios_) return false;
  if (r.ah == bios_function && r.al == bios_identify) {
    r.bx = bios_signature;
    return true;
  }
  if (r.ah == bios_function && r.al == bios_set_mode) {
    // A number that the super-VGA set refuses falls through to the standard mode set.
    if (!services_->set_svga_mode(r.bl)) services_->set_mode(r.bl);
    return true;
  }
  return standard_set_of_own_mode(r, svga_modes());
}

std::vector<SvgaMode> VideoSeven::svga_modes() const {
  // Returns before core_ is touched, so only a card with its BIOS needs attach first.
  if (!with_bios_) return {};
  return modes_that_fit(bios_modes, core_->memory_kb());
}

// The BIOS leaves bank 0: in a 256-colour mode that takes the page bit clear.
void VideoSeven::mode_set(uint8_t) {
  bank_select_ &= uint8_t(~(write_bank_bits | read_bank_bits));
  page_select_ = 0;
  if (core_->memory().packed())
    core_->out(vga_port::misc_write, uint8_t(core_->misc_output() & ~misc_page_bit));
  // Still needed after the port write above, which is skipped outside packed memory.
  update_banks();
}

void VideoSeven::misc_output_written(uint8_t) { update_banks(); }

void VideoSeven::update_banks() {
  const bool paged = core_->memory().packed();
  const unsigned low =
      (page_select_ & page_bit) | ((paged && (core_->misc_output() & misc_page_bit)) ? 2u : 0u);
  // With F6h = 06h, F9h = 01h and the miscellaneous bit set in packed memory, low is 3, read is 8
  // + 3 = 11 and write is 4 + 3 = 7.
  const unsigned read = unsigned(bank_select_ & read_bank_bits) << 2 | low;
  const unsigned write = unsigned(bank_select_ & write_bank_bits) | low;
  select_banks(*core_, read, write);
}

bool VideoSeven::SequencerPart::write(uint8_t index, uint8_t value) {
  VideoSeven& c = chip_;
  if (index == control_index) {
    // Handled ahead of the lock test, or the chip could never be unlocked. Locking leaves the
    // stored banks in force.
    c.unlocked_ = value == unlock_value;
    return true;
  }
  if (!c.unlocked_) return false;
  if (index == bank_index) {
    c.bank_select_ = value;
  } else if (index == page_index) {
    c.page_select_ = value & page_bit;
  } else {
    return false;
  }
  c.update_banks();
  return true;
}

std::optional<uint8_t> VideoSeven::SequencerPart::peek(uint8_t index) const {
  const VideoSeven& c = chip_;
  if (index == control_index) return c.unlocked_ ? 0x01 : 0x00;
  if (!c.unlocked_) return std::nullopt;
  if (index == bank_index) return c.bank_select_;
  if (index == page_index) return c.page_select_;
  return std::nullopt;
}

std::optional<uint8_t> VideoSeven::CrtcPart::peek(uint8_t index) const {
  if (index != identification_index) return std::nullopt;
  // Computed from the current start address: 12h there reads as F8h here.
  return uint8_t(chip_.core_->crtc().peek(VgaCrtc::start_high_index) ^ unlock_value);
}

}  // namespace emupc
