// Oak: told by its index port; banks through register 0Dh of its own index/data pair
// (oak.cpp).
#pragma once

#include <stdint.h>

uint8_t oak_identify();

void oak_select_bank(uint8_t b);
// Four bank bits: 16 banks of 64K.
constexpr uint8_t oak_banks = 16;
