/* Start-up code of the viewer stub, up to the entry of the compiled code.

   The stub's code segment begins with a 3-byte jump, then the state record (offset 3),
   then the start-up code. DOS enters at CS:0000 with DS = ES = the program segment
   prefix and SS:SP in the banner area in front of the code segment. The jump goes to
   `stub_entry`: the viewer's (loader.S) first checks the stub's bytes, then comes here
   for the processor check; a program linked without one begins with the processor
   check. After it, `loader_start` runs: the viewer's checks the memory block and
   unpacks the program into a run area behind the load image, then enters start_386
   there; a program linked without one goes straight on to start_386 in its own code
   segment.

   Calling convention: compiled code is built with -mregparm=3, so the first three
   integer or pointer arguments travel in EAX, EDX and ECX and the rest on the stack;
   EBX, ESI, EDI and EBP are preserved by the callee. A 16-bit argument goes in
   zero-extended.
   Every call from here into C++ is a 32-bit `calll`, as gcc -m16 returns with `retl`. */

/* The preprocessor predefines i386 as 1, which would spoil the .arch lines. */
#undef i386

        .code16

/* ---- Entry: the jump at offset 0, in front of the state record --------------------- */

        .section .entry, "ax"
        .globl  _start
_start:
        .byte   0xE9                    /* near jump, always the 3-byte form */
        .word   stub_entry - (_start + 3)

/* Without a check of the stub the processor check comes first. */
        .weak   stub_entry
        .set    stub_entry, cpu_check

/* ---- Processor check ---------------------------------------------------------------

   The compiled code needs a 386. Before any of it runs, 8086 instructions alone find
   out what this processor is, from how FLAGS bits 12 to 15 behave:
   - 8086/8088: bits 12 to 15 always read back as 1;
   - 80286 in real mode: bits 12 to 14 (IOPL and NT) cannot be set, they read back 0;
   - 80386 and later: bits 12 to 14 can be set in real mode.
   This runs on the stack DOS gave us (the top of the banner area); a word pushed there
   never reaches the banner's first word. */

        .section .text.start, "ax"
        .arch   i8086
        .globl  cpu_check
cpu_check:
        pushf                           /* the flags as DOS left them */
        pushf
        pop     %ax
        and     $0x0FFF, %ax            /* try to clear bits 12 to 15 */
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        cmp     $0xF000, %ax
        je      no_386                  /* stuck at 1: 8086 or 8088 */
        mov     $0x7000, %ax            /* try to set bits 12 to 14 */
        push    %ax
        popf
        pushf
        pop     %ax
        test    $0x7000, %ax
        jz      no_386                  /* cannot be set: 80286 */
        popf
        jmp     loader_start

/* Refused like every other requirement: an empty line, the message, a line end on the
   standard error handle, exit code 255. */
no_386:
        popf
        mov     $need_386, %dx
        mov     $need_386_end - need_386, %cx
        jmp     refuse

need_386:
        .ascii  "\r\n80386 required.\r\n"
need_386_end:

/* Any refusal before the program runs: CS:DX the message with its line ends, CX its
   length. 8086 instructions only. A section of its own, so that the stub can keep it
   beside the check of its bytes, which must find it whole. */
        .section .text.refuse, "ax"
        .globl  refuse
refuse:
        push    %cs
        pop     %ds
        mov     $0x40, %ah              /* DOS: write to handle */
        mov     $2, %bx
        int     $0x21
        mov     $0x4CFF, %ax            /* DOS: terminate, exit code 255 */
        int     $0x21

/* Without an unpacker the program goes on in its own code segment. */
        .weak   loader_start
        .set    loader_start, start_386

/* ---- Set-up on a 386 ---------------------------------------------------------------

   From here on 32-bit registers exist. Entered with DS = the program segment prefix,
   in the code segment where the program runs. Compiled code expects DS = ES = SS = CS
   and a stack of its own with the upper half of ESP clear: gcc -m16 addresses the stack
   through ESP. */

        .section .text.start_386, "ax"
        .arch   i386
        .globl  start_386
start_386:
        cli
        mov     %ds, %ax                /* the program segment prefix */
        mov     %cs, %dx
        mov     %dx, %ds
        mov     %dx, %es
        mov     %dx, %ss
        movl    $__stack_top, %esp
        sti
        cld
        movzwl  %ax, %eax               /* first argument: psp_segment */
        calll   viewer_main             /* viewer_main(uint16_t), never returns */
        movw    $0x4CFF, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
