/* OPRUN.COM: runs a DOS program with an operator at the keyboard and, if asked, a
   resident capture program beside it, and writes down what happened, for tests of a
   viewer's wait, keys and resident handshake.

     OPRUN SCRIPT RECORD PROGRAM [TAIL...]

   SCRIPT is read before PROGRAM starts; RECORD is written after it has ended. PROGRAM
   needs its extension; the rest of the line, from the blank behind it, is its command
   tail. Its handles are ours. OPRUN writes nothing to handle 2 and, after a failure
   only, a line to standard output.

   While PROGRAM runs, OPRUN keeps three vectors of its own, and puts the old ones back
   afterwards:
   - INT 08h (timer): counts every tick, and the ticks that reach it while PROGRAM's own
     timer hook is in place (the vector then no longer points here); at those it puts
     the operator's keys into the BIOS keyboard buffer.
   - INT 16h (keyboard), unless the script says no resident program: the private request
     AX = the signature word. The first is the start-up handshake: the quiet answer is
     AX = BX = CX = the reply word (the request word with its bytes swapped); the buffer
     answer AX = BX = the reply word, CX as the script says, DS:SI = the segments of
     four buffers that OPRUN allocated and filled; a silent resident program passes it
     on to the BIOS. Every later request is a palette handshake, answered AX = the reply
     word if the script says so, else passed on.
   - INT 10h (video): counts every call. AX = 1082h is the palette notice: the first one's
     ES, DX, BP and the 17 bytes at ES:DX are kept; with BP = the signature word and a
     resident program loaded the call is taken, otherwise passed on.

   SCRIPT (little-endian):
     0   4   "OPS1"
     4   1   resident program: 0 none, 1 silent, 2 quiet answer, 3 buffer answer
     5   1   bit 0: answer the palette handshake
     6   2   bytes of each buffer (buffer answer: 1 to 65520)
     8   2   CX of the buffer answer
     10  1   byte the buffers are filled with
     11  1   number of keys N, at most 16
     12  4N  each key: the tick (16 bits), then the word for the BIOS buffer (scan code
             high, character low). Tick 0: stored before PROGRAM starts; tick n: stored
             at the n-th timer tick that passes PROGRAM's own timer hook. Keys come in
             order of their ticks. The word 0000h is Ctrl-Break as the keyboard BIOS
             makes it: the buffer emptied, bit 7 of 0040:0071h set, INT 1Bh called, and
             0000h stored.

   RECORD (little-endian):
     0   4   "OREC"
     4   1   bit 0: PROGRAM ran; bit 1: INT 08h pointed here again when it ended (it put
             back what it found); bit 2: a tick passed through its own timer hook
     5   1   its return code (INT 21h AH=4Dh: AL)
     6   1   how it ended (AH of the same: 0 normally, 1 by Ctrl-C)
     7   1   keys stored
     8   1   keys not stored because the buffer was full
     9   1   keys still in the BIOS buffer when it ended (then thrown away)
     10  1   video mode (0040:0049h) before it started
     11  1   after it ended
     12  2   cursor shape (0040:0060h) before
     14  2   after
     16  4   BIOS tick count (0040:006Ch) right before it started
     20  4   right after it ended
     24  2   timer ticks while it ran
     26  2   of them, ticks that passed its own timer hook
     28  2   signature requests on INT 16h
     30  2   of them answered
     32  2   INT 10h calls while it ran
     34  2   palette notices (INT 10h AX=1082h)
     36  6   the first one's ES, DX and BP
     42  17  the 17 bytes at its ES:DX
     59  1   0
     60  16  BX and DX of the first four signature requests
     76  32  for each key, the count of timer ticks since the start when it was stored
             (0 for tick 0), FFFFh when it was not
     108 2   ticks that had passed its own timer hook at its first INT 10h call with
             the hook in place (a viewer's first call after its wait), FFFFh: none
     110 2   bytes of each buffer, 0 without the buffer answer
     112     the four buffers, plane 0 first, as PROGRAM left them

   Return codes: 0 done; 1 usage; 2 the script is missing or wrong; 3 PROGRAM could not
   be started (DOS error number on standard output); 4 the record could not be written;
   5 no memory for the buffers. */

#include "dostools/tool_defs.h"

#define RESIDENT_NONE 0
#define RESIDENT_SILENT 1
#define RESIDENT_QUIET 2
#define RESIDENT_BUFFERS 3

#define MAX_KEYS 16
#define SCRIPT_HEAD 12
#define RECORD_HEAD 112
#define MAX_BUFFER 65520

#define RAN 0x01
#define TIMER_BACK 0x02
#define HOOK_SEEN 0x04

/* BIOS data area, segment 0040h. */
#define BDA_KBD_HEAD 0x1A
#define BDA_KBD_TAIL 0x1C
#define BDA_VIDEO_MODE 0x49
#define BDA_CURSOR_SHAPE 0x60
#define BDA_TICKS 0x6C
#define BDA_BREAK_FLAG 0x71
#define BDA_KBD_START 0x80
#define BDA_KBD_END 0x82

        .code16
        .section .text, "ax"
        .globl  start
start:
        mov     $stack_top, %sp
        /* DOS does not clear the memory behind the file's image: the counters must
           start at zero. */
        cld
        mov     $script, %di
        mov     $stack, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        /* Give back all memory behind our image, so that the buffers and the child
           have room. */
        call    give_back_memory
        mov     $script_name, %di
        call    take_word
        mov     $record_name, %di
        call    take_word
        mov     $program_name, %di
        call    take_word
        cmpb    $0, program_name
        jne     1f
        mov     $usage_text, %dx
        mov     $usage_end - usage_text, %cx
        mov     $1, %al
        jmp     fail

        /* The rest, from the blank behind PROGRAM, is the child's tail. */
1:      call    take_tail

        call    read_script
        cmpb    $RESIDENT_BUFFERS, resident_mode
        jne     4f
        call    make_buffers
4:
        /* The screen as the child finds it. */
        push    %es
        mov     $0x40, %ax
        mov     %ax, %es
        mov     %es:BDA_VIDEO_MODE, %al
        mov     %al, rec_mode_before
        mov     %es:BDA_CURSOR_SHAPE, %ax
        mov     %ax, rec_cursor_before
        pop     %es

        /* Our vectors. */
        mov     $0x08, %al
        mov     $old_int08, %di
        mov     $timer_hook, %dx
        call    hook_vector
        mov     $0x10, %al
        mov     $old_int10, %di
        mov     $video_hook, %dx
        call    hook_vector
        cmpb    $RESIDENT_NONE, resident_mode
        je      5f
        mov     $0x16, %al
        mov     $old_int16, %di
        mov     $keyboard_hook, %dx
        call    hook_vector
5:
        /* The keys of tick 0, and the tick count at the start. */
        cli
        xor     %ax, %ax
        call    store_due_keys
        push    %es
        mov     $0x40, %ax
        mov     %ax, %es
        mov     %es:BDA_TICKS, %eax
        mov     %eax, rec_ticks_before
        pop     %es
        sti

        /* EXEC; interrupts stay off after it until our hooks are gone. */
        call    exec_program
        movw    $0, exec_error
        jnc     6f
        mov     %ax, exec_error
6:
        /* Right after the child: tick count, timer vector, keys left, screen. Interrupts
           stay off until our timer hook is gone. */
        push    %es
        mov     $0x40, %ax
        mov     %ax, %es
        mov     %es:BDA_TICKS, %eax
        mov     %eax, rec_ticks_after
        mov     %es:BDA_VIDEO_MODE, %al
        mov     %al, rec_mode_after
        mov     %es:BDA_CURSOR_SHAPE, %ax
        mov     %ax, rec_cursor_after
        mov     %es:BDA_KBD_TAIL, %ax
        sub     %es:BDA_KBD_HEAD, %ax
        jae     7f
        add     %es:BDA_KBD_END, %ax
        sub     %es:BDA_KBD_START, %ax
7:      shr     $1, %ax
        mov     %al, rec_keys_left
        mov     %es:BDA_KBD_TAIL, %ax    /* thrown away, so that nothing after us reads them */
        mov     %ax, %es:BDA_KBD_HEAD
        xor     %ax, %ax
        mov     %ax, %es
        cmpw    $timer_hook, %es:0x20
        jne     8f
        mov     %cs, %ax
        cmp     %ax, %es:0x22
        jne     8f
        orb     $TIMER_BACK, rec_flags
8:      pop     %es

        mov     $0x08, %al
        mov     $old_int08, %si
        call    restore_vector
        sti
        mov     $0x10, %al
        mov     $old_int10, %si
        call    restore_vector
        cmpb    $RESIDENT_NONE, resident_mode
        je      9f
        mov     $0x16, %al
        mov     $old_int16, %si
        call    restore_vector
9:
        mov     exec_error, %ax
        test    %ax, %ax
        jz      10f
        /* "OPRUN: cannot run the program, DOS error N" */
        call    print_exec_error
        mov     $0x4C03, %ax
        int     $0x21
10:
        orb     $RAN, rec_flags
        mov     $0x4D, %ah
        int     $0x21
        mov     %al, rec_code
        mov     %ah, rec_how
        mov     sum_ticks, %ax
        mov     %ax, rec_ticks_total
        mov     sum_hooked, %ax
        mov     %ax, rec_ticks_hooked
        mov     sum_requests, %ax
        mov     %ax, rec_requests
        mov     sum_answered, %ax
        mov     %ax, rec_answered
        mov     sum_video_calls, %ax
        mov     %ax, rec_video_calls
        mov     sum_notices, %ax
        mov     %ax, rec_notices

        call    write_record
        mov     $0x4C00, %ax
        int     $0x21

/* Ends OPRUN with return code AL after writing CX bytes from DS:DX to standard
   output. */
fail:
        push    %ax
        call    print
        pop     %ax
        mov     $0x4C, %ah
        int     $0x21

/* Reads and checks the script; ends OPRUN with 2 when it is not one. */
read_script:
        mov     $script_name, %dx
        mov     $0x3D00, %ax
        int     $0x21
        jc      bad_script
        mov     %ax, %bx
        mov     $0x3F, %ah
        mov     $script, %dx
        mov     $script_end - script + 1, %cx   /* one more: a longer file is wrong */
        int     $0x21
        pushf
        push    %ax
        mov     $0x3E, %ah
        int     $0x21
        pop     %cx
        popf
        jc      bad_script
        cmp     $SCRIPT_HEAD, %cx
        jb      bad_script
        cmpl    $0x3153504F, script     /* "OPS1" */
        jne     bad_script
        cmpb    $RESIDENT_BUFFERS, resident_mode
        ja      bad_script
        movzbw  key_count, %ax
        cmp     $MAX_KEYS, %ax
        ja      bad_script
        shl     $2, %ax
        add     $SCRIPT_HEAD, %ax
        cmp     %ax, %cx
        jne     bad_script
        cmpb    $RESIDENT_BUFFERS, resident_mode
        jne     1f
        mov     buffer_bytes, %ax
        test    %ax, %ax
        jz      bad_script
        cmp     $MAX_BUFFER, %ax
        ja      bad_script
        mov     %ax, rec_buffer_bytes
1:      /* No key is stored yet. */
        mov     $rec_key_ticks, %di
        mov     $0xFFFF, %ax
        mov     $MAX_KEYS, %cx
        rep stosw
        ret
bad_script:
        mov     $script_wrong, %dx
        mov     $script_wrong_end - script_wrong, %cx
        mov     $2, %al
        jmp     fail

/* Allocates the four buffers and fills them; ends OPRUN with 5 when DOS has no room. */
make_buffers:
        xor     %si, %si
1:      mov     buffer_bytes, %bx
        add     $15, %bx
        shr     $4, %bx
        mov     $0x48, %ah
        int     $0x21
        jc      2f
        mov     %ax, segment_list(%si)
        push    %es
        mov     %ax, %es
        xor     %di, %di
        mov     fill_byte, %al
        mov     buffer_bytes, %cx
        rep stosb
        pop     %es
        add     $2, %si
        cmp     $8, %si
        jb      1b
        ret
2:      mov     $no_memory, %dx
        mov     $no_memory_end - no_memory, %cx
        mov     $5, %al
        jmp     fail

/* Sets vector AL to CS:DX, keeping the old one at DS:DI. */
hook_vector:
        push    %es
        push    %ax
        mov     $0x35, %ah
        int     $0x21
        mov     %bx, (%di)
        mov     %es, 2(%di)
        pop     %ax
        mov     $0x25, %ah
        int     $0x21
        pop     %es
        ret

/* Sets vector AL back to the far pointer at DS:SI. */
restore_vector:
        push    %ds
        mov     $0x25, %ah
        lds     (%si), %dx
        int     $0x21
        pop     %ds
        ret

/* Writes the record file; ends OPRUN with 4 when it cannot. */
write_record:
        mov     $record_name, %dx
        mov     $0x3C, %ah
        xor     %cx, %cx
        int     $0x21
        jc      cannot_write_record
        mov     %ax, handle
        mov     $record, %dx
        mov     $RECORD_HEAD, %cx
        call    write_block
        cmpw    $0, rec_buffer_bytes
        je      2f
        xor     %si, %si
1:      push    %ds
        mov     rec_buffer_bytes, %cx
        mov     segment_list(%si), %ax
        mov     handle, %bx
        mov     %ax, %ds
        xor     %dx, %dx
        mov     $0x40, %ah
        push    %cx
        int     $0x21
        pop     %cx
        pop     %ds
        jc      cannot_write_record
        cmp     %cx, %ax
        jne     cannot_write_record
        add     $2, %si
        cmp     $8, %si
        jb      1b
2:      mov     $0x3E, %ah
        mov     handle, %bx
        int     $0x21
        ret

/* Writes CX bytes from DS:DX to the record file. */
write_block:
        mov     $0x40, %ah
        mov     handle, %bx
        push    %cx
        int     $0x21
        pop     %cx
        jc      cannot_write_record
        cmp     %cx, %ax
        jne     cannot_write_record
        ret
cannot_write_record:
        mov     $cannot_write, %dx
        mov     $cannot_write_end - cannot_write, %cx
        mov     $4, %al
        jmp     fail

#include "dostools/dos_helpers.inc"
#include "dostools/dos_messages.inc"
/* Stores the keys whose tick is AX or less that are not stored yet, in order. Runs
   with interrupts disabled and DS = CS. */
store_due_keys:
        push    %bx
        push    %si
1:      movzbw  next_key, %si
        movzbw  key_count, %bx
        cmp     %bx, %si
        jae     2f
        shl     $2, %si
        cmp     %ax, keys(%si)
        ja      2f
        push    %ax
        mov     keys + 2(%si), %ax
        call    put_key
        pop     %ax
        shr     $1, %si
        mov     sum_ticks, %bx
        mov     %bx, rec_key_ticks(%si)
        incb    next_key
        jmp     1b
2:      pop     %si
        pop     %bx
        ret

/* Puts the key word AX into the BIOS keyboard buffer (the ring 0040:0080h-0082h, head
   at 001Ah, tail at 001Ch; one slot stays free). The word 0000h is Ctrl-Break: the
   buffer is emptied, the break flag set and the break hook (INT 1Bh) called first, as
   the keyboard BIOS does. DS = CS. */
put_key:
        push    %es
        push    %bx
        push    %cx
        mov     $0x40, %bx
        mov     %bx, %es
        test    %ax, %ax
        jnz     1f
        mov     %es:BDA_KBD_HEAD, %bx
        mov     %bx, %es:BDA_KBD_TAIL
        orb     $0x80, %es:BDA_BREAK_FLAG
        push    %ax
        push    %ds
        push    %es
        int     $0x1B
        pop     %es
        pop     %ds
        pop     %ax
1:      mov     %es:BDA_KBD_TAIL, %bx
        mov     %bx, %cx
        add     $2, %cx
        cmp     %es:BDA_KBD_END, %cx
        jb      2f
        mov     %es:BDA_KBD_START, %cx
2:      cmp     %es:BDA_KBD_HEAD, %cx
        je      3f
        mov     %ax, %es:(%bx)
        mov     %cx, %es:BDA_KBD_TAIL
        incb    rec_keys_stored
        jmp     4f
3:      incb    rec_keys_dropped
4:      pop     %cx
        pop     %bx
        pop     %es
        ret

/* INT 08h while the child runs. The vector pointing elsewhere means that the child
   hooked the timer and chains to us: such a tick is one of its own, and the keys due
   at it are stored. */
timer_hook:
        push    %ds
        push    %es
        push    %ax
        push    %cs
        pop     %ds
        incw    sum_ticks
        xor     %ax, %ax
        mov     %ax, %es
        cmpw    $timer_hook, %es:0x20
        jne     1f
        mov     %cs, %ax
        cmp     %ax, %es:0x22
        je      2f
1:      incw    sum_hooked
        orb     $HOOK_SEEN, rec_flags
        mov     sum_hooked, %ax
        call    store_due_keys
2:      pop     %ax
        pop     %es
        pop     %ds
        ljmp    *%cs:old_int08

/* INT 16h while the child runs: the resident capture program's private request. */
keyboard_hook:
        cmp     $REQUEST_WORD, %ax
        je      1f
        ljmp    *%cs:old_int16
1:      push    %si
        mov     %cs:sum_requests, %si
        incw    %cs:sum_requests
        cmp     $4, %si
        jae     2f
        shl     $2, %si
        mov     %bx, %cs:rec_request_regs(%si)
        mov     %dx, %cs:rec_request_regs + 2(%si)
        shr     $2, %si
2:      test    %si, %si
        pop     %si
        jnz     palette_handshake
        cmpb    $RESIDENT_QUIET, %cs:resident_mode
        je      3f
        cmpb    $RESIDENT_BUFFERS, %cs:resident_mode
        je      4f
        ljmp    *%cs:old_int16          /* silent: the BIOS leaves AX as it was */
3:      mov     $REPLY_WORD, %ax
        mov     %ax, %bx
        mov     %ax, %cx
        incw    %cs:sum_answered
        iretw
4:      mov     $REPLY_WORD, %ax
        mov     %ax, %bx
        mov     %cs:buffers_cx, %cx
        push    %cs
        pop     %ds
        mov     $segment_list, %si
        incw    sum_answered
        iretw
palette_handshake:
        testb   $0x01, %cs:palette_answer
        jz      5f
        mov     $REPLY_WORD, %ax
        incw    %cs:sum_answered
        iretw
5:      ljmp    *%cs:old_int16

/* INT 10h while the child runs: counted; the palette notice recorded and, with a
   resident program loaded and BP = the signature word, taken. */
video_hook:
        incw    %cs:sum_video_calls
        cmpw    $0xFFFF, %cs:rec_wait_end
        jne     1f
        /* The first call while the timer vector points elsewhere: the end of a wait. */
        push    %es
        push    %ax
        xor     %ax, %ax
        mov     %ax, %es
        cmpw    $timer_hook, %es:0x20
        jne     4f
        mov     %cs, %ax
        cmp     %ax, %es:0x22
        je      5f
4:      mov     %cs:sum_hooked, %ax
        mov     %ax, %cs:rec_wait_end
5:      pop     %ax
        pop     %es
1:      cmp     $0x1082, %ax
        je      6f
        ljmp    *%cs:old_int10
6:      incw    %cs:sum_notices
        cmpw    $1, %cs:sum_notices
        jne     2f
        mov     %es, %cs:rec_notice_es
        mov     %dx, %cs:rec_notice_dx
        mov     %bp, %cs:rec_notice_bp
        pushf
        push    %ds
        push    %es
        push    %si
        push    %di
        push    %cx
        push    %es
        pop     %ds
        mov     %dx, %si
        push    %cs
        pop     %es
        mov     $rec_notice_bytes, %di
        mov     $17, %cx
        cld
        rep movsb
        pop     %cx
        pop     %di
        pop     %si
        pop     %es
        pop     %ds
        popf
2:      cmpb    $RESIDENT_NONE, %cs:resident_mode
        je      3f
        cmp     $REQUEST_WORD, %bp
        jne     3f
        iretw
3:      ljmp    *%cs:old_int10

usage_text:
        .ascii  "usage: OPRUN SCRIPT RECORD PROGRAM [TAIL...]\r\n"
usage_end:
script_wrong:
        .ascii  "OPRUN: the script is missing or not one\r\n"
script_wrong_end:
no_memory:
        .ascii  "OPRUN: no memory for the buffers\r\n"
no_memory_end:
cannot_write:
        .ascii  "OPRUN: cannot write the record\r\n"
cannot_write_end:
cannot_run:
        .ascii  "OPRUN: cannot run the program, DOS error "
cannot_run_end:

/* The record's fixed part, filled in as the run goes. */
        .balign 2
record:
        .ascii  "OREC"
rec_flags:              .byte 0
rec_code:               .byte 0
rec_how:                .byte 0
rec_keys_stored:        .byte 0
rec_keys_dropped:       .byte 0
rec_keys_left:          .byte 0
rec_mode_before:        .byte 0
rec_mode_after:         .byte 0
rec_cursor_before:      .word 0
rec_cursor_after:       .word 0
rec_ticks_before:       .long 0
rec_ticks_after:        .long 0
rec_ticks_total:        .word 0
rec_ticks_hooked:       .word 0
rec_requests:           .word 0
rec_answered:           .word 0
rec_video_calls:        .word 0
rec_notices:            .word 0
rec_notice_es:          .word 0
rec_notice_dx:          .word 0
rec_notice_bp:          .word 0
rec_notice_bytes:       .fill 17, 1, 0
                        .byte 0
rec_request_regs:       .fill 16, 1, 0
rec_key_ticks:          .fill 2 * MAX_KEYS, 1, 0
rec_wait_end:           .word 0xFFFF
rec_buffer_bytes:       .word 0
record_end:
        .if record_end - record - RECORD_HEAD
        .error "the record's fixed part is not RECORD_HEAD bytes"
        .endif

        .section .bss
        .balign 2
/* The script as read. */
script:                 .skip 4
resident_mode:          .skip 1
palette_answer:         .skip 1
buffer_bytes:           .skip 2
buffers_cx:             .skip 2
fill_byte:              .skip 1
key_count:              .skip 1
keys:                   .skip 4 * MAX_KEYS
script_end:
                        .skip 1
        .balign 2
/* Counters of the hooks, copied into the record at the end. */
sum_ticks:              .skip 2
sum_hooked:             .skip 2
sum_requests:           .skip 2
sum_answered:           .skip 2
sum_video_calls:        .skip 2
sum_notices:            .skip 2
next_key:               .skip 1
        .balign 2
segment_list:           .skip 8
old_int08:              .skip 4
old_int10:              .skip 4
old_int16:              .skip 4
saved_sp:               .skip 2
saved_ss:               .skip 2
exec_error:             .skip 2
handle:                 .skip 2
number:                 .skip 8
number_end:
script_name:            .skip 128
record_name:            .skip 128
program_name:           .skip 128
child_tail:             .skip 128
stack:                  .skip 512
stack_top:

        .section .note.GNU-stack, "", @progbits
