// The EGA/VGA core: the register files, video memory behind the A0000h-BFFFFh window,
// the miscellaneous output register and input status 1, wired to the I/O bus and the
// memory of one machine. A VGA's chipset unit (emupc/chipsets/chipset.h) builds on it: its
// ports, the register files' extensions, and the bank offsets of video memory.
//
//   port        write                        read
//   3C0h        attribute index / data       attribute index (VGA)
//   3C1h        -                            attribute data (VGA)
//   3C2h        miscellaneous output         input status 0
//   3C4h/3C5h   sequencer index / data       the same (VGA)
//   3C6h-3C9h   DAC (VGA only; an EGA has none and leaves the ports undecoded)
//   3CAh        -                            feature control (VGA)
//   3CCh        -                            miscellaneous output (VGA)
//   3CEh/3CFh   graphics index / data        the same (VGA)
//   3B4h/3B5h   CRTC index / data            the same (VGA; see the CRTC's unit)
//   3BAh        feature control              input status 1
//   3D4h/3D5h, 3DAh   as 3B4h/3B5h/3BAh
//
// Miscellaneous output:
//   x--- ----  vertical sync polarity: on the EGA's colour display, 1 = 350 lines
//   -x-- ----  horizontal sync polarity
//   --x- ----  odd/even page select
//   ---- xx--  dot clock select
//   ---- --x-  video memory enabled for the CPU
//   ---- ---x  I/O address select: 1 puts the CRTC and input status 1 at 3Dxh, 0 at
//              3Bxh; the other set is not decoded then (reads FFh, writes are lost)
//
// Input status 1:
//   ---- x---  vertical retrace in progress
//   ---- ---x  display disabled: the beam is in a horizontal or vertical blank
//   Every read puts the attribute controller's flip-flop back to "index".
//
// Input status 0 reads as DOSBox answers it: 70h on a VGA, 1Fh on an EGA (no vertical
// interrupt pending; the switch sense and feature inputs high).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "emupc/chipsets/chipset.h"
#include "emupc/clock.h"
#include "emupc/io_bus.h"
#include "emupc/memory.h"
#include "emupc/vga/attribute.h"
#include "emupc/vga/crtc.h"
#include "emupc/vga/dac.h"
#include "emupc/vga/graphics.h"
#include "emupc/vga/memory.h"
#include "emupc/vga/ports.h"
#include "emupc/vga/sequencer.h"
#include "emupc/vga/timing.h"
#include "emupc/vga/types.h"

namespace emupc {

// What the adapter drives: decides how the renderer turns colour values into light.
enum class VgaMonitor : uint8_t {
  ega_colour,      // enhanced colour display: 16 colours at 200 lines, 64 at 350
  ega_monochrome,  // monochrome display: video and intensity
  analogue,        // VGA: the DAC's levels
};

class VgaCore : public IoDevice, public MemoryDevice {
 public:
  static constexpr uint32_t window_first = 0xA0000;
  static constexpr uint32_t window_end = 0xC0000;

  // memory_kb: 256 on a VGA, or what its chipset can hold; 128 or 256 on an EGA (64 is
  // not modelled). A VGA has a chipset unit (the plain VGA when nothing else); an EGA
  // has none.
  VgaCore(VgaGeneration generation, VgaMonitor monitor, unsigned memory_kb,
          const VirtualClock& clock, std::unique_ptr<VgaChipset> chipset = nullptr);

  // Claims the ports and maps the memory window, then lets the chipset claim its own.
  void attach(IoBus& bus, Memory& memory);

  // For the chipset unit: where CPU reads and writes of the window land, as an offset
  // added to the window's. In a super-VGA 256-colour mode (packed addressing) it is a
  // byte offset into linear video memory: bank n of 64K is n * 10000h. In every other
  // mode, the 16-colour super-VGA modes included, it is an offset in plane bytes
  // (emupc/vga/memory.h).
  void set_bank_offsets(uint32_t read, uint32_t write) { memory_.set_bank_offsets(read, write); }

  // The super-VGA mode the BIOS set last, nothing after a standard mode set. Its
  // geometry is what the renderer shows (the CRTC keeps the timing of the standard mode
  // the BIOS based it on: mode 12h for 16 colours, 13h for 256; the chips' extended
  // timing registers are not modelled), and a 256-colour one switches video memory to
  // packed addressing.
  void set_svga_mode(std::optional<SvgaMode> mode) {
    svga_mode_ = mode;
    memory_.set_packed(mode && mode->colours == 256);
  }
  const std::optional<SvgaMode>& svga_mode() const { return svga_mode_; }

  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;
  uint8_t read(uint32_t linear) override;
  void write(uint32_t linear, uint8_t value) override;

  // Side-effect-free views, for the renderer, the BIOS and tests.
  VgaGeneration generation() const { return generation_; }
  bool is_vga() const { return generation_ == VgaGeneration::vga; }
  VgaMonitor monitor() const { return monitor_; }
  unsigned memory_kb() const { return memory_kb_; }
  uint8_t misc_output() const { return misc_; }
  uint16_t crtc_base() const {
    return (misc_ & 0x01) ? vga_port::colour_crtc : vga_port::mono_crtc;
  }
  // The CRTC and input status 1 answer only at the address the I/O select bit picks.
  bool in_selected_crtc_range(uint16_t port) const;
  uint16_t status_port() const { return uint16_t(crtc_base() + vga_port::status1_from_crtc); }
  const VgaSequencer& sequencer() const { return sequencer_; }
  const VgaGraphicsController& graphics() const { return graphics_; }
  const VgaCrtc& crtc() const { return crtc_; }
  const VgaAttributeController& attribute() const { return attribute_; }
  const VgaDac& dac() const { return dac_; }
  const VgaMemory& memory() const { return memory_; }
  const VgaChipset* chipset() const { return chipset_.get(); }
  VgaFrameTiming timing() const;
  Nanoseconds now() const { return clock_.now(); }
  // Input status 1 as a read now would give it, without resetting the flip-flop.
  uint8_t peek_input_status1() const;

  // For the BIOS and chipset units: the register files themselves.
  VgaSequencer& sequencer() { return sequencer_; }
  VgaGraphicsController& graphics() { return graphics_; }
  VgaCrtc& crtc() { return crtc_; }
  VgaAttributeController& attribute() { return attribute_; }
  VgaDac& dac() { return dac_; }
  VgaMemory& memory() { return memory_; }
  VgaChipset* chipset() { return chipset_.get(); }

 private:
  VgaGeneration generation_;
  VgaMonitor monitor_;
  unsigned memory_kb_;
  const VirtualClock& clock_;
  uint8_t misc_ = 0;
  VgaSequencer sequencer_;
  VgaGraphicsController graphics_;
  VgaCrtc crtc_;
  VgaAttributeController attribute_;
  VgaDac dac_;
  VgaMemory memory_;
  std::unique_ptr<VgaChipset> chipset_;
  std::optional<SvgaMode> svga_mode_;
};

}  // namespace emupc
