// The viewer's one state record, grouped by the module that owns each part. In the stub
// it lies at offset 3 of the code segment, right behind the entry jump; every picture
// executable holds its page count there (the builder fills in image_pages only), and the
// start-up code gives the other fields the values of initial_state. The record is packed
// so that the stub and the host see the same byte layout; the start-up assembly and the
// emulated PC find fields by their offsets.
//
// This is the bottom of the viewer core: it includes only the payload's vocabulary and
// the register record of the platform seam.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "base/payload_format.h"
#include "base/regs.h"

// A linear byte position in the program's load image.
using ImageOffset = uint32_t;

// Segment of the screen window of the EGA and VGA graphics modes, and the value of a
// plane destination that means the screen.
constexpr uint16_t screen_segment = 0xA000;

// The current_bank of a run in which no bank was selected yet: no bank has this number.
constexpr uint16_t no_bank = 0xFFFF;

// The load image begins behind the program segment prefix, 10h paragraphs.
constexpr uint16_t image_segment_of(uint16_t psp_segment) { return uint16_t(psp_segment + 0x10); }

// Where the VGA functionality query's 64-byte table goes: the last 64 bytes of the
// 128-byte banner area at the start of the load image. They are the first stack, which
// the program leaves when its start-up code moves to the run area, and then scratch
// memory of its own that no file byte needs (the banner's text is never read).
constexpr FarPtr vga_state_buffer(uint16_t psp_segment) {
  return FarPtr{128 - 64, image_segment_of(psp_segment)};
}

struct __attribute__((packed)) ViewerState {
  // Program driver.
  struct __attribute__((packed)) Driver {
    uint16_t image_pages;   // page count of the file, the same as in its MZ header
    uint16_t psp_segment;   // program segment prefix, saved first thing at entry
    uint16_t work_segment;  // work buffer of a line-coded picture, 0 = none
    uint8_t exit_code;
  } driver;

  // Command line.
  struct __attribute__((packed)) CommandLine {
    uint16_t timer_ticks;  // time limit in ticks, 1 = none
    uint16_t digit_weight;
    uint8_t timer_digits[4];
    uint16_t key_list_ptr;  // offset in the PSP behind the first "/K", 0 = none
  } command_line;

  // Wait for the operator.
  struct __attribute__((packed)) Wait {
    uint16_t tick_count;           // timer interrupts since the wait began
    FarPtr old_timer_vector;       // what the timer hook chains to, and the end puts back
    uint8_t pressed_key;           // the key matched against the list
    uint8_t extended_key_map[23];  // list character per scan code 3Bh..51h, 0 = not accepted
  } wait;

  // Resident capture program: destination of each bit plane, A000h = the screen.
  struct __attribute__((packed)) Resident {
    uint16_t plane_segments[4];
  } resident;

  // Payload: the working copy of the header and register block, and where the DAC
  // table and the streams lie.
  struct __attribute__((packed)) Payload {
    uint8_t picture_header[format::header_bytes];
    uint8_t header_mode_raw;
    uint8_t register_block[format::register_block_bytes];
    ImageOffset dac_table_ptr;
    ImageOffset stream_ptr;
  } payload;

  // Plane decoding: where the stream being decoded goes, and the 64K segment of the
  // load image through which it is being read.
  struct __attribute__((packed)) PlaneDecoding {
    uint16_t target_segment;
    uint16_t source_segment;
  } planes;

  // Adapter and super-VGA chipset.
  struct __attribute__((packed)) Adapter {
    uint8_t screen_rows;
    uint16_t crtc_port;
    uint16_t status_port;
    uint8_t is_vga;
    uint8_t saved_mode;
    uint8_t saved_attribute;
    uint16_t saved_cursor_shape;
    uint8_t chipset_id;
    uint16_t current_bank;
  } adapter;

  // Display and palette.
  struct __attribute__((packed)) Display {
    uint16_t colours_in_mode;  // FFFFh = no report
    uint8_t palette_save_disabled;
    // The retrace wait under way: the BIOS's tick count as it last read it, and how many
    // ticks it polled through; 2: it gave up, and so do all later waits.
    uint8_t retrace_tick;
    uint8_t vain_retrace_ticks;
  } display;

  // Line placement of a 16-colour line-coded picture: where its next scan line goes.
  // The segment moves on by 1000h before a byte is written at offset 0, so that the
  // first line lands at A000h:0000h.
  struct __attribute__((packed)) LinePlacement {
    uint16_t line_write_offset;
    uint16_t line_write_segment;
  } lines;
};

constexpr ViewerState initial_state = {
    .driver = {.image_pages = 0, .psp_segment = 0, .work_segment = 0, .exit_code = 0},
    .command_line = {.timer_ticks = 1,
                     .digit_weight = 1,
                     .timer_digits = {'T', 'I', 'C', 'K'},
                     .key_list_ptr = 0},
    .wait = {.tick_count = 0,
             .old_timer_vector = {0, 0},
             .pressed_key = 0,
             // F1..F10, two unused codes, Home, Up, Page Up, -, Left, 5, Right, +, End,
             // Down, Page Down.
             .extended_key_map = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 0,  0,
                                  'H', 'U', 'P', 0,   'L', 0,   'R', 0,   'E', 'D', 'N'}},
    .resident = {.plane_segments = {screen_segment, screen_segment, screen_segment,
                                    screen_segment}},
    .payload = {.picture_header = {},
                .header_mode_raw = 0,
                .register_block = {},
                .dac_table_ptr = 0,
                .stream_ptr = 0},
    .planes = {.target_segment = screen_segment, .source_segment = 0},
    .adapter = {.screen_rows = 0,
                .crtc_port = 0,
                .status_port = 0,
                .is_vga = 0,
                .saved_mode = 0,
                .saved_attribute = 0,
                .saved_cursor_shape = 0,
                .chipset_id = 0,
                .current_bank = no_bank},
    .display = {.colours_in_mode = 0xFFFF,
                .palette_save_disabled = 0,
                .retrace_tick = 0,
                .vain_retrace_ticks = 0},
    .lines = {.line_write_offset = 0, .line_write_segment = 0x9000},
};

static_assert(offsetof(ViewerState, driver.image_pages) == 0);

// The program's one state record, at its fixed place in the stub's data area. Each
// target's platform layer provides it.
ViewerState& state();
