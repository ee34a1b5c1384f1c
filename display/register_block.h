// The captured register values of a payload's register block, written over what the
// BIOS mode set loaded.
#pragma once

// For a planar picture with a register block: the CRT controller registers 00h-18h,
// attribute mode control, graphics controller mode and read map select, miscellaneous
// output, sequencer clocking and memory mode, with write protection and vertical
// interrupts of the CRT controller held off and the graphics controller's write and
// read modes, set/reset and data rotation forced to 0. The display stays blanked.
void program_register_block();
