// Test fixture makers: small files and payloads made from scratch for the tests and the
// demo. Nothing here copies or imitates the contents of any existing file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "builder/payload.h"

namespace builder::fixture {

// A file in the reference layout: the builder's MZ header and banner, then a stand-in
// for the reference stub (layout::reference_stub_bytes of filler, the page count at its
// offset 3), the end marker, and the payload at layout::reference_payload_file_offset.
std::vector<uint8_t> reference_layout_file(std::span<const uint8_t> payload);

// A planar 16-colour picture of `plane_bytes` bytes per plane, each plane a different
// simple pattern coded as a plane stream, with the stream sizes filled in. With
// `extras` a DAC table and a register block (chain 4 clear) are there and bit 7 is set.
PayloadParts planar_parts(uint8_t mode, uint16_t plane_bytes, bool extras);

}  // namespace builder::fixture
