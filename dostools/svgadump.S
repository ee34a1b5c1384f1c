/* SVGADUMP.COM: writes what a super-VGA holds on the screen into a file, for test
   harnesses that compare the screen with what a line-coded picture should show.

     SVGADUMP OUTFILE HOW                    dump the screen as it is now
     SVGADUMP OUTFILE HOW PROGRAM [TAIL...]  run PROGRAM first, then dump

   HOW is a letter and one hexadecimal digit n (1 to F), how the screen memory is read:
     Wn  the 64K window at A000:0000 as the processor sees it (n must be 1): the
         256-colour modes without banks, such as mode 13h
     En  ET4000 banks 0 to n-1: the read bank in the high nibble of the segment select
         port 3CDh (after the key 03h to 3BFh, A0h to 3D8h), the write bank kept
     Pn  Paradise banks 0 to n-1: graphics controller 0Fh = 05h unlocks, register 09h
         = 16 x bank (it counts in 4K units)
     Vn  the four planes of a 16-colour mode, each n 64K segments from A000h on (n = 2:
         the 128K window A000h-BFFFh), read with the graphics controller's read map
         select = plane and read mode 0
     Qn  the four planes as V, each n 64K at A000h one after another through ET4000
         read banks 0 to n-1 (as E): for a mode that maps only the 64K at A000h
     Tn  the text window B800:0000-3FFF (16K), before PROGRAM ran as well as after it:
         for a program that must leave the operator's screen untouched (n ignored)
   The bank registers and the graphics controller are put back as they were found.
   When PROGRAM left another video mode than the one it found, SVGADUMP sets the one it
   found again once the dump is written, so that the next program starts from the same
   screen as PROGRAM did, and ends only three whole timer ticks later, when the display
   has settled in that mode (see `wait_display_settled`).

   With PROGRAM, SVGADUMP answers the viewer's resident request on INT 16h as VGADUMP
   does: the first request gets the quiet answer, so that the viewer leaves its picture
   on the screen; later ones go on to the BIOS. PROGRAM needs its extension; the rest of
   the line is its command tail. Its handle 2 is ours.

   The file (little-endian):

     0   4    "SDMP"
     4   1    video mode after PROGRAM, as INT 10h AH=0Fh returns it in AL
     5   1    bit 1: PROGRAM was run
     6   1    PROGRAM's return code (0 when none was run)
     7   1    HOW's letter
     8   1    HOW's n
     9   1    video mode before PROGRAM (INT 10h AH=0Fh; the mode after when none ran)
     10  2    cursor position of page 0 before PROGRAM (word 0040:0050)
     12  2    the same after PROGRAM
     14  1    graphics controller register 06h (memory map) after PROGRAM
     15  1    the bank register as found: 3CDh for E and Q, graphics controller 09h for P
     16       snapshots, each: the screen memory as HOW says (W, E: n x 64K; V, Q: plane
              0 to 3, each n x 64K; T: 16K), then attribute controller registers 00h to
              14h (21 bytes) and DAC colours 0 to 255 as red, green, blue (768 bytes).
              T: the snapshot from before PROGRAM ran, then the one after; the others:
              the one after.

   Return codes: 0 done; 1 usage; 2 the file could not be written; 3 PROGRAM could not
   be started (DOS error number on standard output). Messages go to standard output. */

#include "dostools/tool_defs.h"

#define TEXT_BYTES 0x4000
#define SNAPSHOT_TEXT (TEXT_BYTES + REGISTER_BYTES)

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
        mov     $how_text, %di
        call    take_word
        call    parse_how
        jc      usage
        mov     $program_name, %di
        call    take_word

        /* The screen before: mode, cursor and, for T, the first snapshot. */
        call    read_mode_cursor
        mov     %al, dump_header + 9
        mov     %dx, dump_header + 10
        cmpb    $'T', how_kind
        jne     1f
        mov     $buffer, %di
        call    text_snapshot
1:
        cmpb    $0, program_name
        je      dump

        /* The rest of the line is the child's tail. */
        call    take_tail
        call    run_program_quietly

dump:
        call    read_mode_cursor
        mov     %al, dump_header + 4
        mov     %dx, dump_header + 12
        cmpb    $0, program_name
        jne     5f
        mov     %al, dump_header + 9    /* nothing ran: before is after */
        mov     %dx, dump_header + 10
5:      mov     $0x3CE, %dx
        mov     $0x06, %al
        out     %al, %dx
        inc     %dx
        in      %dx, %al
        mov     %al, dump_header + 14

        call    create_dump_file

        cmpb    $'T', how_kind
        jne     6f
        /* T: both text snapshots, then the header. */
        mov     $buffer + SNAPSHOT_TEXT, %di
        call    text_snapshot
        call    write_header
        mov     $buffer, %dx
        mov     $2 * SNAPSHOT_TEXT, %cx
        call    write_block
        jmp     close_file

6:      call    find_bank_register
        call    write_header
        cmpb    $'V', how_kind
        je      8f
        cmpb    $'Q', how_kind
        je      11f
        /* W, E, P: windows 0 to n-1, each after its bank is selected. */
        xor     %bl, %bl
7:      call    select_read_bank
        mov     $0xA000, %ax
        call    dump_window
        inc     %bl
        cmp     how_count, %bl
        jb      7b
        call    restore_bank_register
        jmp     registers

        /* V: read mode 0, then plane k, segments A000h, B000h, ... */
8:      call    read_mode_0
        xor     %bl, %bl                /* BL = plane */
9:      call    select_read_plane
        xor     %bh, %bh                /* BH = segment number */
10:     movzbw  %bh, %ax
        shl     $12, %ax
        add     $0xA000, %ax
        push    %bx
        call    dump_window
        pop     %bx
        inc     %bh
        cmp     how_count, %bh
        jb      10b
        inc     %bl
        cmp     $4, %bl
        jb      9b
        call    restore_graphics_controller
        jmp     registers

        /* Q: read mode 0, then plane k through read banks 0 to n-1 at A000h. */
11:     call    read_mode_0
        xor     %bl, %bl                /* BL = plane */
12:     call    select_read_plane
        xor     %bh, %bh                /* BH = bank */
13:     push    %bx
        mov     %bh, %bl
        call    select_read_bank
        mov     $0xA000, %ax
        call    dump_window
        pop     %bx
        inc     %bh
        cmp     how_count, %bh
        jb      13b
        inc     %bl
        cmp     $4, %bl
        jb      12b
        call    restore_bank_register
        call    restore_graphics_controller

registers:
        mov     $buffer, %di
        call    read_registers
        mov     $buffer, %dx
        mov     $REGISTER_BYTES, %cx
        call    write_block

close_file:
        call    close_dump_file
        mov     dump_header + 9, %al    /* the mode from before, if it changed */
        cmp     dump_header + 4, %al
        je      1f
        xor     %ah, %ah
        int     $0x10
        call    wait_display_settled
1:      mov     $0x4C00, %ax
        int     $0x21

/* Returns three whole timer ticks (165 ms) after a mode set at least: four changes of
   the BIOS tick count (0040:006Ch), the first of which may come at once.
   DOSBox sets its display up for a new mode 50 ms after a mode set (150 ms after a
   small change of the vertical display end), and another mode set in that time does
   not put it off. Until then it draws every frame with the line routine of the mode
   before. When that was a 256-colour mode and the new one is a text mode, the text
   mode's 32K wrap makes that routine copy, at every frame, one line of the old width
   (640 bytes after 640x480) from video memory offset 0 to 8000h, which is planar
   address 2000h: the next program, had it set a 16-colour mode and written its planes
   by then, would find those bytes of each plane replaced by the ones at 0. */
wait_display_settled:
        sti
        push    %es
        pushw   $0x40
        pop     %es
        mov     $4, %cx
1:      mov     %es:0x6C, %ax
2:      cmp     %es:0x6C, %ax
        je      2b
        loop    1b
        pop     %es
        ret

/* HOW at `how_text` into `how_kind` and `how_count`; carry when it is not one. */
parse_how:
        mov     how_text, %al
        and     $0xDF, %al              /* upper case */
        mov     $kinds, %di
        mov     $kinds_end - kinds, %cx
        repne scasb
        jne     2f
        mov     %al, how_kind
        cmp     $'Q', %al               /* Q reads through the banks that E does */
        jne     4f
        mov     $'E', %al
4:      mov     %al, bank_kind
        mov     how_text + 1, %al
        call    hex_digit
        jc      2f
        test    %al, %al
        jz      2f
        mov     %al, how_count
        cmpb    $0, how_text + 2
        jne     2f
        cmpb    $'W', how_kind          /* the window without banks is one 64K */
        jne     1f
        cmp     $1, %al
        jne     2f
1:      cmpb    $'V', how_kind          /* planes: A000h and B000h at most */
        jne     3f
        cmp     $2, %al
        ja      2f
3:      clc
        ret
2:      stc
        ret

/* AL = the video mode from INT 10h AH=0Fh, DX = the cursor of page 0; DS = ES = CS. */
read_mode_cursor:
        mov     $0x0F, %ah
        push    %si
        int     $0x10
        pop     %si
        push    %cs
        pop     %ds
        push    %cs
        pop     %es
        cld
        push    %es
        pushw   $0x40
        pop     %es
        mov     %es:0x50, %dx
        pop     %es
        ret

/* The text window and the registers to DS:DI. */
text_snapshot:
        push    %si
        push    %ds
        pushw   $0xB800
        pop     %ds
        xor     %si, %si
        mov     $TEXT_BYTES / 2, %cx
        rep movsw
        pop     %ds
        pop     %si
        jmp     read_registers

/* The bank register of E (Q) or P as it is now, into `found_bank` and the header; for E
   the extensions' key first. */
find_bank_register:
        cmpb    $'E', bank_kind
        jne     1f
        call    et4000_key
        mov     $0x3CD, %dx
        in      %dx, %al
        jmp     2f
1:      cmpb    $'P', bank_kind
        jne     3f
        mov     $0x3CE, %dx
        mov     $0x09, %al
        out     %al, %dx
        inc     %dx
        in      %dx, %al
2:      mov     %al, found_bank
        mov     %al, dump_header + 15
3:      ret

/* Bank BL for reading: E the high nibble of 3CDh with the found write bank; P register
   09h = 16 x BL after the unlock; W nothing. */
select_read_bank:
        cmpb    $'E', bank_kind
        jne     1f
        mov     %bl, %al
        shl     $4, %al
        mov     found_bank, %ah
        and     $0x0F, %ah
        or      %ah, %al
        jmp     et4000_bank
1:      cmpb    $'P', bank_kind
        je      paradise_bank
        ret

restore_bank_register:
        cmpb    $'E', bank_kind
        jne     1f
        mov     found_bank, %al
        jmp     et4000_bank
1:      cmpb    $'P', bank_kind
        jne     2f
        mov     $0x3CE, %dx
        mov     $0x09, %al
        mov     found_bank, %ah
        out     %ax, %dx
2:      ret

write_header:
        mov     how_kind, %al
        mov     %al, dump_header + 7
        mov     how_count, %al
        mov     %al, dump_header + 8
        mov     $dump_header, %dx
        mov     $16, %cx
        jmp     write_block

#include "dostools/dos_helpers.inc"
#include "dostools/dos_messages.inc"
#include "dostools/dump_helpers.inc"
#include "dostools/text_helpers.inc"
#include "dostools/vga_helpers.inc"

usage_text:
        .ascii  "usage: SVGADUMP OUTFILE W1|En|Pn|V1|V2|Qn|Tn [PROGRAM [TAIL...]]\r\n"
usage_end:
cannot_write:
        .ascii  "SVGADUMP: cannot write the dump file\r\n"
cannot_write_end:
cannot_run:
        .ascii  "SVGADUMP: cannot run the program, DOS error "
cannot_run_end:
kinds:
        .ascii  "WEPVTQ"
kinds_end:

/* The file header; the fields are filled in. */
dump_header:
        .ascii  "SDMP"
        .fill   12, 1, 0

        .section .bss
        .balign 2
old_int16:      .skip 4
saved_sp:       .skip 2
saved_ss:       .skip 2
handle:         .skip 2
window_segment: .skip 2
how_kind:       .skip 1
bank_kind:      .skip 1                 /* E for E and Q, P for P */
how_count:      .skip 1
found_bank:     .skip 1
saved_read_map: .skip 1
saved_gc_mode:  .skip 1
number:         .skip 8
number_end:
how_text:       .skip 128
out_name:       .skip 128
program_name:   .skip 128
child_tail:     .skip 128
        .balign 2
buffer:         .skip 2 * SNAPSHOT_TEXT
stack:          .skip 512
stack_top:

        .section .note.GNU-stack, "", @progbits
