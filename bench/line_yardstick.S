/* The hand-written yardstick of the line benchmark: a whole 256-colour line-coded
   picture decoded line by line into a line buffer and each line copied to the screen
   at A000h through the 64K banks of an ET4000. Real-mode 386 code, called from
   compiled code (gcc -m16 -mregparm=3): the argument in EAX, `calll` in and `retl` out,
   EBX, ESI, EDI, EBP, DS and ES kept, the direction flag clear.

   void line_yardstick_draw(const LineYardstick* job)

     struct LineYardstick {       offset
       uint32_t source;           0   far pointer to the first line's stream
       uint16_t buffer_segment;   4   line buffer at offset 0, width + 63 bytes
       uint16_t width;            6   pixels of a line, the bytes a line decodes to
       uint16_t height;           8   lines
       uint16_t dwords;           10  nonzero: copy with rep movsd, else rep movsb
     };

   A line stream is a sequence of items, each begun by a byte b: 00h-C0h is a literal
   (stosb), C1h-FFh a run of b AND 3Fh copies of the byte behind it (rep stosb). The line
   ends with the item that brings it to its width or beyond; the next line's stream
   follows at once. No line's stream is longer than two bytes a pixel, so normalising the
   source pointer before each line (offset below 16) keeps every line within its 64K
   segment and steps the source on through the load image.

   Line y lies at y * width in video memory: bank (y * width) >> 16 is selected through
   the segment select port 3CDh, read bank in the high nibble, write bank in the low,
   only when it changes. A line that reaches the end of its bank goes on at offset 0 of
   the next one. The ET4000's extensions are enabled once, with the key 03h to 3BFh,
   A0h to 3D8h. */

        .code16

        .set    screen_segment, 0xA000
        .set    segment_select, 0x3CD

        /* The job, copied to the stack frame (BP-relative, in SS). */
        .set    f_source_off, -2
        .set    f_source_seg, -4
        .set    f_buffer, -6
        .set    f_width, -8
        .set    f_lines_left, -10
        .set    f_dwords, -12
        .set    f_bank, -14             /* the selected bank, FFFFh for none yet */
        .set    f_address, -18          /* the screen address of the line, 32 bits */
        .set    frame_bytes, 18

        .section .text.line_yardstick_draw, "ax"
        .globl  line_yardstick_draw
line_yardstick_draw:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        pushw   %ds
        pushw   %es
        movl    %esp, %ebp
        subl    $frame_bytes, %esp
        movl    %eax, %ebx
        movw    (%ebx), %ax
        movw    %ax, f_source_off(%bp)
        movw    2(%ebx), %ax
        movw    %ax, f_source_seg(%bp)
        movw    4(%ebx), %ax
        movw    %ax, f_buffer(%bp)
        movw    6(%ebx), %ax
        movw    %ax, f_width(%bp)
        movw    8(%ebx), %ax
        movw    %ax, f_lines_left(%bp)
        movw    10(%ebx), %ax
        movw    %ax, f_dwords(%bp)
        movw    $0xFFFF, f_bank(%bp)
        movl    $0, f_address(%bp)
        cld

        movw    $0x3BF, %dx             /* the ET4000's extensions on */
        movb    $0x03, %al
        outb    %al, %dx
        movw    $0x3D8, %dx
        movb    $0xA0, %al
        outb    %al, %dx

        cmpw    $0, f_lines_left(%bp)
        je      9f

1:      /* Decode one line into the buffer: DS:SI the stream, ES:DI the buffer. */
        movw    f_source_seg(%bp), %ax
        movw    f_source_off(%bp), %si
        movw    %si, %dx
        shrw    $4, %dx
        addw    %dx, %ax
        movw    %ax, %ds
        andw    $0x0F, %si
        movw    f_buffer(%bp), %es
        xorw    %di, %di
        movw    f_width(%bp), %dx
        xorw    %cx, %cx
2:      lodsb
        cmpb    $0xC1, %al
        jae     3f
        stosb                           /* a literal */
        cmpw    %dx, %di
        jb      2b
        jmp     4f
3:      andb    $0x3F, %al              /* a run: count, then the value */
        movb    %al, %cl
        lodsb
        rep stosb
        cmpw    %dx, %di
        jb      2b
4:      movw    %ds, f_source_seg(%bp)
        movw    %si, f_source_off(%bp)

        /* Copy it to the screen: DS:SI the buffer, ES:DI video memory. */
        movw    f_buffer(%bp), %ds
        xorw    %si, %si
        movw    $screen_segment, %ax
        movw    %ax, %es
        movw    f_address(%bp), %di
        movw    f_address+2(%bp), %ax
        call    select_bank_ax
        movw    f_width(%bp), %cx
        movw    %di, %ax
        addw    %cx, %ax                /* carry: the line reaches the bank's end */
        jc      5f
        call    copy_cx
        jmp     6f
5:      movw    %ax, %bx                /* BX: the bytes for the next bank */
        subw    %ax, %cx
        call    copy_cx                 /* DI wraps to 0 */
        movw    f_address+2(%bp), %ax
        incw    %ax
        call    select_bank_ax
        movw    %bx, %cx
        call    copy_cx
6:      movzwl  f_width(%bp), %eax
        addl    %eax, f_address(%bp)
        decw    f_lines_left(%bp)
        jnz     1b

9:      movl    %ebp, %esp
        popw    %es
        popw    %ds
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl

/* Bank AX on both nibbles of 3CDh, unless it is the one selected. Keeps all but AX, DX. */
select_bank_ax:
        cmpw    f_bank(%bp), %ax
        je      1f
        movw    %ax, f_bank(%bp)
        movb    %al, %ah
        shlb    $4, %ah
        orb     %ah, %al
        movw    $segment_select, %dx
        outb    %al, %dx
1:      ret

/* CX bytes from DS:SI to ES:DI, by doublewords and the last 0-3 bytes, or by bytes. */
copy_cx:
        cmpw    $0, f_dwords(%bp)
        je      1f
        movw    %cx, %dx
        shrw    $2, %cx
        rep movsl
        movw    %dx, %cx
        andw    $3, %cx
1:      rep movsb
        ret

        .section .note.GNU-stack, "", @progbits
