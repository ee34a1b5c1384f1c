/*
 * Turns each video BIOS or DOS service into a plain function call. A wrapper clears the shared
 * record and sets AX through call_regs, adds the other registers the service takes, and issues the
 * interrupt through video_call or dos_call, which leave the handler's registers in that same
 * record. Results go back to the caller by value, since the next wrapper wipes them. With a single
 * record, no wrapper may be entered, as from an interrupt handler, while another is between
 * filling it and reading it.
 */
#include "platform/bios_calls.h"

#include "platform/platform.h"

namespace {

constexpr uint8_t video_bios = 0x10;
constexpr uint8_t dos = 0x21;

// The one register record of every call: cleared and filled for a call, then read
// before the next one.
Regs record;

}  // namespace

Regs& call_regs(uint16_t ax) {
  record = Regs{};
  record.ax = ax;
  return record;
}

Regs& bios_call(uint8_t vector) {
  int_call(vector, record);
  return record;
}

namespace {

// One routine for each of the two interrupts, rather than the vector at every call.
__attribute__((noinline)) Regs& video_call() { return bios_call(video_bios); }
__attribute__((noinline)) Regs& dos_call() { return bios_call(dos); }

}  // namespace

void bios_set_mode(uint8_t mode) {
  call_regs(0x0000).al = mode;
  video_call();
}

void bios_set_cursor_shape(uint16_t shape) {
  call_regs(0x0100).cx = shape;
  video_call();
}

uint16_t bios_cursor_shape(uint8_t page) {
  call_regs(0x0300).bh = page;
  return video_call().cx;
}

void bios_write_pixel(uint8_t colour, uint16_t x, uint16_t y) {
  Regs& r = call_regs(0x0C00);  // BH = 0: page 0
  r.al = colour;
  r.cx = x;
  r.dx = y;
  video_call();
}

// Both corners are inclusive: last_row 24 and last_column 79 clear 25 rows of 80 columns.
void bios_clear_window(uint8_t attribute, uint8_t last_row, uint8_t last_column) {
  // AL = 0 lines: the whole window is cleared; CX = 0: from row 0, column 0.
  Regs& r = call_regs(0x0600);
  r.bh = attribute;
  r.dh = last_row;
  r.dl = last_column;
  video_call();
}

uint8_t bios_attribute_at_cursor(uint8_t page) {
  call_regs(0x0800).bh = page;
  return video_call().ah;
}

VideoState bios_video_state() {
  call_regs(0x0F00);
  const Regs& r = video_call();
  return VideoState{r.al, r.ah, r.bh};
}

void bios_switch(BiosSwitch what, bool on) {
  Regs& r = call_regs(on ? 0x1200 : 0x1201);
  r.bl = uint8_t(what);
  video_call();
}

void bios_load_dac_block(uint16_t first, uint16_t count, FarPtr table) {
  Regs& r = call_regs(0x1012);
  r.bx = first;
  r.cx = count;
  r.es = table.seg;
  r.dx = table.off;
  video_call();
}

uint8_t bios_text_rows() {
  call_regs(0x1130);  // BH = 0, and DL = 0 for a BIOS that leaves it
  return video_call().dl;
}

uint8_t bios_vga_state(FarPtr buffer) {
  Regs& r = call_regs(0x1B00);  // BX = 0
  r.es = buffer.seg;
  r.di = buffer.off;
  return video_call().al;
}

void dos_write(uint8_t handle, const void* data, uint16_t length) {
  const FarPtr text = data_address(data, length);
  Regs& r = call_regs(0x4000);
  r.bx = handle;
  r.cx = length;
  r.ds = text.seg;
  r.dx = text.off;
  dos_call();
}

// The vector number travels in AL, the low byte of AX: vector 1Bh gives AX = 251Bh.
void dos_set_vector(uint8_t vector, FarPtr handler) {
  Regs& r = call_regs(uint16_t(0x2500 | vector));
  r.ds = handler.seg;
  r.dx = handler.off;
  dos_call();
}

FarPtr dos_get_vector(uint8_t vector) {
  call_regs(uint16_t(0x3500 | vector));
  const Regs& r = dos_call();
  return FarPtr{r.bx, r.es};
}

bool dos_resize_block(uint16_t segment, uint16_t paragraphs) {
  Regs& r = call_regs(0x4A00);
  r.es = segment;
  r.bx = paragraphs;
  return !dos_call().carry();
}

// `segment` is overwritten on failure too, then with the DOS error code from AX, so it counts as a
// segment only after a true result.
bool dos_allocate(uint16_t paragraphs, uint16_t& segment) {
  call_regs(0x4800).bx = paragraphs;
  const Regs& r = dos_call();
  segment = r.ax;
  return !r.carry();
}

void dos_free(uint16_t segment) {
  call_regs(0x4900).es = segment;
  dos_call();
}

// An extended key arrives as two characters, 0 and then its scan code, so a single 0 can also be
// the first half of such a key.
uint8_t dos_poll_key() {
  call_regs(0x0600).dl = 0xFF;
  return dos_call().al;
}

uint8_t dos_read_key() {
  call_regs(0x0700);
  return dos_call().al;
}

uint8_t dos_flush_and_read_key() {
  call_regs(0x0C08);
  return dos_call().al;
}
