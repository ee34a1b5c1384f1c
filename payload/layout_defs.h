/* Byte layout of a picture executable made with this viewer stub.

   Plain preprocessor constants, because the stub's linker script and its start-up
   assembly are run through the preprocessor too; C++ code uses payload/layout.h. */
#ifndef PAYLOAD_LAYOUT_DEFS_H
#define PAYLOAD_LAYOUT_DEFS_H

/* MZ header as the builder writes it, then the banner that is also the first stack. */
#define EXE_HEADER_BYTES 48
#define BANNER_BYTES 128

/* The stub's code segment, from its entry jump to the last byte of the stub end
   marker. The linker pads the stub to exactly this size (the padding is its stack),
   so the payload always begins at the same place. */
#define STUB_CODE_BYTES 0x2F00
#define END_MARKER_BYTES 12

/* The shared state record begins behind the 3-byte entry jump; its first field is
   the page count that the builder writes. */
#define STATE_OFFSET 3

/* The two letters of the resident handshake: the request word has the first in its
   high byte (AH) and the second in its low byte (AL). They must differ, so that an
   unanswered request (AX unchanged) never reads as the reply (bytes swapped). The
   stub end marker begins with them in this order. */
#define SIGNATURE_HIGH 'S'
#define SIGNATURE_LOW 'V'

#endif
