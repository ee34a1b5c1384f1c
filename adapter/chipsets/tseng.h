// Tseng Labs: one identification test tells the ET3000 from the ET4000; each banks
// through the segment select port 3CDh in its own layout (tseng.cpp).
#pragma once

#include <stdint.h>

uint8_t tseng_identify();

void et3000_select_bank(uint8_t b);
// Bank bits 0-2: 8 banks of 64K.
constexpr uint8_t et3000_banks = 8;

void et4000_select_bank(uint8_t b);
// Bank bits 0-3: 16 banks of 64K.
constexpr uint8_t et4000_banks = 16;
