/* DOSRUN.COM: runs a DOS program with its standard error handle sent to a file, and
   writes the program's return code into another file, for test harnesses whose DOS
   shell redirects standard output only.

     DOSRUN ERRFILE CODEFILE PROGRAM [TAIL...]

   ERRFILE receives everything PROGRAM writes to handle 2. CODEFILE receives the return
   code in decimal ("255"), or "E" and the DOS error number when PROGRAM could not be
   started ("E2": file not found). PROGRAM needs its extension (.EXE or .COM); the rest
   of the line, from the blank behind PROGRAM, is its command tail. DOSRUN itself ends
   with 0, or with 1 after a usage error or a file it could not create. */

        .code16
        .section .text, "ax"
        .globl  start
start:
        mov     $stack_top, %sp
        call    give_back_memory

        /* Three words of the command tail: ERRFILE, CODEFILE, PROGRAM. */
        mov     $err_name, %di
        call    take_word
        mov     $code_name, %di
        call    take_word
        mov     $program_name, %di
        call    take_word
        cmpb    $0, program_name
        je      usage

        /* The rest, from the blank behind PROGRAM, is the child's tail. */
        call    take_tail

        /* Handle 2 to ERRFILE; the old handle 2 is kept in a duplicate. */
        mov     $err_name, %dx
        call    create_file
        mov     %ax, %bx
        push    %bx
        mov     $0x45, %ah              /* duplicate handle 2 */
        push    %bx
        mov     $2, %bx
        int     $0x21
        mov     %ax, saved_stderr
        pop     %bx
        mov     $0x46, %ah              /* force handle 2 onto ERRFILE */
        mov     $2, %cx
        int     $0x21
        pop     %bx
        mov     $0x3E, %ah              /* close ERRFILE's own handle */
        int     $0x21

        /* EXEC, with the DOS error number in exec_error. */
        call    exec_program
        sti
        movw    $0, exec_error
        jnc     3f
        mov     %ax, exec_error
3:
        /* Handle 2 back as it was. */
        mov     $0x46, %ah
        mov     saved_stderr, %bx
        mov     $2, %cx
        int     $0x21
        mov     $0x3E, %ah
        mov     saved_stderr, %bx
        int     $0x21

        /* The return code, or E and the error number, as decimal text. */
        mov     $number_end, %di
        mov     exec_error, %ax
        test    %ax, %ax
        jnz     4f
        mov     $0x4D, %ah              /* return code of the child: AL */
        int     $0x21
        xor     %ah, %ah
        call    put_decimal
        jmp     5f
4:      call    put_decimal
        dec     %di
        movb    $'E', (%di)
5:      mov     $code_name, %dx
        call    create_file
        mov     %ax, %bx
        mov     $0x40, %ah              /* write the text */
        mov     %di, %dx
        mov     $number_end, %cx
        sub     %di, %cx
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21
        mov     $0x4C00, %ax
        int     $0x21

usage:
        mov     $usage_text, %dx
        mov     $usage_end - usage_text, %cx
fail:
        mov     $0x40, %ah              /* to standard output */
        mov     $1, %bx
        int     $0x21
        mov     $0x4C01, %ax
        int     $0x21

#include "dostools/dos_helpers.inc"
/* Creates (or empties) the file named at DS:DX; AX = its handle. Ends DOSRUN when the
   file cannot be made. */
create_file:
        mov     $0x3C, %ah
        xor     %cx, %cx
        int     $0x21
        jc      1f
        ret
1:      mov     $cannot_create, %dx
        mov     $cannot_create_end - cannot_create, %cx
        jmp     fail

usage_text:
        .ascii  "usage: DOSRUN ERRFILE CODEFILE PROGRAM [TAIL...]\r\n"
usage_end:
cannot_create:
        .ascii  "DOSRUN: cannot create a file\r\n"
cannot_create_end:

        .section .bss
        .balign 2
saved_sp:       .skip 2
saved_ss:       .skip 2
saved_stderr:   .skip 2
exec_error:     .skip 2
err_name:       .skip 128
code_name:      .skip 128
program_name:   .skip 128
child_tail:     .skip 128
number:         .skip 8
number_end:
stack:          .skip 512
stack_top:

        .section .note.GNU-stack, "", @progbits
