/* The DOS side of the seam in assembly: the one routine through which every software
   interrupt of the compiled code goes, and the program's two hardware-interrupt
   handlers.

   Calling convention: compiled code is built with -mregparm=3, so the first three
   integer or pointer arguments travel in EAX, EDX and ECX; EBX, ESI, EDI and EBP are
   preserved by the callee. Calls between compiled code and this file are 32-bit
   (`calll`, `retl`), as gcc -m16 makes them. */

#include "platform/dos/regs_offsets.h"
#include "platform/dos/state_offsets.h"

/* The preprocessor predefines i386 as 1, which would spoil the .arch line. */
#undef i386

        .code16
        .arch   i386

/* ---- Software interrupts: void int_call(uint8_t vector, Regs& r) --------------------

   In: AL = vector (10h, 16h or 21h), EDX = &r. The handler gets every register and DS,
   ES from the record; afterwards every register, DS, ES and FLAGS go back into it.
   Around the INT all 32-bit registers of the caller are saved, since a BIOS may change
   their upper halves; the program's DS and ES come back from SS (a resident program may
   return with DS pointing into itself), then CLD and a clean ESP. Any other vector is
   not called: the record comes back with only the carry flag set. */

        .section .text.int_call, "ax"
        .globl  int_call
int_call:
        pushal
        pushw   %dx                     /* the record, for after the INT */
        movw    %dx, %bx                /* offsets below 10000h: 16-bit addressing */
        movw    $int_10, %cx
        cmpb    $0x10, %al
        je      1f
        movw    $int_16, %cx
        cmpb    $0x16, %al
        je      1f
        movw    $int_21, %cx
        cmpb    $0x21, %al
        je      1f
        movw    $1, REGS_FLAGS(%bx)     /* unknown vector: carry, nothing called */
        popw    %dx
        popal
        retl
1:      pushw   %cx                     /* where RETW below goes: the INT to make */
        movl    REGS_EAX(%bx), %eax
        movl    REGS_ECX(%bx), %ecx
        movl    REGS_EDX(%bx), %edx
        movl    REGS_ESI(%bx), %esi
        movl    REGS_EDI(%bx), %edi
        movl    REGS_EBP(%bx), %ebp
        movw    REGS_ES(%bx), %es
        pushw   REGS_DS(%bx)
        movl    REGS_EBX(%bx), %ebx
        popw    %ds
        retw

int_10: int     $0x10
        jmp     2f
int_16: int     $0x16
        jmp     2f
int_21: int     $0x21

2:      pushfw
        pushw   %ds
        pushw   %es
        pushl   %ebx
        movw    %ss, %bx                /* SS is the program's segment throughout */
        movw    %bx, %ds
        movw    %bx, %es
        movw    %sp, %bx
        movw    10(%bx), %bx            /* the record */
        movl    %eax, REGS_EAX(%bx)
        movl    %ecx, REGS_ECX(%bx)
        movl    %edx, REGS_EDX(%bx)
        movl    %esi, REGS_ESI(%bx)
        movl    %edi, REGS_EDI(%bx)
        movl    %ebp, REGS_EBP(%bx)
        popl    REGS_EBX(%bx)
        popw    REGS_ES(%bx)
        popw    REGS_DS(%bx)
        popw    REGS_FLAGS(%bx)
        popw    %dx
        cld
        movzwl  %sp, %esp
        popal
        retl

/* ---- Hardware interrupt handlers ---------------------------------------------------

   Entered with any DS and SS; they address the state record through CS. */

        .section .text.handlers, "ax"

/* INT 08h during the wait: one indivisible 16-bit increment of tick_count, then on to
   the handler that was installed before, which acknowledges the interrupt and returns
   from it. Nothing else is changed, not even the flags beyond those of the INC. */
        .globl  timer_tick_thunk
timer_tick_thunk:
        incw    %cs:g_state + STATE_TICK_COUNT
        ljmpw   *%cs:g_state + STATE_OLD_TIMER_VECTOR

/* INT 23h, which DOS issues in the middle of the key read when it sees Ctrl-C or
   Ctrl-Break. The program does not go back to DOS from here: the program's segments
   and its own stack again, then break_handler(), which ends the run through 4Ch. */
        .globl  break_handler_thunk
break_handler_thunk:
        cli
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movl    $__stack_top, %esp
        sti
        cld
        calll   break_handler           /* break_handler(), never returns */
        movw    $0x4CFF, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
