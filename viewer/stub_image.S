/* The viewer stub's code segment, as the DOS build made it, embedded byte for byte
   for the host: the builder writes it into every picture executable. VIEWER_STUB_PATH
   names the binary. */
#include "payload/layout_defs.h"

        .section .rodata
        .balign 16
        .globl viewer_stub_image_begin
        .hidden viewer_stub_image_begin
        .globl viewer_stub_image_end
        .hidden viewer_stub_image_end
viewer_stub_image_begin:
        .incbin VIEWER_STUB_PATH
viewer_stub_image_end:

/* Every picture executable puts its payload at the same place behind the stub, so a
   stub of any other size must not be wrapped. */
        .if (viewer_stub_image_end - viewer_stub_image_begin) - STUB_CODE_BYTES
        .error "the viewer stub binary is not STUB_CODE_BYTES long"
        .endif

        .section .note.GNU-stack,"",@progbits
