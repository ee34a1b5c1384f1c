/* SVGAFILL.COM: sets a super-VGA mode and fills the first banks of screen memory with
   known contents through the chipset's bank registers, or the planes of a 16-colour
   mode through the map mask, so that a test can check what SVGADUMP.COM reads.

     SVGAFILL CHIP MODE BANKS

   CHIP: E (ET4000: both nibbles of the segment select port 3CDh, after the key 03h to
   3BFh, A0h to 3D8h), P (Paradise: graphics controller 0Fh = 05h, then 09h = 16 x
   bank) or V (planes: bank k is the first 64K of plane k at A000h, written with the
   sequencer map mask selecting plane k alone; BANKS at most 4); MODE: two hexadecimal
   digits; BANKS: one hexadecimal digit, 1 to F.

   What it leaves: the byte at address a (bank a >> 16, offset a AND FFFFh), for a
   below BANKS x 64K:
       (a AND FFh)  XOR  ((a >> 8) AND FFh)  XOR  (a >> 16)
   and bank 0 selected (V: all planes in the map mask). Ends with return code 0, or 1
   when the line is not as above. */

        .code16
        .section .text, "ax"
        .globl  start
start:
        mov     $stack_top, %sp
        cld
        mov     $0x81, %si
        call    skip_blanks
        and     $0xDF, %al
        cmp     $'E', %al
        je      1f
        cmp     $'P', %al
        je      1f
        cmp     $'V', %al
        jne     usage
1:      mov     %al, chip
        call    skip_blanks
        call    hex_byte
        jc      usage
        mov     %al, mode
        call    skip_blanks
        call    hex_digit
        jc      usage
        test    %al, %al
        jz      usage
        mov     %al, banks
        cmpb    $'V', chip
        jne     4f
        cmp     $4, %al
        ja      usage
4:

        xor     %ah, %ah                /* set the mode */
        mov     mode, %al
        int     $0x10

        mov     $0xA000, %ax
        mov     %ax, %es
        xor     %bl, %bl                /* BL = bank */
2:      call    select_bank
        xor     %di, %di
        xor     %cx, %cx                /* 65536 bytes */
3:      mov     %di, %ax
        xor     %ah, %al
        xor     %bl, %al
        stosb
        loop    3b
        inc     %bl
        cmp     banks, %bl
        jb      2b
        xor     %bl, %bl
        call    select_bank
        cmpb    $'V', chip
        jne     5f
        call    write_all_planes
5:      mov     $0x4C00, %ax
        int     $0x21

/* Bank BL for reading and writing. */
select_bank:
        cmpb    $'E', chip
        jne     1f
        mov     %bl, %al
        shl     $4, %al
        or      %bl, %al
        jmp     et4000_bank
1:      cmpb    $'P', chip
        je      paradise_bank
        jmp     select_write_plane      /* V: plane BL alone */

/* The next character that is not a blank, in AL; SI behind it. */
skip_blanks:
        lodsb
        cmp     $' ', %al
        je      skip_blanks
        ret

#include "dostools/text_helpers.inc"
#include "dostools/vga_helpers.inc"

usage_text:
        .ascii  "usage: SVGAFILL E|P|V MODE BANKS (hexadecimal digits)\r\n"
usage_end:

        .section .bss
chip:           .skip 1
mode:           .skip 1
banks:          .skip 1
        .balign 2
stack:          .skip 256
stack_top:

        .section .note.GNU-stack, "", @progbits
