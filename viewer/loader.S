/* The viewer stub's loader: the check of the stub's own bytes, which the entry jump
   goes to, and the start-up code behind the processor check (start.S).
   It runs in the stub's code segment in the load image, on the banner stack DOS gave
   us, with ES = the program segment prefix, and

   1. checks every byte of the stub that is the same in every file, before any other
      code of it runs: a file cut inside the stub, or a stub damaged in any other way,
      must not run half a program;
   2. checks that the memory block DOS gave holds the prefix, the load image's pages
      and the run area;
   3. unpacks the program into the run segment behind the state record's page count:
      the record's other initial values, then the code and data; clears the
      zero-initialised data and the stack, and enters start_386 there, which sets
      DS = ES = SS = CS and the stack at the run area's top.

   The program reaches the payload through the prefix segment only, never through its
   own segments, so it does not matter that it runs away from the load image.
   The packed form is tools/stubpack/lz.h's; the packer writes stub_check_word.

   The head, in the order the linker script lays it out: the entry jump, the page count,
   the check word, the processor check with its message and the other message of the
   start-up code, then the check's own message, its code and the refusal, then the rest.
   What runs or is read before the check word is known cannot be checked: the entry
   jump, this check's code, its message and the refusal (all within the first
   STUB_CHECK_END bytes). They stand behind the processor check and the other message
   rather than right behind the check word, so that damage to the head's first bytes,
   too, is seen before it runs, at the price of the 87 bytes by which a cut file must
   then be longer to be caught.

   What the check cannot see:
   - damage to its own bytes, or to the entry jump: the processor then runs the damaged
     code, whatever it does;
   - a file cut in front of the end of the refusal (file offset 176 + STUB_CHECK_END at
     the latest): DOS loads what the file holds and the check's own code is missing;
   - memory that still holds this very stub from an earlier run at the same address,
     which then completes a cut file exactly as its lost bytes would have;
   - a damaged stub whose CRC happens to be equal: 1 in 65536 of the changes that are
     none of those payload/stub_check.h names as always seen (an odd number of changed
     bits, two less than 4095 bytes apart, a run of up to 16, two bytes exchanged). */

#include "payload/layout_defs.h"

/* The preprocessor predefines i386 as 1, which would spoil the .arch lines. */
#undef i386

        .code16

        .section .check_word, "a"
        .globl  stub_check_word
stub_check_word:
        .word   0                       /* written by the stub packer */

        .section .loader.messages, "a"
no_memory:
        .ascii  "\r\nInsufficient memory.\r\n"
no_memory_end:

/* 1. The check: CRC-16, polynomial 1021h, from FFFFh, over the whole code segment to
   the last byte of the end marker, with the page count and the check word taken out
   (set to zero here; the page count goes on in BP). Byte by byte without a table:
   x = (crc >> 8) ^ byte, x ^= x >> 4, crc = (crc << 8) ^ (x << 12) ^ (x << 5) ^ x.
   8086 instructions only, as the processor check comes behind it. DOS loads only what
   the file holds; behind a cut file memory keeps whatever it held before, and a run of
   zeros, or the bytes of another program, changes the CRC. */
        .section .loader.check, "ax"
        .arch   i8086
damaged:
        .ascii  "\r\nProgram file damaged.\r\n"
damaged_end:
        .globl  stub_entry
stub_entry:
        cld
        push    %cs
        pop     %ds
        xor     %ax, %ax
        xchg    %ax, STATE_OFFSET       /* image_pages, the builder's */
        mov     %ax, %bp
        xor     %ax, %ax
        xchg    %ax, stub_check_word
        mov     %ax, %di
        xor     %si, %si
        mov     $0xFFFF, %bx
        mov     $4, %cl
1:      lodsb
        xor     %bh, %al                /* x = (crc >> 8) ^ byte */
        mov     %al, %ah
        shr     %cl, %ah                /* AH = x >> 4, which the next step keeps */
        xor     %ah, %al                /* x ^= x >> 4 */
        mov     %bl, %bh
        mov     %al, %bl                /* crc = (crc << 8) ^ x */
        shl     %cl, %al                /* AX = x << 4 */
        xor     %al, %bh                /* ^ x << 12: bits 12 to 15 */
        shl     $1, %ax
        xor     %ax, %bx                /* ^ x << 5 */
        cmp     $STUB_CODE_BYTES, %si
        jb      1b
        mov     $damaged, %dx
        mov     $damaged_end - damaged, %cx
        cmp     %di, %bx
        jne     refuse
        jmp     cpu_check

/* CF = the next bit, from the top of DL; a fresh byte when DL is used up. Written out
   where it is wanted, as it is what the unpacker does most: a call and a return would
   double its instructions. */
        .macro  next_bit
        addb    %dl, %dl
        jnz     .Lbit\@
        movb    (%si), %dl
        incw    %si                     /* keeps CF, the 1 behind the bits */
        adcb    %dl, %dl
.Lbit\@:
        .endm

        .section .loader, "ax"
        .arch   i386
/* Entered from the processor check on a 386, with DS = CS, ES = the program segment
   prefix and BP = image_pages. */
        .globl  loader_start
loader_start:
        pushw   %es                     /* the program segment prefix, for start_386 */

/* A page count that does not cover the stub is damaged too: it would put the run area
   over the packed program while it is being unpacked. */
        movw    $damaged, %dx
        movw    $damaged_end - damaged, %cx
        cmpw    $LEAST_IMAGE_PAGES, %bp
        jb      refuse

/* 2. The memory block: the arena header in the paragraph below the prefix holds the
   block's size in paragraphs at offset 3. The sum is taken in 32 bits: the page count
   is any 16-bit value. */
        movzwl  %bp, %eax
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

/* 3. The run segment: the prefix plus the paragraphs just counted, less the run area.
   The page count goes into the record there; the packed bytes behind the head unpack
   behind it. */
        movw    %es, %bx
        addw    %ax, %bx
        subw    $RUN_AREA_PARAGRAPHS, %bx
        movw    %bx, %es
        movw    %bp, %es:STATE_OFFSET
        movw    $__head_end, %si
        movw    $__unpack_start, %di

/* The unpacker: DS:SI the packed bytes, ES:DI the program, DL the bit buffer (a 1
   behind the bits left, so that it reads zero when they are used up), BP the last
   offset negated, so that one LEA finds where a match copies from. Each token ends at
   a check for the end of the program. */
        movb    $0x80, %dl
after_match:
        cmpw    $__data_end, %di
        jae     unpacked
        next_bit
        jc      new_offset
        call    gamma                   /* literals: the count, then the bytes */
        rep movsb
        cmpw    $__data_end, %di
        jae     unpacked
        next_bit
        jc      new_offset
        call    gamma                   /* a match at the last offset: its length */
        jmp     copy
new_offset:
        call    gamma                   /* the offset's high part, plus 1 */
        decw    %cx
        movb    %cl, %ah
        lodsb                           /* the offset's low byte */
        notw    %ax                     /* -(offset - 1) - 1 */
        movw    %ax, %bp
        call    gamma                   /* the length, less 1 */
        incw    %cx
copy:   pushw   %si
        leaw    (%bp,%di), %si
        rep movsb %es:(%si), %es:(%di)
        popw    %si
        jmp     after_match

/* CX = an interlaced gamma code: from 1, for each 1 bit the next bit appended. The
   first bit is read on its own, so that the loop over the pairs ends on its own test
   without a jump back. */
gamma:  movw    $1, %cx
        next_bit
        jnc     2f
1:      next_bit
        adcw    %cx, %cx
        next_bit
        jc      1b
2:      ret

/* Zero-initialised data and the stack, four bytes at a time (the linker script puts
   their start on a 4-byte boundary), then the program in the run segment. */
unpacked:
        movw    $__cleared_dwords, %cx
        xorl    %eax, %eax
        rep stosl
        popw    %ds                     /* the program segment prefix */
        pushw   %es
        pushw   $start_386
        lretw

        .section .note.GNU-stack, "", @progbits
