// The video BIOS: INT 10h, its part of the BIOS data area, the video ROM of an EGA or
// VGA, and the operator's text screen as the machine starts.
//
// MDA, CGA and Hercules cards are driven by the system BIOS, which knows functions
// 00h-0Fh and 13h; their screen memory is plain RAM and their registers are not
// modelled. An EGA BIOS adds 10h-12h and programs the EGA's register files, a VGA BIOS
// 1Ah-1Ch and the DAC. A function the BIOS does not know returns with every register
// unchanged. A function it knows but that the emulation does not model yet is an
// EmulationError rather than a silent return. A VGA's chipset unit may add functions of
// its own BIOS and super-VGA modes (emupc/chipsets/chipset.h).
//
// The functions themselves are in the units that emupc/bios/video_bios_parts.h lists.
#pragma once

#include <cstdint>
#include <memory>

#include "base/regs.h"
#include "emupc/chipsets/chipset.h"

namespace emupc {

class Machine;
namespace video_bios {
struct Context;
}

class VideoBios : public VideoBiosServices {
 public:
  // Video ROM layout (EGA/VGA).
  static constexpr uint16_t rom_segment = 0xC000;
  static constexpr uint32_t rom_bytes = 0x8000;
  static constexpr uint16_t font_8x8 = 0x0100;        // 256 characters of 8 lines
  static constexpr uint16_t font_8x8_upper = 0x0500;  // its characters 80h-FFh
  static constexpr uint16_t font_8x14 = 0x0900;
  static constexpr uint16_t font_8x16 = 0x1700;
  static constexpr uint16_t static_functionality = 0x2700;  // VGA
  static constexpr uint16_t alternate_9x14 = 0x2710;
  static constexpr uint16_t alternate_9x16 = 0x2711;

  explicit VideoBios(Machine& machine);
  ~VideoBios() override;

  void int10(Regs& r);

  // For the chipset's own BIOS functions.
  bool set_svga_mode(uint8_t number_with_flags) override;
  void set_mode(uint8_t number_with_flags) override;

 private:
  void power_on();
  void standard_int10(Regs& r);

  std::unique_ptr<video_bios::Context> v_;
};

}  // namespace emupc
