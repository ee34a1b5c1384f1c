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

#include "payload/layout_defs.h"

#define REQUEST_WORD ((SIGNATURE_HIGH << 8) | SIGNATURE_LOW)
#define REPLY_WORD ((SIGNATURE_LOW << 8) | SIGNATURE_HIGH)
#define HALF_PLANE 0x8000
#define ATTRIBUTE_REGISTERS 21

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
        mov     $program_name, %di
        call    take_word
        cmpb    $0, program_name
        je      dump

        /* The rest of the line is the child's tail: length byte, text, carriage return. */
        mov     $child_tail + 1, %di
        xor     %cx, %cx
1:      lodsb
        cmp     $0x0D, %al
        je      2f
        stosb
        inc     %cx
        cmp     $126, %cx
        jb      1b
2:      movb    $0x0D, (%di)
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

        /* EXEC. */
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
        jnc     3f
        /* EXEC failed: "VGADUMP: cannot run the program, DOS error N". */
        call    print_exec_error
        mov     $0x4C03, %ax
        int     $0x21
3:      mov     $0x4D, %ah              /* the child's return code: AL */
        int     $0x21
        mov     %al, dump_header + 6
        orb     $0x02, dump_header + 5

dump:
        /* The mode, from the BIOS data area. */
        push    %es
        mov     $0x40, %ax
        mov     %ax, %es
        mov     %es:0x49, %al
        mov     %al, dump_header + 4
        mov     %es:0x63, %ax           /* CRT controller port: 3B4h or 3D4h */
        add     $6, %ax                 /* input status 1: 3BAh or 3DAh */
        mov     %ax, status_port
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
        mov     $out_name, %dx
        mov     $0x3C, %ah
        xor     %cx, %cx
        int     $0x21
        jc      write_failed
        mov     %ax, handle

        mov     $dump_header, %dx
        mov     $8, %cx
        call    write_block

        /* On a VGA: keep the graphics controller's read map select and mode, and
           select read mode 0 (mode register bit 3 clear). */
        testb   $0x01, dump_header + 5
        jz      5f
        mov     $0x3CE, %dx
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
5:
        /* Planes 0 to 3, each in two halves of 32K through our buffer. */
        xor     %bl, %bl
6:      mov     $0x3CE, %dx
        mov     $0x04, %al
        mov     %bl, %ah
        out     %ax, %dx
        xor     %bp, %bp
7:      push    %ds
        mov     $0xA000, %ax
        mov     %ax, %ds
        mov     %bp, %si
        mov     $buffer, %di
        mov     $HALF_PLANE / 2, %cx
        rep movsw
        pop     %ds
        push    %bx
        mov     $buffer, %dx
        mov     $HALF_PLANE, %cx
        call    write_block
        pop     %bx
        add     $HALF_PLANE, %bp
        jnz     7b
        inc     %bl
        cmp     $4, %bl
        jb      6b

        testb   $0x01, dump_header + 5
        jz      close_file

        /* VGA: the graphics controller as it was. */
        mov     $0x3CE, %dx
        mov     $0x04, %al
        mov     saved_read_map, %ah
        out     %ax, %dx
        mov     $0x05, %al
        mov     saved_gc_mode, %ah
        out     %ax, %dx

        /* Attribute controller registers: a status read puts the flip-flop on the
           index, the index goes to 3C0h with the palette address source bit clear,
           the value comes from 3C1h. Afterwards the display is enabled again (20h). */
        mov     $vga_registers, %di
        xor     %bl, %bl
8:      mov     status_port, %dx
        in      %dx, %al
        mov     $0x3C0, %dx
        mov     %bl, %al
        out     %al, %dx
        inc     %dx
        in      %dx, %al
        stosb
        inc     %bl
        cmp     $ATTRIBUTE_REGISTERS, %bl
        jb      8b
        mov     status_port, %dx
        in      %dx, %al
        mov     $0x3C0, %dx
        mov     $0x20, %al
        out     %al, %dx

        /* DAC: read index 0, then red, green and blue of every colour in turn. */
        mov     $0x3C7, %dx
        xor     %al, %al
        out     %al, %dx
        mov     $0x3C9, %dx
        mov     $768, %cx
9:      in      %dx, %al
        stosb
        loop    9b

        mov     $vga_registers, %dx
        mov     $ATTRIBUTE_REGISTERS + 768, %cx
        call    write_block

close_file:
        mov     $0x3E, %ah
        mov     handle, %bx
        int     $0x21
        mov     $0x4C00, %ax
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

/* Writes CX bytes from DS:DX to the dump file; ends VGADUMP when DOS wrote fewer. */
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
        .ascii  "usage: VGADUMP OUTFILE [PROGRAM [TAIL...]]\r\n"
usage_end:
cannot_write:
        .ascii  "VGADUMP: cannot write the dump file\r\n"
cannot_write_end:
cannot_run:
        .ascii  "VGADUMP: cannot run the program, DOS error "
cannot_run_end:
line_end:
        .ascii  "\r\n"

/* The file header; mode, flags and return code are filled in. */
dump_header:
        .ascii  "VDMP"
        .byte   0, 0, 0, 0

answered:
        .byte   0

        .section .bss
        .balign 2
old_int16:      .skip 4
saved_sp:       .skip 2
saved_ss:       .skip 2
status_port:    .skip 2
handle:         .skip 2
saved_read_map: .skip 1
saved_gc_mode:  .skip 1
number:         .skip 8
number_end:
out_name:       .skip 128
program_name:   .skip 128
child_tail:     .skip 128
vga_registers:  .skip ATTRIBUTE_REGISTERS + 768
        .balign 2
buffer:         .skip HALF_PLANE
stack:          .skip 512
stack_top:

        .section .note.GNU-stack, "", @progbits
