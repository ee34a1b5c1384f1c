// ATI: told by its video ROM; banks through extended register B2h (ati.cpp).
#pragma once

#include <stdint.h>

uint8_t ati_identify();

void ati_select_bank(uint8_t b);
// Bank bits 1-4 of B2h: 16 banks of 64K.
constexpr uint8_t ati_banks = 16;
