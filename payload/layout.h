// File and image layout of a picture executable, for the stub, the emulated PC and the
// host tools alike.
#pragma once

#include <stdint.h>

#include "payload/layout_defs.h"

namespace layout {

constexpr uint32_t exe_header_bytes = EXE_HEADER_BYTES;
constexpr uint32_t banner_bytes = BANNER_BYTES;
constexpr uint32_t stub_code_bytes = STUB_CODE_BYTES;
constexpr uint32_t end_marker_bytes = END_MARKER_BYTES;
constexpr uint32_t state_offset = STATE_OFFSET;
constexpr uint32_t check_word_offset = CHECK_WORD_OFFSET;
constexpr uint32_t stub_check_end = STUB_CHECK_END;

// The run area behind the load image's pages (layout_defs.h): the memory block that the
// program keeps holds the prefix, the image's pages and these paragraphs.
constexpr uint16_t run_gap_paragraphs = RUN_GAP_PARAGRAPHS;
constexpr uint16_t run_area_paragraphs = RUN_AREA_PARAGRAPHS;
constexpr uint16_t run_paragraphs = run_gap_paragraphs + run_area_paragraphs;
// The least page count the start-up code accepts (layout_defs.h).
constexpr uint16_t least_image_pages = LEAST_IMAGE_PAGES;

// The load image is the file less its executable header; the stub's code segment is
// paragraph 8 of the image.
constexpr uint32_t code_image_offset = banner_bytes;
constexpr uint16_t code_image_paragraph = code_image_offset / 16;
constexpr uint32_t payload_code_offset = stub_code_bytes;
constexpr uint32_t payload_image_offset = code_image_offset + payload_code_offset;
constexpr uint32_t payload_file_offset = exe_header_bytes + payload_image_offset;

// The layout of the reference stub, whose files the host tools read as well.
constexpr uint32_t reference_stub_bytes = 4417;
constexpr uint32_t reference_payload_file_offset =
    exe_header_bytes + banner_bytes + reference_stub_bytes + end_marker_bytes;
static_assert(reference_payload_file_offset == 0x11FD);

constexpr uint8_t signature_high = SIGNATURE_HIGH;
constexpr uint8_t signature_low = SIGNATURE_LOW;
constexpr uint16_t request_word = uint16_t(signature_high << 8 | signature_low);
constexpr uint16_t reply_word = uint16_t(signature_low << 8 | signature_high);
static_assert(signature_high != signature_low);

// The ten bytes behind the signature letters in the stub end marker.
constexpr uint8_t end_marker_tail[end_marker_bytes - 2] = {'P', 'A', 'Y',  'L', 'O',
                                                           'A', 'D', 0x1A, 0,   0};

}  // namespace layout
