// The BIOS video calls (INT 10h) and DOS calls (INT 21h) of the viewer, one named
// wrapper each, every one written once. Registers that a call does not name go in as 0;
// results are handed back only where a caller looks at them.
#pragma once

#include <stdint.h>

#include "base/regs.h"

// Every call goes through one register record: call_regs(ax) clears it, sets AX and
// returns it for the other registers the call names; bios_call(vector) makes the call
// and returns the record as the handler left it. A result is read before the next call.
Regs& call_regs(uint16_t ax);
Regs& bios_call(uint8_t vector);

// The BIOS data area, where the video BIOS keeps the state of the screen.
constexpr uint16_t bios_data_segment = 0x0040;
constexpr uint16_t bda_video_mode = 0x0049;  // the mode last set, without bit 7

// ---- INT 10h ----------------------------------------------------------------------

// AH=00h: set a video mode. With bit 7 of `mode` clear the BIOS clears video memory;
// AH=0Fh reports the bit of the last mode set.
constexpr uint8_t bios_mode_keeps_memory = 0x80;
void bios_set_mode(uint8_t mode);

// AH=01h: cursor shape (start line in the high byte, end line in the low byte).
void bios_set_cursor_shape(uint16_t shape);

// AH=03h: cursor shape of the page (CX).
uint16_t bios_cursor_shape(uint8_t page);

// AH=0Ch: pixel (x, y) of page 0 in `colour`.
void bios_write_pixel(uint8_t colour, uint16_t x, uint16_t y);

// AH=06h with AL = 0: the window from (0, 0) to (last_row, last_column) cleared with
// `attribute`.
void bios_clear_window(uint8_t attribute, uint8_t last_row, uint8_t last_column);

// AH=08h: the attribute of the character under the cursor of the page.
uint8_t bios_attribute_at_cursor(uint8_t page);

// AH=0Fh: the video state.
struct VideoState {
  uint8_t mode;  // bit 7: the last mode set kept video memory
  uint8_t columns;
  uint8_t page;
};
VideoState bios_video_state();

// AH=12h with BL = 31h (default palette loading during mode set) or 36h (video
// refresh): AL = 00h turns it on, 01h off.
enum class BiosSwitch : uint8_t { default_palette_loading = 0x31, video_refresh = 0x36 };
void bios_switch(BiosSwitch what, bool on);

// AX=1012h: `count` DAC colours from `first` on, three bytes each, from `table`.
void bios_load_dac_block(uint16_t first, uint16_t count, FarPtr table);

// AX=1130h, BH=00h: the last text row of the mode (DL). DL is preset to 0, which a
// BIOS without the function leaves as it is.
uint8_t bios_text_rows();

// AX=1B00h, BX=0: the VGA functionality and state table (64 bytes) into `buffer`; AL as
// the BIOS left it (1Bh when the function is there).
uint8_t bios_vga_state(FarPtr buffer);

// ---- INT 21h ----------------------------------------------------------------------

// 40h: write `length` bytes of the program's own data to a handle. The result is not
// looked at.
void dos_write(uint8_t handle, const void* data, uint16_t length);

// 25h and 35h: an interrupt vector set or read.
void dos_set_vector(uint8_t vector, FarPtr handler);
FarPtr dos_get_vector(uint8_t vector);

// 4Ah, 48h, 49h: memory blocks. The first two return false when DOS refuses (carry).
bool dos_resize_block(uint16_t segment, uint16_t paragraphs);
bool dos_allocate(uint16_t paragraphs, uint16_t& segment);
void dos_free(uint16_t segment);

// 06h with DL = FFh: a character if one is ready, else 0; returns at once.
uint8_t dos_poll_key();
// 07h: the next character, waiting, without break checking.
uint8_t dos_read_key();
// 0Ch with AL = 08h: the type-ahead buffer emptied, then a key read with break checking.
uint8_t dos_flush_and_read_key();
