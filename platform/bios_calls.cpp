#include "platform/bios_calls.h"

#include "platform/platform.h"

namespace {

constexpr uint8_t video_bios = 0x10;
constexpr uint8_t dos = 0x21;

}  // namespace

void bios_set_mode(uint8_t mode) {
  Regs r{};
  r.ah = 0x00;
  r.al = mode;
  int_call(video_bios, r);
}

void bios_set_cursor_shape(uint16_t shape) {
  Regs r{};
  r.ah = 0x01;
  r.cx = shape;
  int_call(video_bios, r);
}

uint16_t bios_cursor_shape(uint8_t page) {
  Regs r{};
  r.ah = 0x03;
  r.bh = page;
  int_call(video_bios, r);
  return r.cx;
}

void bios_write_pixel(uint8_t colour, uint16_t x, uint16_t y) {
  Regs r{};
  r.ah = 0x0C;
  r.al = colour;
  r.bh = 0;
  r.cx = x;
  r.dx = y;
  int_call(video_bios, r);
}

void bios_clear_window(uint8_t attribute, uint8_t last_row, uint8_t last_column) {
  Regs r{};
  r.ah = 0x06;
  r.al = 0x00;  // 0 lines: the whole window is cleared
  r.bh = attribute;
  r.cx = 0x0000;
  r.dh = last_row;
  r.dl = last_column;
  int_call(video_bios, r);
}

uint8_t bios_attribute_at_cursor(uint8_t page) {
  Regs r{};
  r.ah = 0x08;
  r.bh = page;
  int_call(video_bios, r);
  return r.ah;
}

VideoState bios_video_state() {
  Regs r{};
  r.ah = 0x0F;
  int_call(video_bios, r);
  return VideoState{r.al, r.ah, r.bh};
}

void bios_switch(BiosSwitch what, bool on) {
  Regs r{};
  r.ah = 0x12;
  r.al = on ? 0x00 : 0x01;
  r.bl = uint8_t(what);
  int_call(video_bios, r);
}

void bios_load_dac_block(uint16_t first, uint16_t count, FarPtr table) {
  Regs r{};
  r.ax = 0x1012;
  r.bx = first;
  r.cx = count;
  r.es = table.seg;
  r.dx = table.off;
  int_call(video_bios, r);
}

uint8_t bios_text_rows() {
  Regs r{};
  r.ax = 0x1130;
  r.bh = 0x00;
  r.dl = 0;
  int_call(video_bios, r);
  return r.dl;
}

uint8_t bios_vga_state(FarPtr buffer) {
  Regs r{};
  r.ax = 0x1B00;
  r.bx = 0;
  r.es = buffer.seg;
  r.di = buffer.off;
  int_call(video_bios, r);
  return r.al;
}

void dos_write(uint8_t handle, const void* data, uint16_t length) {
  const FarPtr text = data_address(data);
  Regs r{};
  r.ah = 0x40;
  r.bx = handle;
  r.cx = length;
  r.ds = text.seg;
  r.dx = text.off;
  int_call(dos, r);
}

void dos_set_vector(uint8_t vector, FarPtr handler) {
  Regs r{};
  r.ah = 0x25;
  r.al = vector;
  r.ds = handler.seg;
  r.dx = handler.off;
  int_call(dos, r);
}

FarPtr dos_get_vector(uint8_t vector) {
  Regs r{};
  r.ah = 0x35;
  r.al = vector;
  int_call(dos, r);
  return FarPtr{r.bx, r.es};
}

bool dos_resize_block(uint16_t segment, uint16_t paragraphs) {
  Regs r{};
  r.ah = 0x4A;
  r.es = segment;
  r.bx = paragraphs;
  int_call(dos, r);
  return !r.carry();
}

bool dos_allocate(uint16_t paragraphs, uint16_t& segment) {
  Regs r{};
  r.ah = 0x48;
  r.bx = paragraphs;
  int_call(dos, r);
  segment = r.ax;
  return !r.carry();
}

void dos_free(uint16_t segment) {
  Regs r{};
  r.ah = 0x49;
  r.es = segment;
  int_call(dos, r);
}

uint8_t dos_poll_key() {
  Regs r{};
  r.ah = 0x06;
  r.dl = 0xFF;
  int_call(dos, r);
  return r.al;
}

uint8_t dos_read_key() {
  Regs r{};
  r.ah = 0x07;
  int_call(dos, r);
  return r.al;
}

uint8_t dos_flush_and_read_key() {
  Regs r{};
  r.ah = 0x0C;
  r.al = 0x08;
  int_call(dos, r);
  return r.al;
}
