// Everything the viewer core knows of the machine it runs on. The DOS stub implements
// this with inline assembly (platform/dos), the host with calls into the emulated PC
// (platform/host). No other header of either target is seen by the core.
//
// The seam knows two things of the core: its one call back, break_handler() below, and
// the two fields of the state record that the timer handler counts in and chains
// through (base/viewer_state.h).
#pragma once

#include <stdint.h>

#include "base/regs.h"

// I/O ports get a type of their own so that a port and a value cannot be swapped.
enum class Port : uint16_t {};
constexpr Port port(uint16_t number) { return Port(number); }
constexpr uint16_t port_number(Port p) { return uint16_t(p); }

uint8_t port_in8(Port p);
void port_out8(Port p, uint8_t value);
// The low byte goes to port p, the high byte to port p + 1: an index and its data.
void port_out16(Port p, uint16_t value);
// The same write with its two bytes apart: `low` to port p, `high` to port p + 1.
void port_out_pair(Port p, uint8_t low, uint8_t high);

void interrupts_off();
void interrupts_on();

// A short pause between two accesses to one chip, for a register that needs a moment
// after it was written before it is read: a jump to the next instruction, which also
// empties the processor's prefetch queue. It stays in the code however it is compiled.
void io_delay();

// Memory outside the program's own data, by segment and offset. An access never
// crosses the end of its segment (offset FFFFh), as a real-mode CPU would fault there.
uint8_t far_read8(uint16_t seg, uint16_t off);
uint16_t far_read16(uint16_t seg, uint16_t off);
void far_write8(uint16_t seg, uint16_t off, uint8_t value);
void far_write16(uint16_t seg, uint16_t off, uint16_t value);
// The low byte of the BIOS's timer tick count (0040:006Ch), which INT 08h advances
// 18.2 times a second. It leaves both windows below as they were, so that a poll inside
// a loop over them (a retrace wait between two groups of DAC bytes) can bound itself.
uint8_t bios_tick_low();

// Two far windows for bulk work: a source that is only read and a target that is
// written, each selected once by segment and then addressed by offset alone. On DOS the
// source window is FS and the target GS, so that a loop over them loads no segment
// register. A window holds until it is selected again, except that a far_read/far_write
// above reuses the source window's register and a software interrupt may change both:
// select them again after either. Port operations and interrupts on/off keep them.
// Every range stays within its segment: offset + count never passes 10000h.
void select_source(uint16_t seg);
void select_target(uint16_t seg);
uint8_t source_read8(uint16_t off);
// The byte at `off`, and `off` moved on past it.
uint8_t source_next8(uint16_t& off);
void target_write8(uint16_t off, uint8_t value);
// `count` bytes of `value` (or `count` words, for video memory 16 bits at a time) from
// target offset `off` on; `off` ends behind them.
void target_fill8(uint16_t& off, uint16_t count, uint8_t value);
void target_fill16(uint16_t& off, uint16_t count, uint16_t value);

// A tight decoding loop may borrow ES for the target window for its whole length, so
// that each byte it stores is one string instruction: between target_borrow_es() and
// target_return_es() only the two stores below may run (no other call, no compiled copy,
// no software interrupt), and the target window must have been selected.
void target_borrow_es();
void target_return_es();
// At ES:off, `off` moved on past what was stored.
void target_store8_es(uint16_t& off, uint8_t value);
void target_fill8_es(uint16_t& off, uint16_t count, uint8_t value);
// From the source window at `source_off` to ES:`target_off`: one byte (one string move),
// or `count` bytes in ascending order; both offsets end behind them.
void move_to_target8_es(uint16_t& source_off, uint16_t& target_off);
void copy_to_target_es(uint16_t& source_off, uint16_t& target_off, uint16_t count);
// `count` bytes from the source window at `source_off` to the target window at
// `target_off`, in ascending order; both offsets end behind them.
void copy_to_target(uint16_t& source_off, uint16_t& target_off, uint16_t count);

// A software interrupt (10h, 16h or 21h) with the registers of `r`, which receives the
// registers and flags as the handler left them.
extern "C" void int_call(uint8_t vector, Regs& r);

// Where an object of the program's own data, or one of its constant texts, lies as
// seen from real mode: for DS:DX or ES:DI arguments of the calls above, which read at
// most its first `bytes` bytes.
FarPtr data_address(const void* p, uint16_t bytes);

// Entry points of the program's two hardware-interrupt handlers, for DOS function 25h.
// The timer handler adds 1 to tick_count with one instruction and jumps on to
// old_timer_vector, which acknowledges the interrupt. The break handler (INT 23h,
// entered by DOS in the middle of a key read) addresses the program's own data and
// stack again and calls break_handler(), which never returns.
FarPtr timer_tick_entry();
FarPtr break_handler_entry();

// The core's one call back from the seam: entered through break_handler_entry() when
// DOS sees Ctrl-C or Ctrl-Break during the key read of the key phase. Defined by the
// core's wait; ends the run and never returns.
extern "C" [[noreturn]] void break_handler();

// DOS function 4Ch with the given return code; never returns.
[[noreturn]] void dos_terminate(uint8_t code);
