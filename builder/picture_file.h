// Making picture executables: the viewer stub, as built for DOS, with a payload behind it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "payload/layout.h"

namespace builder {

// The stub's code segment (entry jump, state record, code, stack, end marker), exactly
// layout::stub_code_bytes long, with image_pages still 0.
std::span<const uint8_t> viewer_stub();

// A whole picture executable: MZ header, banner, the stub with its page count filled
// in, and the payload (picture header, optional DAC table and register block, streams).
// Throws std::length_error when the file would be too long for a 16-bit page count.
std::vector<uint8_t> wrap_payload(std::span<const uint8_t> payload);

// The page count of a file of this length, as the MZ header and image_pages hold it:
// length / 512 rounded down, plus 1. A file that ends on a page boundary thus declares
// an image 511 bytes longer than itself, and the bytes-in-last-page field always says
// 511. The longest file whose count still fits 16 bits is one byte short of FFFFh pages.
constexpr uint32_t max_file_length = 0xFFFFu * 512 - 1;
uint16_t page_count_for(uint64_t file_length);

// The fixed values of the MZ header apart from the page count.
namespace mz {
constexpr uint16_t signature = 0x5A4D;  // "MZ"
constexpr uint16_t last_page_bytes = 0x01FF;
constexpr uint16_t relocation_count = 0;
constexpr uint16_t header_paragraphs = layout::exe_header_bytes / 16;
constexpr uint16_t min_extra = 0;
constexpr uint16_t max_extra = 0xFFFF;  // all free memory
constexpr uint16_t initial_ss = 0;      // the stack is the banner
constexpr uint16_t initial_sp = layout::banner_bytes;
constexpr uint16_t checksum = 0;
constexpr uint16_t initial_ip = 0;
constexpr uint16_t initial_cs = layout::code_image_paragraph;
constexpr uint16_t relocation_table_offset = 0x001E;
constexpr uint16_t overlay_number = 0;
constexpr uint16_t reserved_word = 0x0001;
constexpr uint32_t zero_tail_offset = 30;
constexpr uint32_t zero_tail_bytes = 18;
}  // namespace mz

std::array<uint8_t, layout::exe_header_bytes> exe_header(uint64_t file_length);

// The banner and first stack: a carriage return, two notice lines each ended by CR LF,
// the text end-of-file mark 1Ah, the stub's version tag, zero fill. Typed as text, the
// file shows the notice and stops at the mark.
constexpr std::string_view notice_line_1 = "This file is a self-displaying picture for DOS.";
constexpr std::string_view notice_line_2 = "Run it from the DOS prompt to view it.";
constexpr std::string_view version_tag = "V0602";
constexpr uint8_t text_eof_mark = 0x1A;
std::array<uint8_t, layout::banner_bytes> banner();

// File offset of image_pages: offset 3 of the stub's code segment.
constexpr uint32_t image_pages_file_offset =
    layout::exe_header_bytes + layout::code_image_offset + layout::state_offset;
static_assert(image_pages_file_offset == 0xB3);

// The 12-byte stub end marker: the two signature letters, high byte first, then the
// fixed tail.
std::array<uint8_t, layout::end_marker_bytes> end_marker();

}  // namespace builder
