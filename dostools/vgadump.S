/* VGADUMP.COM: writes what an EGA or VGA holds on the screen into a file, for test
   harnesses that compare the screen with what the picture should show.

     VGADUMP OUTFILE                    dump the screen as it is now
     VGADUMP OUTFILE PROGRAM [TAIL...]  run PROGRAM first, then dump

   With PROGRAM, VGADUMP answers the viewer's resident request on INT 16h (the
   signature word in AX) while the program runs, once, with the quiet answer (AX, BX
   and CX all the reply word): a viewer then shows its picture and leaves it on the
   screen when it ends. Later requests go on to the BIOS unanswered, so the palette
   handshake of the same run is not answered. PROGRAM needs its extension; the rest of
   the line, from the blank behind it, is its command tail. Its handle 2 is ours.

   The file (little-endian):

     0     4        "VDMP"
     4     1        BIOS video mode, byte 0040:0049
     5     1        bit 0: VGA registers follow the planes; bit 1: PROGRAM was run
     6     1        PROGRAM's return code (0 when none was run)
     7     1        0
     8     4 x 64K  bit planes 0 to 3, each the whole 64K window at A000:0000 as read
                    with the graphics controller's read map select (index 04h) = plane
     on a VGA only:
     +0    21       attribute controller registers 00h to 14h, as read from 3C1h
     +21   768      DAC colours 0 to 255, red, green, blue, as read through 3C7h/3C9h

   Every plane is dumped whole, whatever the mode uses (28000 bytes in mode 10h, 38400
   in mode 12h), so a reader can also check the memory beyond the picture. An EGA's
   registers cannot be read back: its dump holds the mode and the planes only. A VGA is
   what answers INT 10h AX=1A00h with AL=1Ah. On a VGA, read mode 0 is selected while
   the planes are read and the graphics controller is put back as it was; an EGA's
   graphics controller mode cannot be read, so there read mode 0 is taken as the BIOS
   set it for the mode.

   Return codes: 0 done; 1 usage; 2 the file could not be written; 3 PROGRAM could not
   be started (DOS error number on standard output). Messages go to standard output. */

#include "dostools/tool_defs.h"

        .code16
        .section .text, "ax"
        .globl  start
start:
        mov     $stack_top, %sp
        call    give_back_memory
        mov     $out_name, %di
        call    take_word
        cmpb    $0, out_name
        je      usage
        mov     $program_name, %di
        call    take_word
        cmpb    $0, program_name
        je      dump

        /* The rest of the line is the child's tail. */
        call    take_tail
        call    run_program_quietly

dump:
        /* The mode, from the BIOS data area. */
        push    %es
        mov     $0x40, %ax
        mov     %ax, %es
        mov     %es:0x49, %al
        mov     %al, dump_header + 4
        pop     %es

        /* A VGA answers the display combination call with AL = 1Ah. */
        mov     $0x1A00, %ax
        int     $0x10
        push    %cs
        pop     %ds
        push    %cs
        pop     %es
        cld
        cmp     $0x1A, %al
        jne     4f
        orb     $0x01, dump_header + 5
4:
        call    create_dump_file

        mov     $dump_header, %dx
        mov     $8, %cx
        call    write_block

        /* On a VGA: keep the graphics controller's read map select and mode, and
           select read mode 0. */
        testb   $0x01, dump_header + 5
        jz      5f
        call    read_mode_0
5:
        /* Planes 0 to 3, each in two halves of 32K through our buffer. */
        xor     %bl, %bl
6:      call    select_read_plane
        mov     $0xA000, %ax
        call    dump_window
        inc     %bl
        cmp     $4, %bl
        jb      6b

        testb   $0x01, dump_header + 5
        jz      close_file

        /* VGA: the graphics controller as it was, then the attribute controller
           registers and the DAC. */
        call    restore_graphics_controller
        mov     $vga_registers, %di
        call    read_registers
        mov     $vga_registers, %dx
        mov     $REGISTER_BYTES, %cx
        call    write_block

close_file:
        call    close_dump_file
        mov     $0x4C00, %ax
        int     $0x21

#include "dostools/dos_helpers.inc"
#include "dostools/dos_messages.inc"
#include "dostools/dump_helpers.inc"
#include "dostools/text_helpers.inc"
#include "dostools/vga_helpers.inc"

usage_text:
        .ascii  "usage: VGADUMP OUTFILE [PROGRAM [TAIL...]]\r\n"
usage_end:
cannot_write:
        .ascii  "VGADUMP: cannot write the dump file\r\n"
cannot_write_end:
cannot_run:
        .ascii  "VGADUMP: cannot run the program, DOS error "
cannot_run_end:

/* The file header; mode, flags and return code are filled in. */
dump_header:
        .ascii  "VDMP"
        .byte   0, 0, 0, 0

        .section .bss
        .balign 2
old_int16:      .skip 4
saved_sp:       .skip 2
saved_ss:       .skip 2
window_segment: .skip 2
handle:         .skip 2
saved_read_map: .skip 1
saved_gc_mode:  .skip 1
number:         .skip 8
number_end:
out_name:       .skip 128
program_name:   .skip 128
child_tail:     .skip 128
vga_registers:  .skip REGISTER_BYTES
        .balign 2
buffer:         .skip HALF_WINDOW
stack:          .skip 512
stack_top:

        .section .note.GNU-stack, "", @progbits
