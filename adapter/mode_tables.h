// The super-VGA mode tables: for each picture size the BIOS mode number of every
// chipset, by chipset id (FFh: that chipset has no mode of the size). A row is 17
// bytes, width and height little-endian, then thirteen mode numbers for ids 0 to 12.
// The viewer translates a line-coded picture captured on one chipset into the present
// chipset's mode through them; the builder takes a capture's mode number from them.
#pragma once

#include <stdint.h>

#include "adapter/chipset_dispatch.h"
#include "base/payload_format.h"

struct __attribute__((packed)) ModeRow {
  uint16_t width;
  uint16_t height;
  uint8_t mode[format::chipset::last + 1];
};
static_assert(sizeof(ModeRow) == 17);

constexpr uint8_t no_mode = 0xFF;

struct ModeTable {
  const ModeRow* rows;
  uint8_t count;
};

// 256-colour modes, searched in this order.
constexpr ModeRow mode_table_256[] = {
    //                none  ATI   Evx   Tri   V7    -     Par   C&T   ET3   ET4   AhA   AhB   Oak
    {512, 480, {0xFF, 0xFF, 0x15, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7D, 0xFF, 0xFF, 0xFF, 0xFF}},
    {512, 512, {0xFF, 0xFF, 0x15, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7D, 0xFF, 0xFF, 0xFF, 0xFF}},
    {640, 350, {0xFF, 0x61, 0x13, 0x5C, 0x66, 0xFF, 0x5E, 0x78, 0x2D, 0x2D, 0x60, 0x60, 0x53}},
    {640, 400, {0xFF, 0x61, 0x14, 0x5C, 0x66, 0xFF, 0x5E, 0x78, 0x2E, 0x2F, 0x60, 0x60, 0x53}},
    {640, 480, {0xFF, 0x62, 0x30, 0x5D, 0x67, 0xFF, 0x5F, 0x79, 0x2E, 0x2E, 0x61, 0x61, 0x53}},
    {720, 512, {0xFF, 0xFF, 0xFF, 0xFF, 0x68, 0xFF, 0xFF, 0xFF, 0x2F, 0xFF, 0xFF, 0xFF, 0xFF}},
    {720, 540, {0xFF, 0xFF, 0xFF, 0xFF, 0x68, 0xFF, 0xFF, 0xFF, 0x2F, 0xFF, 0xFF, 0xFF, 0xFF}},
    {800, 600, {0xFF, 0x63, 0x31, 0x5E, 0x69, 0xFF, 0xFF, 0x7B, 0x30, 0x30, 0x62, 0x62, 0x54}},
    {1024, 768, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x38, 0x38, 0xFF, 0xFF, 0xFF}},
};

// 16-colour modes, the same layout.
constexpr ModeRow mode_table_16[] = {
    //                none  ATI   Evx   Tri   V7    -     Par   C&T   ET3   ET4   AhA   AhB   Oak
    {800, 600, {0xFF, 0x54, 0x02, 0x5B, 0x62, 0xFF, 0x58, 0x70, 0x29, 0x29, 0x71, 0x71, 0x52}},
    {1024, 768, {0xFF, 0x65, 0x20, 0x5F, 0x65, 0xFF, 0x5D, 0x72, 0x37, 0x37, 0x74, 0x74, 0x56}},
};

constexpr ModeTable table_256 = {mode_table_256, sizeof mode_table_256 / sizeof(ModeRow)};
constexpr ModeTable table_16 = {mode_table_16, sizeof mode_table_16 / sizeof(ModeRow)};

// The present chipset's mode for a picture of this size: the first row of equal width
// and height, else the last row of equal width; no_mode when no row has the width or
// the taken row has no mode for the chipset.
constexpr uint8_t find_mode(const ModeTable& table, uint16_t width, uint16_t height,
                            uint8_t chipset_id) {
  const ModeRow* taken = nullptr;
  for (uint8_t i = 0; i < table.count; ++i) {
    const ModeRow& row = table.rows[i];
    if (row.width != width) continue;
    taken = &row;
    if (row.height == height) break;
  }
  return taken ? taken->mode[chipset_id] : no_mode;
}

// The mode in which the present chipset shows a line-coded picture of this size, or
// no_mode. A picture captured on another chipset takes the present one's mode from the
// table. One captured on this chipset keeps its own mode number, as a capture of a mode
// the table does not list (a standard one, or a size it lacks) must; but where the
// table lists the chipset's mode for the size, a kept number that differs from it is a
// damaged mode byte (a 640x480 capture whose byte says 13h would be drawn through the
// banks in mode 13h), and the picture has no mode.
constexpr uint8_t svga_mode_for(const ModeTable& table, uint16_t width, uint16_t height,
                                uint8_t captured_id, uint8_t present_id, uint8_t mode) {
  const uint8_t listed = find_mode(table, width, height, present_id);
  if (captured_id == present_id && listed != mode) return listed == no_mode ? mode : no_mode;
  return listed;
}

// Bytes of screen memory the chipset's bank routine reaches through the 64K window at
// A000h.
constexpr uint32_t reachable_bytes(uint8_t id) {
  return uint32_t(chipset_dispatch::reachable_banks(id)) << 16;
}

// Whether the chipset's bank routine reaches every byte of a 256-colour picture of this
// size, one byte a pixel. The viewer refuses a picture its chip cannot reach (the banks
// past the last would wrap and draw the picture over itself), and the builder refuses to
// write one by the same test. Without a chipset the BIOS writes the pixels: no banks.
constexpr bool banks_reach(uint8_t id, uint16_t width, uint16_t height) {
  if (id == format::chipset::none) return true;
  return uint32_t(width) * height <= reachable_bytes(id);
}

// The mode in which the present chipset (an id of the tables, 0 to 12) shows a
// line-coded picture, or no_mode: svga_mode_for in the table of its colour count, and for
// 256 colours only where the chipset's bank routine reaches the whole picture. The viewer
// sets the mode this gives, and the builder writes only pictures it gives a mode for on
// their own chipset.
constexpr uint8_t svga_shown_mode(bool colours_256, uint16_t width, uint16_t height,
                                  uint8_t captured_id, uint8_t present_id, uint8_t mode) {
  if (colours_256 && !banks_reach(present_id, width, height)) return no_mode;
  return svga_mode_for(colours_256 ? table_256 : table_16, width, height, captured_id, present_id,
                       mode);
}
