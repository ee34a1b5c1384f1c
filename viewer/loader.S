/* The viewer stub's loader: the start-up code between the processor check and the
   program (platform/dos/startup.S jumps here on a 386). It runs in the stub's code
   segment in the load image, on the banner stack DOS gave us, with DS = ES = the
   program segment prefix, and

   1. checks the stub's bytes behind the head: a file cut inside the stub (or a stub
      damaged in any other way) must not run half a program;
   2. checks that the memory block DOS gave holds the prefix, the load image's pages
      and the run area;
   3. copies the head (entry jump, state record with the page count the builder wrote,
      this code) to offset 0 of the run segment, unpacks the program behind it, clears
      the zero-initialised data and the stack, and enters start_386 there, which sets
      DS = ES = SS = CS and the stack at the run area's top.

   The program reaches the payload through the prefix segment only, never through its
   own segments, so it does not matter that it runs away from the load image.
   The packed form is tools/stubpack/lz.h's; the packer writes packed_check. */

#include "payload/layout_defs.h"

/* The preprocessor predefines i386 as 1, which would spoil the .arch lines. */
#undef i386

        .code16
        .arch   i386
        .section .loader, "ax"
        .globl  loader_start
loader_start:
        cld
        pushw   %ds                     /* the program segment prefix, for start_386 */
        pushw   %cs
        popw    %ds

/* 1. The check word of everything behind the head, up to the last byte of the end
   marker: the word rotated left by one and each byte XORed into its low half. DOS
   loads only what the file holds; behind a cut file memory keeps whatever it held
   before, and a run of zeros, or the bytes of another program, changes the word.
   What the check cannot see: memory that still holds this very stub from an earlier
   run at the same address, which then completes the file exactly as its lost bytes
   would have, and a different stub whose word happens to be equal (1 in 65536). */
        movw    $__code_start, %si
        movw    $__checked_bytes, %cx
        xorw    %bx, %bx
1:      lodsb
        rolw    $1, %bx
        xorb    %al, %bl
        loop    1b
        movw    $damaged, %dx
        movw    $damaged_end - damaged, %cx
        cmpw    packed_check, %bx
        jne     refuse
/* A page count that does not cover the stub is damaged too: it would put the run area
   over the packed program while it is being unpacked. */
        cmpw    $((BANNER_BYTES + STUB_CODE_BYTES + 511) >> 9), g_state
        jb      refuse

/* 2. The memory block: the arena header in the paragraph below the prefix holds the
   block's size in paragraphs at offset 3. The sum is taken in 32 bits: the page count
   is any 16-bit value. */
        movzwl  g_state, %eax           /* image_pages, the first field of the state */
        shll    $5, %eax
        addl    $16 + RUN_GAP_PARAGRAPHS + RUN_AREA_PARAGRAPHS, %eax
        movw    %es, %bx
        decw    %bx
        movw    %bx, %fs
        movzwl  %fs:3, %ebx
        movw    $no_memory, %dx
        movw    $no_memory_end - no_memory, %cx
        cmpl    %eax, %ebx
        jb      refuse

/* 3. The run segment: the prefix plus the paragraphs just counted, less the run area. */
        movw    %es, %bx
        addw    %ax, %bx
        subw    $RUN_AREA_PARAGRAPHS, %bx
        movw    %bx, %es
        xorw    %si, %si
        xorw    %di, %di
        movw    $__code_start, %cx
        rep movsb

/* The unpacker: DS:SI the packed bytes, ES:DI the program, DL the bit buffer (a 1
   behind the bits left, so that it reads zero when they are used up), BP the last
   offset. Each token ends at a check for the end of the program. */
        movb    $0x80, %dl
after_match:
        cmpw    $__data_end, %di
        jae     unpacked
        call    next_bit
        jc      new_offset
        call    gamma                   /* literals: the count, then the bytes */
        rep movsb
        cmpw    $__data_end, %di
        jae     unpacked
        call    next_bit
        jc      new_offset
        call    gamma                   /* a match at the last offset: its length */
        jmp     copy
new_offset:
        call    gamma                   /* the offset's high part, plus 1 */
        decw    %cx
        movb    %cl, %ah
        lodsb                           /* the offset's low byte */
        incw    %ax
        movw    %ax, %bp
        call    gamma                   /* the length, less 1 */
        incw    %cx
copy:   pushw   %si
        movw    %di, %si
        subw    %bp, %si
        rep movsb %es:(%si), %es:(%di)
        popw    %si
        jmp     after_match

/* CX = an interlaced gamma code: from 1, for each 1 bit the next bit appended. */
gamma:  movw    $1, %cx
1:      call    next_bit
        jnc     2f
        call    next_bit
        adcw    %cx, %cx
        jmp     1b
2:      ret

/* CF = the next bit, from the top of DL; a fresh byte when DL is used up. */
next_bit:
        addb    %dl, %dl
        jnz     3f
        movb    (%si), %dl
        incw    %si                     /* keeps CF, the 1 behind the bits */
        adcb    %dl, %dl
3:      ret

/* Zero-initialised data and the stack, then the program in the run segment. */
unpacked:
        movw    $__cleared_bytes, %cx
        xorb    %al, %al
        rep stosb
        popw    %ds                     /* the program segment prefix */
        pushw   %es
        pushw   $start_386
        lretw

        .globl  packed_check
packed_check:
        .word   0                       /* written by the stub packer */
damaged:
        .ascii  "\r\nProgram file damaged.\r\n"
damaged_end:
no_memory:
        .ascii  "\r\nInsufficient memory.\r\n"
no_memory_end:

        .section .note.GNU-stack, "", @progbits
