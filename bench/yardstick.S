/* Hand-written decoders and copies for the decoding benchmark: the yardstick that the
   compiled plane stream decoder is measured against, and plain copies of a plane for
   reference. Real-mode 386 code, called from compiled code (gcc -m16 -mregparm=3):
   arguments in EAX, EDX, ECX, `calll` in and `retl` out, EBX, ESI, EDI, EBP, DS and ES
   kept, the direction flag clear.

   Each takes a far pointer to its source (segment in the high word, offset in the low
   word), the segment of its target (written from offset 0) and a byte count below
   10000h. The source must not cross the end of its segment: give a normalised pointer
   (offset below 16) to a stream or block shorter than 65520 bytes. */

        .code16

/* void yardstick_decode(uint32_t source, uint16_t target_segment, uint16_t plane_bytes)

   One plane stream: a flag byte (lodsb) opens each group of up to eight items; bit i
   of it, bit 0 first, makes item i a run (count, value: rep stosb) or a literal (one
   byte: movsb). The output bound is looked at once per item: a literal ends decoding
   when it fills the plane, a run is cut at the plane's end. The flag sits in BL with a
   mark bit in BH above it, so that one shift yields the item's bit and, when the mark
   itself comes out, the end of the group. */
        .section .text.yardstick_decode, "ax"
        .globl  yardstick_decode
yardstick_decode:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        pushw   %ds
        pushw   %es
        movzwl  %ax, %esi
        shrl    $16, %eax
        movw    %ax, %ds
        movw    %dx, %es
        xorl    %edi, %edi
        movzwl  %cx, %ebp               /* EBP: the end of the plane */
        testl   %ebp, %ebp
        jz      3f
1:      lodsb                           /* a flag byte */
        movb    %al, %bl
        movb    $1, %bh                 /* the mark above its eight bits */
2:      shrw    $1, %bx
        jc      4f
        movsb                           /* a literal */
        cmpw    %bp, %di
        jb      2b
3:      popw    %es
        popw    %ds
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl
4:      jz      1b                      /* the mark came out: the group is done */
        lodsw                           /* a run: AL = count, AH = value */
        movzbl  %al, %ecx
        movb    %ah, %al
        leal    (%edi,%ecx), %edx
        cmpl    %ebp, %edx
        jae     5f
        rep stosb
        jmp     2b
5:      movl    %ebp, %ecx              /* the run reaches the plane's end: cut it */
        subl    %edi, %ecx
        rep stosb
        jmp     3b

/* void copy_bytes(uint32_t source, uint16_t target_segment, uint16_t count): rep movsb.
   void copy_dwords(...): rep movsd, then the last 0 to 3 bytes with rep movsb. */
        .section .text.copy_bytes, "ax"
        .globl  copy_bytes
copy_bytes:
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movw    %ax, %si
        shrl    $16, %eax
        movw    %ax, %ds
        movw    %dx, %es
        xorw    %di, %di
        rep movsb
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        retl

        .section .text.copy_dwords, "ax"
        .globl  copy_dwords
copy_dwords:
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movw    %ax, %si
        shrl    $16, %eax
        movw    %ax, %ds
        movw    %dx, %es
        xorw    %di, %di
        movw    %cx, %dx
        shrw    $2, %cx
        rep movsl
        movw    %dx, %cx
        andw    $3, %cx
        rep movsb
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        retl

        .section .note.GNU-stack, "", @progbits
