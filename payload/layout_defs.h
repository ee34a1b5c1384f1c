/* Byte layout of a picture executable made with this viewer stub.

   Plain preprocessor constants, because the stub's linker script and its start-up
   assembly are run through the preprocessor too; C++ code uses payload/layout.h. */
#ifndef PAYLOAD_LAYOUT_DEFS_H
#define PAYLOAD_LAYOUT_DEFS_H

/* MZ header as the builder writes it, then the banner that is also the first stack. */
#define EXE_HEADER_BYTES 48
#define BANNER_BYTES 128

/* The stub's code segment in the file, from its entry jump to the last byte of the stub
   end marker: the start-up code as it is, the program packed, zero bytes, the marker.
   The stub packer (tools/stubpack) fills it to exactly this size, so the payload always
   begins at the same place, and fails the build when the packed program does not fit;
   its size report says how many bytes are spare. */
#define STUB_CODE_BYTES 0x17A0
#define END_MARKER_BYTES 12

/* The run area: the start-up code unpacks the program into memory behind the load
   image and runs it there, with its zero-initialised data and its stack, which take no
   file bytes. It begins RUN_GAP_PARAGRAPHS behind the image's 512-byte pages: a planar
   picture keeps the operator's palette (785 bytes) at the start of its streams, which
   lie at most 36 + 768 + 33 bytes behind the payload start and may run past the end
   of a file with short streams or a cut one; 102 paragraphs hold all 1622 bytes even
   when the file ends at the payload start. The run area is RUN_AREA_PARAGRAPHS long,
   its stack top at the end; the linker script checks that code, data, zero-initialised
   data and the least stack fit. The program's memory block keeps both: the start-up
   code refuses to run in a smaller one, and the resize before the work buffer of a
   line-coded picture asks for them. */
#define RUN_GAP_PARAGRAPHS 102

/* The least page count of an intact stub: the pages that hold the load image up to the
   payload start. The run area lies behind the image's pages, so a damaged count below
   it would put the area over the packed program while it is being unpacked: the
   start-up code refuses such a file as damaged. */
#define LEAST_IMAGE_PAGES ((BANNER_BYTES + STUB_CODE_BYTES + 511) / 512)
#define RUN_AREA_PARAGRAPHS 0x300

/* The shared state record begins behind the 3-byte entry jump; its first field is
   the page count that the builder writes. In the file only that word stands there: the
   record's other initial values travel in the packed program, and the start-up code
   unpacks them over the record in the run area. */
#define STATE_OFFSET 3

/* The start-up code's check word, behind the page count: a CRC-16 of the whole stub
   (payload/stub_check.h) with the page count and the check word itself read as zero.
   The start-up code that makes the check, its refusal and its message lie within the
   first STUB_CHECK_END bytes of the code segment (the linker script holds them there):
   a file cut behind them ends with "Program file damaged.", one cut in front of their
   end runs whatever memory holds in place of the lost bytes. */
#define CHECK_WORD_OFFSET 5
#define STUB_CHECK_END 0xD0

/* The two letters of the resident handshake: the request word has the first in its
   high byte (AH) and the second in its low byte (AL). They must differ, so that an
   unanswered request (AX unchanged) never reads as the reply (bytes swapped). The
   stub end marker begins with them in this order. */
#define SIGNATURE_HIGH 'S'
#define SIGNATURE_LOW 'V'

#endif
