/*
 * Answers questions about a machine configuration from its adapter kind alone, except that an
 * explicitly configured start mode overrides the adapter's default.
 */
#include "emupc/config.h"

namespace emupc {

const char* adapter_name(AdapterKind kind) {
  switch (kind) {
    case AdapterKind::none:
      return "no display adapter";
    case AdapterKind::mda:
      return "MDA";
    case AdapterKind::cga:
      return "CGA";
    case AdapterKind::hercules:
      return "Hercules";
    case AdapterKind::ega_colour:
      return "EGA (colour display)";
    case AdapterKind::ega_mono:
      return "EGA (monochrome display)";
    case AdapterKind::vga:
      return "VGA";
  }
  // Reached only by a value outside the enumeration; the switch has no default label.
  return "?";
}

bool has_ega_bios(AdapterKind kind) {
  return kind == AdapterKind::ega_colour || kind == AdapterKind::ega_mono ||
         kind == AdapterKind::vga;
}

uint8_t start_mode_of(const MachineConfig& config) {
  // Tests for presence, not value, so a configured mode 00h is honoured too.
  if (config.start_mode) return *config.start_mode;
  const AdapterKind a = config.adapter;
  return a == AdapterKind::mda || a == AdapterKind::hercules || a == AdapterKind::ega_mono ? 0x07
                                                                                           : 0x03;
}

}  // namespace emupc
