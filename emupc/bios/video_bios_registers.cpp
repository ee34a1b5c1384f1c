/*
 * Carries out the video BIOS's register accesses as byte reads and writes on the I/O bus, mostly
 * an index followed by its data. No register value is cached here, so the selected index and the
 * attribute flip-flop live in the adapter and carry over between calls. Attribute and DAC accesses
 * therefore depend on call order.
 */
#include "emupc/bios/video_bios_registers.h"

#include "emupc/bios/bios_data.h"
#include "emupc/io_bus.h"
#include "emupc/memory.h"
#include "emupc/vga/core.h"

namespace emupc {

uint16_t VgaBiosRegisters::crtc_port() const {
  return vga_ ? vga_->crtc_base() : memory_.read16(bda::linear + bda::crtc_port);
}

void VgaBiosRegisters::misc_write(uint8_t value) { bus_.out8(vga_port::misc_write, value); }

void VgaBiosRegisters::seq_write(SeqIndex i, uint8_t value) {
  bus_.out8(vga_port::seq_index, i.value);
  bus_.out8(vga_port::seq_data, value);
}

uint8_t VgaBiosRegisters::seq_read(SeqIndex i) {
  bus_.out8(vga_port::seq_index, i.value);
  return bus_.in8(vga_port::seq_data);
}

// Relies on seq_read leaving index i selected. A bit in both masks ends up set: 0x0F with off 0x03
// and on 0x20 gives 0x2C.
void VgaBiosRegisters::seq_mask(SeqIndex i, uint8_t off, uint8_t on) {
  const uint8_t v = seq_read(i);
  bus_.out8(vga_port::seq_data, uint8_t((v & ~off) | on));
}

void VgaBiosRegisters::crtc_write(CrtcIndex i, uint8_t value) {
  bus_.out8(crtc_port(), i.value);
  bus_.out8(uint16_t(crtc_port() + vga_port::crtc_data_from_crtc), value);
}

void VgaBiosRegisters::gc_write(GcIndex i, uint8_t value) {
  bus_.out8(vga_port::gc_index, i.value);
  bus_.out8(vga_port::gc_data, value);
}

void VgaBiosRegisters::status1_read() {
  bus_.in8(uint16_t(crtc_port() + vga_port::status1_from_crtc));
}

void VgaBiosRegisters::attr_write(AttrIndex i, uint8_t value) {
  status1_read();
  bus_.out8(vga_port::attribute, i.value);
  bus_.out8(vga_port::attribute, value);
}

// Reading the data port does not toggle the flip-flop, so without the reset in attr_display_on its
// 0x20 would be stored in register i.
uint8_t VgaBiosRegisters::attr_read(AttrIndex i) {
  status1_read();
  bus_.out8(vga_port::attribute, i.value);
  const uint8_t v = bus_.in8(vga_port::attribute_read);
  attr_display_on();
  return v;
}

// No data byte follows, so the flip-flop is left expecting one; the next access must reset it
// first.
void VgaBiosRegisters::attr_display_on() {
  status1_read();
  bus_.out8(vga_port::attribute, 0x20);
}

void VgaBiosRegisters::dac_mask_write(uint8_t value) { bus_.out8(vga_port::dac_mask, value); }
uint8_t VgaBiosRegisters::dac_mask_read() { return bus_.in8(vga_port::dac_mask); }
void VgaBiosRegisters::dac_start_write(uint8_t index) {
  bus_.out8(vga_port::dac_write_index, index);
}
void VgaBiosRegisters::dac_start_read(uint8_t index) { bus_.out8(vga_port::dac_read_index, index); }
void VgaBiosRegisters::dac_data_write(uint8_t value) { bus_.out8(vga_port::dac_data, value); }
uint8_t VgaBiosRegisters::dac_data_read() { return bus_.in8(vga_port::dac_data); }

// The DAC advances its index after the third gun, so successive calls fill successive colours.
void VgaBiosRegisters::dac_colour_write(DacColour c) {
  dac_data_write(c.r);
  dac_data_write(c.g);
  dac_data_write(c.b);
}

}  // namespace emupc
