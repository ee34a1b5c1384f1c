/*
 * Loads the call registers, then raises INT 10h for the chipset's BIOS.
 */
#include "adapter/chipsets/unit.h"

#include "platform/bios_calls.h"

const Regs& chipset_bios_query(uint16_t ax) {
  call_regs(ax).si = 1;
  return bios_call(0x10);
}

void chipset_bios_set_mode(uint16_t ax, uint8_t mode) {
  call_regs(ax).bl = mode;
  bios_call(0x10);
}
