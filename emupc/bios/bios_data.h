// The BIOS data area at 0040:0000: the places the BIOS keeps its state in, by offset.
#pragma once

#include <cstdint>

namespace emupc::bda {

constexpr uint16_t segment = 0x0040;
constexpr uint32_t linear = 0x400;

constexpr uint16_t equipment = 0x10;      // word; bits 4-5: initial video mode
constexpr uint16_t memory_kb = 0x13;      // word
constexpr uint16_t shift_flags = 0x17;    // byte
constexpr uint16_t kbd_head = 0x1A;       // word: offset of the next key in the buffer
constexpr uint16_t kbd_tail = 0x1C;       // word: offset of the next free slot
constexpr uint16_t kbd_buffer = 0x1E;     // 16 words
constexpr uint16_t video_mode = 0x49;     // byte
constexpr uint16_t columns = 0x4A;        // word
constexpr uint16_t page_bytes = 0x4C;     // word
constexpr uint16_t page_start = 0x4E;     // word: offset of the active page
constexpr uint16_t cursor_pos = 0x50;     // 8 words, one per page: row in the high byte
constexpr uint16_t cursor_shape = 0x60;   // word: end line at 60h, start line at 61h
constexpr uint16_t active_page = 0x62;    // byte
constexpr uint16_t crtc_port = 0x63;      // word: 3B4h or 3D4h
constexpr uint16_t mode_control = 0x65;   // byte: CGA 3x8h value
constexpr uint16_t colour_select = 0x66;  // byte: CGA 3x9h value
constexpr uint16_t tick_count = 0x6C;     // dword
constexpr uint16_t kbd_start = 0x80;      // word: buffer start offset
constexpr uint16_t kbd_end = 0x82;        // word: buffer end offset
constexpr uint16_t rows_minus_1 = 0x84;   // byte (EGA/VGA)
constexpr uint16_t char_height = 0x85;    // word (EGA/VGA)
constexpr uint16_t ega_info = 0x87;       // byte (EGA/VGA)
constexpr uint16_t ega_switches = 0x88;   // byte (EGA/VGA)
constexpr uint16_t vga_flags = 0x89;      // byte (VGA)
constexpr uint16_t vga_dcc_index = 0x8A;  // byte (VGA)

// 0040:0087, the EGA information byte.
constexpr uint8_t info_keep_memory = 0x80;   // the last mode set had bit 7: memory kept
constexpr uint8_t info_memory_256k = 0x60;   // bits 5-6: video memory, 11 = 256K
constexpr uint8_t info_inactive = 0x08;      // the EGA/VGA is not the active display
constexpr uint8_t info_mono_display = 0x02;  // a monochrome display is attached

}  // namespace emupc::bda
