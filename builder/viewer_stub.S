/* The viewer stub's code segment, as the DOS build made it, embedded byte for byte
   in the host library. VIEWER_STUB_PATH names the flat binary. */
#include "payload/layout_defs.h"

        .section .rodata
        .balign 16
        .globl builder_viewer_stub_begin
        .hidden builder_viewer_stub_begin
        .globl builder_viewer_stub_end
        .hidden builder_viewer_stub_end
builder_viewer_stub_begin:
        .incbin VIEWER_STUB_PATH
builder_viewer_stub_end:

/* Every picture executable puts its payload at the same place behind the stub, so a
   stub of any other size must not be wrapped. */
        .if (builder_viewer_stub_end - builder_viewer_stub_begin) - STUB_CODE_BYTES
        .error "the viewer stub binary is not STUB_CODE_BYTES long"
        .endif

        .section .note.GNU-stack,"",@progbits
