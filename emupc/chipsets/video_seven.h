// The Video Seven chipset. Its BIOS answers INT 10h AX=6F00h with BX = 5637h ("V7")
// and sets modes through AX=6F05h with the mode number in BL. The same chip also sat
// on cards whose BIOS gives no such answer: that card is this unit without its BIOS
// (`with_bios` false), and it sets no mode of its own.
//
// Sequencer indexes beyond the VGA's:
//
//   06h extensions control  write EAh: indexes 80h-FFh unlocked; any other value
//                           locks them. Reads 01h while unlocked, 00h while locked.
//   F6h bank select         xxxx ----  other memory controls, kept as written
//       (unlocked only)     ---- xx--  bank bits 2-3 for CPU writes
//                           ---- --xx  bank bits 2-3 for CPU reads
//   F9h page select         ---- ---x  bank bit 0, reads and writes
//       (unlocked only)
//
// CRTC 1Fh, the identification register, reads as CRTC 0Ch (start address high)
// XOR EAh; writes to it are lost.
//
// Miscellaneous output bit 5 (odd/even page select) is bank bit 1, for reads and
// writes, while a 256-colour super-VGA mode is set; in every other mode it keeps its
// VGA meaning. Every mode set of the BIOS puts F6h's bank bits and F9h to 0.
//
// The BIOS's own modes, set through AX=6F05h only (which sets the standard modes too;
// AH=00h sets none of these):
//   66h 640x400, 67h 640x480, 68h 720x540, 69h 800x600 in 256 colours;
//   62h 800x600, 65h 1024x768 in 16 colours.
#pragma once

#include <cstdint>

#include "emupc/chipsets/chipset.h"
#include "emupc/vga/types.h"

namespace emupc {

class VideoSeven : public VgaChipset {
 public:
  static constexpr uint8_t control_index = 0x06;  // sequencer
  static constexpr uint8_t unlock_value = 0xEA;
  static constexpr uint8_t bank_index = 0xF6;            // sequencer, unlocked
  static constexpr uint8_t page_index = 0xF9;            // sequencer, unlocked
  static constexpr uint8_t identification_index = 0x1F;  // CRTC
  static constexpr uint16_t bios_signature = 0x5637;     // "V7"

  explicit VideoSeven(bool with_bios) : with_bios_(with_bios) {}

  const char* name() const override;
  bool holds_memory(unsigned kb) const override;
  void attach(const Host& host) override;
  bool int10_first(Regs& r) override;
  std::vector<SvgaMode> svga_modes() const override;
  void attach_bios(VideoBiosServices& services) override { services_ = &services; }
  void mode_set(uint8_t mode) override;
  void misc_output_written(uint8_t value) override;

 private:
  // The sequencer's and the CRTC's extension indexes.
  class SequencerPart : public ExtensionRegisters {
   public:
    explicit SequencerPart(VideoSeven& chip) : chip_(chip) {}
    std::optional<uint8_t> read(uint8_t index) override { return peek(index); }
    bool write(uint8_t index, uint8_t value) override;
    std::optional<uint8_t> peek(uint8_t index) const override;

   private:
    VideoSeven& chip_;
  };
  class CrtcPart : public ExtensionRegisters {
   public:
    explicit CrtcPart(const VideoSeven& chip) : chip_(chip) {}
    std::optional<uint8_t> read(uint8_t index) override { return peek(index); }
    bool write(uint8_t index, uint8_t) override { return index == identification_index; }
    std::optional<uint8_t> peek(uint8_t index) const override;

   private:
    const VideoSeven& chip_;
  };

  void update_banks();

  bool with_bios_;
  VgaCore* core_ = nullptr;
  VideoBiosServices* services_ = nullptr;
  SequencerPart sequencer_part_{*this};
  CrtcPart crtc_part_{*this};
  bool unlocked_ = false;
  uint8_t bank_select_ = 0;  // F6h
  uint8_t page_select_ = 0;  // F9h
};

}  // namespace emupc
