// Trident: told by its chip version; banks through sequencer register 0Eh (trident.cpp).
#pragma once

#include <stdint.h>

uint8_t trident_identify();

void trident_select_bank(uint8_t b);
// Four bank bits in 0Eh: 16 banks of 64K.
constexpr uint8_t trident_banks = 16;
