// Ahead: one identification test tells the Ahead A from the Ahead B; the A banks
// through a miscellaneous output bit and a register of its own, the B through graphics
// controller register 0Dh (ahead.cpp).
#pragma once

#include <stdint.h>

uint8_t ahead_identify();

void ahead_a_select_bank(uint8_t b);
// Bank bit 0 and bits 1-3: 16 banks of 64K.
constexpr uint8_t ahead_a_banks = 16;

void ahead_b_select_bank(uint8_t b);
// Four bank bits: 16 banks of 64K.
constexpr uint8_t ahead_b_banks = 16;
