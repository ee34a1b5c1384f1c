/*
 * Takes colours through a byte-wide port, three bytes to a colour, with component_ counting the
 * bytes for reads and writes alike. Writing either index restarts that count.
 */
#include "emupc/vga/dac.h"

namespace emupc {

namespace {
uint8_t& gun(DacColour& c, unsigned component) {
  return component == 0 ? c.r : component == 1 ? c.g : c.b;
}
}  // namespace

void VgaDac::write_read_index(uint8_t v) {
  reading_ = true;
  component_ = 0;
  read_index_ = v;
  write_index_ = uint8_t(v + 1);
}

void VgaDac::write_write_index(uint8_t v) {
  reading_ = false;
  component_ = 0;
  write_index_ = v;
}

void VgaDac::write_data(uint8_t v) {
  gun(pending_, component_) = v & 0x3F;
  if (++component_ < 3) return;
  component_ = 0;
  // The colour changes only here, on the third byte; an unfinished triple never reaches the table.
  // The index wraps from 255 to 0.
  colours_[write_index_] = pending_;
  write_index_ = uint8_t(write_index_ + 1);
}

uint8_t VgaDac::read_data() {
  DacColour c = colours_[read_index_];
  const uint8_t v = gun(c, component_);
  if (++component_ < 3) return v;
  component_ = 0;
  read_index_ = uint8_t(read_index_ + 1);
  return v;
}

void VgaDac::set_colour(unsigned i, DacColour c) {
  colours_[i & 0xFF] = DacColour{uint8_t(c.r & 0x3F), uint8_t(c.g & 0x3F), uint8_t(c.b & 0x3F)};
}

}  // namespace emupc
