// The I/O ports of the EGA and VGA, by name (emupc/vga/core.h says what each does).
#pragma once

#include <cstdint>

namespace emupc::vga_port {

constexpr uint16_t attribute = 0x3C0;       // index and data writes, index reads (VGA)
constexpr uint16_t attribute_read = 0x3C1;  // data reads (VGA)
constexpr uint16_t misc_write = 0x3C2;      // reads: input status 0
constexpr uint16_t status0 = 0x3C2;
constexpr uint16_t seq_index = 0x3C4;
constexpr uint16_t seq_data = 0x3C5;
constexpr uint16_t dac_mask = 0x3C6;
constexpr uint16_t dac_read_index = 0x3C7;  // reads: the DAC state
constexpr uint16_t dac_write_index = 0x3C8;
constexpr uint16_t dac_data = 0x3C9;
constexpr uint16_t feature_read = 0x3CA;
constexpr uint16_t misc_read = 0x3CC;
constexpr uint16_t gc_index = 0x3CE;
constexpr uint16_t gc_data = 0x3CF;
constexpr uint16_t mono_crtc = 0x3B4;    // CRTC index; data one above
constexpr uint16_t colour_crtc = 0x3D4;  // the same at the colour address
// Above a CRTC index port: its data port and input status 1 (feature control writes).
constexpr uint16_t crtc_data_from_crtc = 1;
constexpr uint16_t status1_from_crtc = 6;

}  // namespace emupc::vga_port
