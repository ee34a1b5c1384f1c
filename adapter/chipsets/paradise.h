// Paradise: told by its bank register and a memory probe; banks through graphics
// controller register 09h (paradise.cpp).
#pragma once

#include <stdint.h>

uint8_t paradise_identify();

void paradise_select_bank(uint8_t b);
// 4K units in eight bits: 16 banks of 64K.
constexpr uint8_t paradise_banks = 16;
