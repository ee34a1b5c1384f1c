// Adapter detection at start-up and the display requirements of the picture. Each
// returns the refusal it finds, or no_message; the driver ends the run with it.
#pragma once

#include <stdint.h>

#include "base/message.h"
#include "base/payload_format.h"

// Finds an active EGA or VGA, its CRTC and status ports and VGA functionality, and
// keeps the operator's mode, attribute and cursor shape for the end of the run.
// "EGA required." when no EGA or VGA BIOS drives the active display.
Message detect_adapter();

// Also the refusal of a line-coded picture that the chipset has no mode for.
inline constexpr Message unsupported_video_mode = message("Unsupported video mode.");

// A planar picture needs a planar mode, the EGA's first of which is 0Dh. Below it, it
// cannot be shown: the text modes (00h-03h, 07h; mode 07h also moves a colour display's
// CRT controller to 3B4h), the CGA's modes with their memory at B800h (04h-06h) and
// modes that an EGA or VGA BIOS does not have (08h-0Ch) give "Unsupported video mode.".
// (A chipset's own mode numbers for line-coded pictures may be low: Everex's 02h.)
// Here, not in a source of the viewer alone, so that the host's file report refuses
// the same pictures as the viewer does.
constexpr Message check_planar_mode(uint8_t mode) {
  return mode < format::video_mode::ega_320x200 ? unsupported_video_mode : no_message;
}

// A line-coded picture needs the DAC table and register block that bit 7 of its mode
// byte (`mode_byte`, as stored) says follow the header: only the register block's
// graphics mode byte tells 256- from 16-colour lines, which choose the chipset's mode and
// size the work buffer. Without them, "Unsupported video mode.", whatever the mode
// number. Here for the same reason as check_planar_mode.
constexpr Message check_line_coded_extras(uint8_t mode_byte) {
  return format::has_extras(mode_byte) ? no_message : unsupported_video_mode;
}

// Mode 0Fh needs the monochrome display, every other mode the colour display.
Message check_monitor_type(uint8_t mode);

// Without VGA functionality: modes above 10h and 256-colour register blocks fail.
Message check_vga(uint8_t mode);
