// Adapter detection at start-up and the display requirements of the picture. Each
// returns the refusal it finds, or no_message; the driver ends the run with it.
#pragma once

#include <stdint.h>

#include "base/message.h"

// Finds an active EGA or VGA, its CRTC and status ports and VGA functionality, and
// keeps the operator's mode, attribute and cursor shape for the end of the run.
// "EGA required." when no EGA or VGA BIOS drives the active display.
Message detect_adapter();

// Mode 0Fh needs the monochrome display, every other mode the colour display.
Message check_monitor_type(uint8_t mode);

// Without VGA functionality: modes above 10h and 256-colour register blocks fail.
Message check_vga(uint8_t mode);
