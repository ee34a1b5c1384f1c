// Video Seven: told by its BIOS, which also sets its extended modes, or refused by its
// registers alone; banks through three registers (video_seven.cpp).
#pragma once

#include <stdint.h>

// The BIOS's answer, which names the chipset.
uint8_t video_seven_bios_identify();
// The extension registers without that answer: "no super-VGA chipset", which stops the
// identification.
uint8_t video_seven_registers_identify();

void video_seven_select_bank(uint8_t b);
// Bank bits 0-3: 16 banks of 64K.
constexpr uint8_t video_seven_banks = 16;

// The extended modes through the Video Seven BIOS's own call.
void video_seven_set_mode(uint8_t mode);
