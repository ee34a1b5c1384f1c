// Chips and Technologies: told by its BIOS; banks through extension register 10h
// (chips.cpp).
#pragma once

#include <stdint.h>

uint8_t chips_identify();

void chips_select_bank(uint8_t b);
// 16K units in eight bits: 64 banks of 64K.
constexpr uint8_t chips_banks = 64;
