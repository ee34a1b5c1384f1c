/* VGAFILL.COM: sets a 16-colour graphics mode and fills the screen with known contents,
   so that a test can check a screen dump (VGADUMP.COM) against values it computes
   itself.

     VGAFILL MODE        MODE in two hexadecimal digits, e.g. 10 or 12

   What it leaves on the screen:
   - plane k (0 to 3), every byte i of the 64K window at A000:0000, written with the
     sequencer map mask selecting plane k alone:
       low byte of (i * (2k + 3))  XOR  (i >> 8)  XOR  low byte of (55h * k)
   - attribute controller palette registers 00h to 0Fh: (7i + 3) AND 3Fh; overscan
     (11h): 2Ah; the display enabled again afterwards;
   - on a VGA (INT 10h AX=1A00h answers AL=1Ah) the DAC: byte n of the 768 colour bytes
     from colour 0 on (red, green, blue in turn) is (5n + 7) AND 3Fh.
   Ends with return code 0, or 1 when MODE is not two hexadecimal digits. */

        .code16
        .section .text, "ax"
        .globl  start
start:
        mov     $stack_top, %sp
        mov     $0x81, %si
1:      lodsb
        cmp     $' ', %al
        je      1b
        call    hex_byte
        jc      usage
        xor     %ah, %ah                /* set the mode */
        int     $0x10

        /* The four planes. */
        mov     $0xA000, %ax
        mov     %ax, %es
        xor     %bx, %bx                /* BL = plane k */
2:      call    select_write_plane
        movzbw  %bl, %bp                /* BP = 2k + 3 */
        add     %bp, %bp
        add     $3, %bp
        mov     $0x55, %al              /* BH = low byte of 55h * k */
        mulb    %bl
        mov     %al, %bh
        xor     %di, %di
        xor     %cx, %cx                /* 65536 bytes */
3:      mov     %di, %ax
        mul     %bp                     /* AX = low word of i * (2k + 3); DX spoilt */
        mov     %di, %dx
        xor     %dh, %al                /* XOR i >> 8 */
        xor     %bh, %al
        stosb
        loop    3b
        inc     %bl
        cmp     $4, %bl
        jb      2b
        call    write_all_planes

        /* Attribute palette and overscan, through the ports; the status read puts the
           flip-flop on the index. */
        push    %es
        mov     $0x40, %ax
        mov     %ax, %es
        mov     %es:0x63, %dx
        pop     %es
        add     $6, %dx
        mov     %dx, %si                /* input status 1 */
        xor     %bl, %bl
4:      mov     %si, %dx
        in      %dx, %al
        mov     $0x3C0, %dx
        mov     %bl, %al
        out     %al, %dx
        mov     $7, %al
        mulb    %bl
        add     $3, %al
        and     $0x3F, %al
        out     %al, %dx
        inc     %bl
        cmp     $16, %bl
        jb      4b
        mov     %si, %dx
        in      %dx, %al
        mov     $0x3C0, %dx
        mov     $0x11, %al
        out     %al, %dx
        mov     $0x2A, %al
        out     %al, %dx
        mov     %si, %dx
        in      %dx, %al
        mov     $0x3C0, %dx
        mov     $0x20, %al
        out     %al, %dx

        /* The DAC, on a VGA only. */
        mov     $0x1A00, %ax
        int     $0x10
        cmp     $0x1A, %al
        jne     6f
        mov     $0x3C8, %dx
        xor     %al, %al
        out     %al, %dx
        inc     %dx
        mov     $7, %al                 /* (5n + 7) AND 3Fh for n = 0, 1, ... */
        mov     $768, %cx
5:      out     %al, %dx
        add     $5, %al
        and     $0x3F, %al
        loop    5b
6:      mov     $0x4C00, %ax
        int     $0x21

#include "dostools/text_helpers.inc"
#include "dostools/vga_helpers.inc"

usage_text:
        .ascii  "usage: VGAFILL MODE (two hexadecimal digits)\r\n"
usage_end:

        .section .bss
        .balign 2
stack:          .skip 256
stack_top:

        .section .note.GNU-stack, "", @progbits
