/* ASKQUIET.COM: asks on INT 16h as the viewer does, to test the answer that VGADUMP
   gives a program it runs.

   First the start-up request (AX = the signature word, BX = DX = 0), then the palette
   handshake (AX = the signature word, DL = 0). Return code:
     0  the first got the quiet answer (AX, BX and CX the reply word) and the second
        none (AX unchanged)
     1  the first did not get the quiet answer
     2  the second was answered as well */

#include "dostools/tool_defs.h"

        .code16
        .section .text, "ax"
        .globl  start
start:
        mov     $REQUEST_WORD, %ax
        xor     %bx, %bx
        xor     %dx, %dx
        int     $0x16
        mov     $0x4C01, %si
        cmp     $REPLY_WORD, %ax
        jne     1f
        cmp     $REPLY_WORD, %bx
        jne     1f
        cmp     $REPLY_WORD, %cx
        jne     1f
        mov     $REQUEST_WORD, %ax
        xor     %dl, %dl
        int     $0x16
        mov     $0x4C02, %si
        cmp     $REQUEST_WORD, %ax
        jne     1f
        mov     $0x4C00, %si
1:      mov     %si, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
