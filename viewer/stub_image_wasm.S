/* The viewer stub's code segment for a WebAssembly host (the web page's module): the
   bytes of stub_image.S in a data section of WebAssembly's object format, where each
   data symbol carries its size. VIEWER_STUB_PATH names the binary. */
#include "payload/layout_defs.h"

        .section .rodata.viewer_stub_image,"",@
        .p2align 4
        .globl viewer_stub_image_begin
        .hidden viewer_stub_image_begin
        .globl viewer_stub_image_end
        .hidden viewer_stub_image_end
viewer_stub_image_begin:
        .incbin VIEWER_STUB_PATH
viewer_stub_image_end:
        .size viewer_stub_image_begin, STUB_CODE_BYTES
        .size viewer_stub_image_end, 0

/* Every picture executable puts its payload at the same place behind the stub, so a
   stub of any other size must not be wrapped. */
        .if (viewer_stub_image_end - viewer_stub_image_begin) - STUB_CODE_BYTES
        .error "the viewer stub binary is not STUB_CODE_BYTES long"
        .endif
