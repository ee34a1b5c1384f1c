// Everex: told by its BIOS, which also sets its extended modes; banks through a
// sequencer bit and a miscellaneous output bit (everex.cpp).
#pragma once

#include <stdint.h>

// Also finds the Trident chips on Everex boards, which it reports as Trident.
uint8_t everex_identify();

void everex_select_bank(uint8_t b);
// Bank bits 0 and 1 only: 4 banks of 64K.
constexpr uint8_t everex_banks = 4;

// The extended modes through the Everex BIOS's own call.
void everex_set_mode(uint8_t mode);
