// Super-VGA chipsets: which one the viewer runs on, the mode it has for a line-coded
// picture and how it sets it, and the 64K bank of its screen memory that the window at
// A000h shows. The chips themselves are units of adapter/chipsets/, reached through
// adapter/chipset_dispatch.h.
#pragma once

#include <stdint.h>

// Runs the identification tests in their fixed order; the first that passes sets
// chipset_id. None passing leaves id 0. Leaves behind the register changes each test
// is known for (its sequencer, graphics-controller or port index selections).
void identify_chipset();

// The present chipset's mode for the line-coded picture, into the header copy's mode
// byte (svga_mode_for): kept when the picture was captured on this chipset and the table
// lists no other mode for its size, else looked up by size in the table of its colour
// count. FFh when the chipset has no mode for it, when a kept number is not the one the
// table lists, or when the chipset's bank registers cannot reach all of a 256-colour
// picture.
void look_up_svga_mode();

// Sets `mode` (bit 7 clear) for a line-coded picture: through the present chipset
// BIOS's own call where it has one (Everex, Video Seven), else through the standard
// mode set.
void set_chipset_mode(uint8_t mode);

// Whether a super-VGA chipset was identified, whose banks the window at A000h shows.
bool chipset_found();

// Maps 64K bank `bank` of screen memory into the window at A000h, calling the
// chipset's bank routine (with interrupts off) only when the bank differs from
// current_bank.
void select_bank(uint16_t bank);

// The segment through which the processor reaches the 64K of 16-colour plane memory
// that `seg` names (A000h the first, B000h the second): `seg` itself where the mode
// decodes the 128K at A0000h-BFFFFh, or where no chipset is known; A000h, with that 64K
// selected as the chipset's bank, where the mode maps only the 64K at A000h.
uint16_t plane_window(uint16_t seg);
