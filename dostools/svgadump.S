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
     Tn  the text window B800:0000-3FFF (16K), before PROGRAM ran as well as after it:
         for a program that must leave the operator's screen untouched (n ignored)
   The bank registers and the graphics controller are put back as they were found.
   When PROGRAM left another video mode than the one it found, SVGADUMP sets the one it
   found again once the dump is written, so that the next program starts from the same
   screen as PROGRAM did.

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
     15  1    the bank register as found: 3CDh for E, graphics controller 09h for P
     16       snapshots, each: the screen memory as HOW says (W, E: n x 64K; V: plane 0
              to 3, each n x 64K; T: 16K), then attribute controller registers 00h to
              14h (21 bytes) and DAC colours 0 to 255 as red, green, blue (768 bytes).
              T: the snapshot from before PROGRAM ran, then the one after; the others:
              the one after.

   Return codes: 0 done; 1 usage; 2 the file could not be written; 3 PROGRAM could not
   be started (DOS error number on standard output). Messages go to standard output. */

#include "payload/layout_defs.h"

#define REQUEST_WORD ((SIGNATURE_HIGH << 8) | SIGNATURE_LOW)
#define REPLY_WORD ((SIGNATURE_LOW << 8) | SIGNATURE_HIGH)
#define HALF_WINDOW 0x8000
#define TEXT_BYTES 0x4000
#define ATTRIBUTE_REGISTERS 21
#define REGISTER_BYTES (ATTRIBUTE_REGISTERS + 768)
#define SNAPSHOT_TEXT (TEXT_BYTES + REGISTER_BYTES)

        .code16
        .section .text, "ax"
        .globl  start
start:
        mov     $stack_top, %sp
        /* Give back all memory behind our image, so that EXEC has room for the child. */
        mov     $0x4A, %ah
        mov     $image_paragraphs, %bx
        int     $0x21

        mov     $0x81, %si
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

        /* The rest of the line is the child's tail: length byte, text, carriage return. */
        mov     $child_tail + 1, %di
        xor     %cx, %cx
2:      lodsb
        cmp     $0x0D, %al
        je      3f
        stosb
        inc     %cx
        cmp     $126, %cx
        jb      2b
3:      movb    $0x0D, (%di)
        mov     %cl, child_tail

        /* Hook INT 16h for the resident request. */
        mov     $0x3516, %ax
        int     $0x21
        mov     %bx, old_int16
        mov     %es, old_int16 + 2
        push    %cs
        pop     %es
        mov     $0x2516, %ax
        mov     $int16_hook, %dx
        int     $0x21

        call    exec_program
        sti
        pushf
        push    %ax
        /* The INT 16h vector back as it was, whatever happened. */
        push    %ds
        mov     $0x2516, %ax
        lds     old_int16, %dx
        int     $0x21
        pop     %ds
        pop     %ax
        popf
        jnc     4f
        call    print_exec_error
        mov     $0x4C03, %ax
        int     $0x21
4:      mov     $0x4D, %ah              /* the child's return code: AL */
        int     $0x21
        mov     %al, dump_header + 6
        orb     $0x02, dump_header + 5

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

        mov     $out_name, %dx
        mov     $0x3C, %ah
        xor     %cx, %cx
        int     $0x21
        jc      write_failed
        mov     %ax, handle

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
8:      mov     $0x3CE, %dx
        mov     $0x04, %al
        out     %al, %dx
        inc     %dx
        in      %dx, %al
        mov     %al, saved_read_map
        dec     %dx
        mov     $0x05, %al
        out     %al, %dx
        inc     %dx
        in      %dx, %al
        mov     %al, saved_gc_mode
        and     $0xF7, %al
        out     %al, %dx
        xor     %bl, %bl                /* BL = plane */
9:      mov     $0x3CE, %dx
        mov     $0x04, %al
        mov     %bl, %ah
        out     %ax, %dx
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
        mov     $0x3CE, %dx
        mov     $0x04, %al
        mov     saved_read_map, %ah
        out     %ax, %dx
        mov     $0x05, %al
        mov     saved_gc_mode, %ah
        out     %ax, %dx

registers:
        mov     $buffer, %di
        call    read_registers
        mov     $buffer, %dx
        mov     $REGISTER_BYTES, %cx
        call    write_block

close_file:
        mov     $0x3E, %ah
        mov     handle, %bx
        int     $0x21
        mov     dump_header + 9, %al    /* the mode from before, if it changed */
        cmp     dump_header + 4, %al
        je      1f
        xor     %ah, %ah
        int     $0x10
1:      mov     $0x4C00, %ax
        int     $0x21

usage:
        mov     $usage_text, %dx
        mov     $usage_end - usage_text, %cx
        call    print
        mov     $0x4C01, %ax
        int     $0x21

write_failed:
        mov     $cannot_write, %dx
        mov     $cannot_write_end - cannot_write, %cx
        call    print
        mov     $0x4C02, %ax
        int     $0x21

/* HOW at `how_text` into `how_kind` and `how_count`; carry when it is not one. */
parse_how:
        mov     how_text, %al
        and     $0xDF, %al              /* upper case */
        mov     $kinds, %di
        mov     $kinds_end - kinds, %cx
        repne scasb
        jne     2f
        mov     %al, how_kind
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

/* AL: an ASCII hexadecimal digit (either case) in, its value out; carry when none. */
hex_digit:
        sub     $'0', %al
        jb      2f
        cmp     $9, %al
        jbe     1f
        and     $0xDF, %al
        sub     $'A' - '0', %al
        jb      2f
        cmp     $5, %al
        ja      2f
        add     $10, %al
1:      clc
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
        /* fall through */

/* Attribute controller registers 00h-14h and the DAC to DS:DI. A status read puts the
   flip-flop on the index, the index goes to 3C0h with the palette address source bit
   clear, the value comes from 3C1h; afterwards the display is enabled again (20h). */
read_registers:
        push    %es
        pushw   $0x40
        pop     %es
        mov     %es:0x63, %bp           /* CRT controller port: 3B4h or 3D4h */
        pop     %es
        add     $6, %bp                 /* input status 1 */
        xor     %bl, %bl
1:      mov     %bp, %dx
        in      %dx, %al
        mov     $0x3C0, %dx
        mov     %bl, %al
        out     %al, %dx
        inc     %dx
        in      %dx, %al
        stosb
        inc     %bl
        cmp     $ATTRIBUTE_REGISTERS, %bl
        jb      1b
        mov     %bp, %dx
        in      %dx, %al
        mov     $0x3C0, %dx
        mov     $0x20, %al
        out     %al, %dx
        mov     $0x3C7, %dx
        xor     %al, %al
        out     %al, %dx
        mov     $0x3C9, %dx
        mov     $768, %cx
2:      in      %dx, %al
        stosb
        loop    2b
        ret

/* The bank register of E or P as it is now, into `found_bank` and the header; for E
   the extensions' key first. */
find_bank_register:
        cmpb    $'E', how_kind
        jne     1f
        call    et4000_key
        mov     $0x3CD, %dx
        in      %dx, %al
        jmp     2f
1:      cmpb    $'P', how_kind
        jne     3f
        mov     $0x3CE, %dx
        mov     $0x09, %al
        out     %al, %dx
        inc     %dx
        in      %dx, %al
2:      mov     %al, found_bank
        mov     %al, dump_header + 15
3:      ret

et4000_key:
        mov     $0x3BF, %dx
        mov     $0x03, %al
        out     %al, %dx
        mov     $0x3D8, %dx
        mov     $0xA0, %al
        out     %al, %dx
        ret

/* Bank BL for reading: E the high nibble of 3CDh with the found write bank; P register
   09h = 16 x BL after the unlock; W nothing. */
select_read_bank:
        cmpb    $'E', how_kind
        jne     1f
        call    et4000_key
        mov     %bl, %al
        shl     $4, %al
        mov     found_bank, %ah
        and     $0x0F, %ah
        or      %ah, %al
        mov     $0x3CD, %dx
        out     %al, %dx
        ret
1:      cmpb    $'P', how_kind
        jne     2f
        mov     $0x3CE, %dx
        mov     $0x050F, %ax
        out     %ax, %dx
        mov     %bl, %ah
        shl     $4, %ah
        mov     $0x09, %al
        out     %ax, %dx
2:      ret

restore_bank_register:
        cmpb    $'E', how_kind
        jne     1f
        call    et4000_key
        mov     found_bank, %al
        mov     $0x3CD, %dx
        out     %al, %dx
        ret
1:      cmpb    $'P', how_kind
        jne     2f
        mov     $0x3CE, %dx
        mov     $0x09, %al
        mov     found_bank, %ah
        out     %ax, %dx
2:      ret

/* The 64K at AX:0000 to the file, in two halves through the buffer. */
dump_window:
        mov     %ax, window_segment
        xor     %bp, %bp
1:      push    %ds
        mov     %cs:window_segment, %ds
        mov     %bp, %si
        mov     $buffer, %di
        mov     $HALF_WINDOW / 2, %cx
        rep movsw
        pop     %ds
        push    %bx
        mov     $buffer, %dx
        mov     $HALF_WINDOW, %cx
        call    write_block
        pop     %bx
        add     $HALF_WINDOW, %bp
        jnz     1b
        ret

write_header:
        mov     how_kind, %al
        mov     %al, dump_header + 7
        mov     how_count, %al
        mov     %al, dump_header + 8
        mov     $dump_header, %dx
        mov     $16, %cx
        /* fall through */

/* Writes CX bytes from DS:DX to the dump file; ends SVGADUMP when DOS wrote fewer. */
write_block:
        mov     $0x40, %ah
        mov     handle, %bx
        push    %cx
        int     $0x21
        pop     %cx
        jc      write_failed
        cmp     %cx, %ax
        jne     write_failed
        ret

#include "dostools/dos_helpers.inc"
#include "dostools/dos_messages.inc"
/* INT 16h while PROGRAM runs: the first resident request gets the quiet answer;
   everything else goes on to the handler that was there before. */
int16_hook:
        cmp     $REQUEST_WORD, %ax
        jne     1f
        cmpb    $0, %cs:answered
        jne     1f
        movb    $1, %cs:answered
        mov     $REPLY_WORD, %ax
        mov     %ax, %bx
        mov     %ax, %cx
        iretw
1:      ljmp    *%cs:old_int16

usage_text:
        .ascii  "usage: SVGADUMP OUTFILE W1|En|Pn|V1|V2|Tn [PROGRAM [TAIL...]]\r\n"
usage_end:
cannot_write:
        .ascii  "SVGADUMP: cannot write the dump file\r\n"
cannot_write_end:
cannot_run:
        .ascii  "SVGADUMP: cannot run the program, DOS error "
cannot_run_end:
line_end:
        .ascii  "\r\n"
kinds:
        .ascii  "WEPVT"
kinds_end:

/* The file header; the fields are filled in. */
dump_header:
        .ascii  "SDMP"
        .fill   12, 1, 0

answered:
        .byte   0

        .section .bss
        .balign 2
old_int16:      .skip 4
saved_sp:       .skip 2
saved_ss:       .skip 2
handle:         .skip 2
window_segment: .skip 2
how_kind:       .skip 1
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
