/*
 * Routes the CPU's port and memory accesses to the adapter's register files, DAC and video memory.
 * Port accesses pass through in() and out(), window accesses through read() and write(). The byte
 * misc_ steers both paths: bit 0 picks the CRTC's port range and bit 1 opens the memory window,
 * whose position comes from the graphics controller at each access. The constructor refuses
 * impossible configurations, and attach() then claims the ports and the window.
 */
#include "emupc/vga/core.h"

#include <stdexcept>
#include <string>

namespace emupc {

namespace {

// A quarter of the video memory, once the card is known to hold that much.
uint32_t checked_plane_bytes(VgaGeneration generation, unsigned memory_kb,
                             const VgaChipset* chipset) {
  if (generation == VgaGeneration::ega) {
    if (chipset) throw std::invalid_argument("an EGA has no chipset unit");
    if (memory_kb != 128 && memory_kb != 256)
      throw std::invalid_argument("video memory: 128K or 256K on an EGA");
  } else if (chipset ? !chipset->holds_memory(memory_kb) : memory_kb != 256) {
    throw std::invalid_argument(std::string("video memory: a ") +
                                (chipset ? chipset->name() : "VGA") + " does not hold " +
                                std::to_string(memory_kb) + "K");
  }
  // Kilobytes times 1024, over four planes: 256K gives 65536 bytes a plane, 128K gives 32768.
  // VgaMemory still throws unless the result is a power of two up to 512K.
  return memory_kb * 256;
}

}  // namespace

// Members initialise in their declared order, so memory_ must stay after sequencer_ and graphics_,
// which it is given, and before chipset_, whose initialiser empties the pointer that the size
// check reads.
VgaCore::VgaCore(VgaGeneration generation, VgaMonitor monitor, unsigned memory_kb,
                 const VirtualClock& clock, std::unique_ptr<VgaChipset> chipset)
    : generation_(generation),
      monitor_(monitor),
      memory_kb_(memory_kb),
      clock_(clock),
      sequencer_(generation),
      graphics_(generation),
      crtc_(generation),
      attribute_(generation),
      memory_(checked_plane_bytes(generation, memory_kb, chipset.get()), sequencer_, graphics_),
      chipset_(std::move(chipset)) {
  const bool vga = generation == VgaGeneration::vga;
  // One comparison catches both mismatches: a VGA with a digital display and an EGA with the
  // analogue one.
  if (vga != (monitor == VgaMonitor::analogue))
    throw std::invalid_argument("a VGA drives an analogue display, an EGA a digital one");
}

void VgaCore::attach(IoBus& bus, Memory& memory) {
  bus.attach(0x3C0, 0x3C5, *this, "EGA/VGA");
  if (is_vga()) bus.attach(0x3C6, 0x3C9, *this, "VGA DAC");
  bus.attach(0x3CA, 0x3CA, *this, "EGA/VGA");
  bus.attach(0x3CC, 0x3CC, *this, "EGA/VGA");
  bus.attach(0x3CE, 0x3CF, *this, "EGA/VGA");
  // Both CRTC ranges are claimed whatever misc_ holds, because software can flip the address
  // select at any time; in() and out() filter each access.
  bus.attach(0x3B4, 0x3B5, *this, "EGA/VGA CRTC");
  bus.attach(0x3BA, 0x3BA, *this, "EGA/VGA");
  bus.attach(0x3D4, 0x3D5, *this, "EGA/VGA CRTC");
  bus.attach(0x3DA, 0x3DA, *this, "EGA/VGA");
  memory.set_area(window_first, window_end, Memory::Area::absent);
  // The whole 128K is mapped once, though the memory map register may decode only 32K of it;
  // read() and write() turn away the rest.
  memory.map(window_first, window_end, *this);
  if (chipset_) chipset_->attach(VgaChipset::Host{*this, bus, memory});
}

// Worked out from the registers on each call, so a register write has no cached timing to
// invalidate.
VgaFrameTiming VgaCore::timing() const {
  return vga_frame_timing(generation_, misc_, sequencer_, crtc_);
}

uint8_t VgaCore::peek_input_status1() const { return timing().input_status1(clock_.now()); }

// Compares all but the low four bits: a base of 3D4h accepts 3DAh and refuses 3BAh.
bool VgaCore::in_selected_crtc_range(uint16_t port) const {
  return (port & 0xFFF0) == (crtc_base() & 0xFFF0);
}

uint8_t VgaCore::in(uint16_t port) {
  // The CRTC and input status 1 answer only at the address the I/O select bit picks.
  if ((port & 0xFFF0) == 0x3B0 || (port & 0xFFF0) == 0x3D0) {
    // A read in the unselected range ends here, so it does not reset the flip-flop either. With
    // misc_ at its initial 0, that goes for 3DAh.
    if (!in_selected_crtc_range(port)) return floating_bus;
    switch (port & 0x0F) {
      case 0x4:
        return crtc_.read_index();
      case 0x5:
        return crtc_.read_data();
      case 0xA:
        attribute_.reset_flip_flop();
        return peek_input_status1();
      default:
        return floating_bus;
    }
  }
  switch (port) {
    case vga_port::attribute:
      return attribute_.read_index();
    case vga_port::attribute_read:
      return attribute_.read_data();
    case vga_port::status0:
      return is_vga() ? 0x70 : 0x1F;  // what DOSBox answers
    case vga_port::seq_index:
      return sequencer_.read_index();
    case vga_port::seq_data:
      return sequencer_.read_data();
    // The DAC cases need no generation test, since attach() leaves these ports unclaimed on an
    // EGA.
    case vga_port::dac_mask:
      return dac_.read_pixel_mask();
    case vga_port::dac_read_index:
      return dac_.read_state();
    case vga_port::dac_write_index:
      return dac_.read_address();
    case vga_port::dac_data:
      return dac_.read_data();
    case vga_port::feature_read:
      return is_vga() ? 0x00 : floating_bus;  // feature control as written: 0
    case vga_port::misc_read:
      return is_vga() ? misc_ : floating_bus;
    case vga_port::gc_index:
      return graphics_.read_index();
    case vga_port::gc_data:
      return graphics_.read_data();
    default:
      return floating_bus;
  }
}

void VgaCore::out(uint16_t port, uint8_t value) {
  if ((port & 0xFFF0) == 0x3B0 || (port & 0xFFF0) == 0x3D0) {
    if ((port & 0xFFF0) != (crtc_base() & 0xFFF0)) return;
    if ((port & 0x0F) == 0x4) crtc_.write_index(value);
    if ((port & 0x0F) == 0x5) crtc_.write_data(value);
    return;  // 3xAh: feature control, whose outputs go nowhere
  }
  switch (port) {
    case vga_port::attribute:
      return attribute_.write(value);
    case vga_port::misc_write:
      // Stored before the chipset is told, so that misc_output() and crtc_base() already give the
      // new value if it asks.
      misc_ = value;
      if (chipset_) chipset_->misc_output_written(value);
      return;
    case vga_port::seq_index:
      return sequencer_.write_index(value);
    case vga_port::seq_data:
      return sequencer_.write_data(value);
    case vga_port::dac_mask:
      return dac_.write_pixel_mask(value);
    case vga_port::dac_read_index:
      return dac_.write_read_index(value);
    case vga_port::dac_write_index:
      return dac_.write_write_index(value);
    case vga_port::dac_data:
      return dac_.write_data(value);
    case vga_port::gc_index:
      return graphics_.write_index(value);
    case vga_port::gc_data:
      return graphics_.write_data(value);
    default:
      return;  // 3C1h; the EGA's graphics position registers at 3CAh and 3CCh
  }
}

uint8_t VgaCore::read(uint32_t linear) {
  // A refused read returns before cpu_read(), which would reload the four latches.
  if (!(misc_ & 0x02) || linear < graphics_.window_first() || linear >= graphics_.window_end())
    return floating_bus;
  // Video memory counts from the start of the decoded window: with memory map 3, B8010h becomes
  // offset 10h. Bank offsets are added further down.
  return memory_.cpu_read(linear - graphics_.window_first());
}

void VgaCore::write(uint32_t linear, uint8_t value) {
  if (!(misc_ & 0x02) || linear < graphics_.window_first() || linear >= graphics_.window_end())
    return;
  memory_.cpu_write(linear - graphics_.window_first(), value);
}

}  // namespace emupc
