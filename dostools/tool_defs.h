/* Facts the DOS test tools share, for the preprocessor of their assembly. */
#ifndef DOSTOOLS_TOOL_DEFS_H
#define DOSTOOLS_TOOL_DEFS_H

#include "payload/layout_defs.h"

/* The viewer's resident request on INT 16h carries the signature word in AX; a
   resident program answers with its bytes swapped. */
#define REQUEST_WORD ((SIGNATURE_HIGH << 8) | SIGNATURE_LOW)
#define REPLY_WORD ((SIGNATURE_LOW << 8) | SIGNATURE_HIGH)

/* What a screen dump holds of the registers: attribute controller registers 00h to
   14h, then the 256 DAC colours as red, green, blue. */
#define ATTRIBUTE_REGISTERS 21
#define REGISTER_BYTES (ATTRIBUTE_REGISTERS + 768)

/* The dumps copy screen memory through a buffer of half a 64K window. */
#define HALF_WINDOW 0x8000

#endif
