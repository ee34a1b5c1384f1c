// The platform seam on real DOS: ports, far memory and interrupts through inline
// assembly. Compiled code always runs with DS = ES = SS = CS (the stub's code segment);
// far memory goes through FS and GS only, so that the string instructions that gcc
// inlines through ES keep working. The software interrupt call and the interrupt
// handlers are in interrupts.S.
#include "platform/platform.h"

#include <stddef.h>

#include "platform/dos/regs_offsets.h"

static_assert(offsetof(Regs, eax) == REGS_EAX && offsetof(Regs, ebx) == REGS_EBX &&
              offsetof(Regs, ecx) == REGS_ECX && offsetof(Regs, edx) == REGS_EDX &&
              offsetof(Regs, esi) == REGS_ESI && offsetof(Regs, edi) == REGS_EDI &&
              offsetof(Regs, ebp) == REGS_EBP && offsetof(Regs, ds) == REGS_DS &&
              offsetof(Regs, es) == REGS_ES && offsetof(Regs, flags) == REGS_FLAGS);

// The port goes to DX with a 16-bit move: gcc would load a constant port with a 32-bit
// one, three bytes longer.
uint8_t port_in8(Port p) {
  uint8_t value;
  asm volatile("movw %w1, %%dx\n\tinb %%dx, %0" : "=a"(value) : "ri"(port_number(p)) : "dx");
  return value;
}

void port_out8(Port p, uint8_t value) {
  asm volatile("movw %w1, %%dx\n\toutb %0, %%dx" : : "a"(value), "ri"(port_number(p)) : "dx");
}

void port_out16(Port p, uint16_t value) {
  asm volatile("movw %w1, %%dx\n\toutw %0, %%dx" : : "a"(value), "ri"(port_number(p)) : "dx");
}

// The high byte goes to AH directly, so that no 16-bit value is put together.
void port_out_pair(Port p, uint8_t low, uint8_t high) {
  uint8_t al = low;
  asm volatile("movb %b2, %%ah\n\tmovw %w1, %%dx\n\toutw %%ax, %%dx"
               : "+a"(al)
               : "ri"(port_number(p)), "qi"(high)
               : "dx");
}

void interrupts_off() { asm volatile("cli" : : : "memory"); }
void interrupts_on() { asm volatile("sti" : : : "memory"); }

void io_delay() { asm volatile("jmp 1f\n1:" : : : "memory"); }

// The offset goes in a 32-bit register with its upper half clear: the access is then an
// ordinary real-mode one below the segment's end.
uint8_t far_read8(uint16_t seg, uint16_t off) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(seg), "r"(uint32_t(off))
               : "memory");
  return value;
}

uint16_t far_read16(uint16_t seg, uint16_t off) {
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(seg), "r"(uint32_t(off))
               : "memory");
  return value;
}

// FS is the source window: it comes back as it was.
uint8_t bios_tick_low() {
  uint8_t value;
  asm volatile("pushw %%fs\n\tpushw $0x40\n\tpopw %%fs\n\tmovb %%fs:0x6C, %0\n\tpopw %%fs"
               : "=q"(value)
               :
               : "memory");
  return value;
}

void far_write8(uint16_t seg, uint16_t off, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
               :
               : "r"(seg), "r"(uint32_t(off)), "q"(value)
               : "memory");
}

void far_write16(uint16_t seg, uint16_t off, uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)"
               :
               : "r"(seg), "r"(uint32_t(off)), "r"(value)
               : "memory");
}

// The two windows. Source offsets go in SI and target offsets in DI, as the string
// instructions want them, so that a loop keeps each in its register; every access is
// a plain 16-bit address without prefixes. The bulk operations borrow ES for the
// string instruction and give the program's own ES back before compiled code runs on.
void select_source(uint16_t seg) { asm volatile("movw %w0, %%fs" : : "r"(seg)); }

void select_target(uint16_t seg) { asm volatile("movw %w0, %%gs" : : "r"(seg)); }

uint8_t source_read8(uint16_t off) {
  uint8_t value;
  asm volatile("movb %%fs:(%%si), %0" : "=q"(value) : "S"(off));
  return value;
}

uint8_t source_next8(uint16_t& off) {
  uint8_t value;
  asm volatile("lodsb %%fs:(%%si), %%al" : "=a"(value), "+S"(off));
  return value;
}

void target_write8(uint16_t off, uint8_t value) {
  asm volatile("movb %1, %%gs:(%%di)" : : "D"(off), "q"(value));
}

void target_fill8(uint16_t& off, uint16_t count, uint8_t value) {
  asm volatile("pushw %%es\n\tpushw %%gs\n\tpopw %%es\n\trep stosb\n\tpopw %%es"
               : "+D"(off), "+c"(count)
               : "a"(value));
}

void target_fill16(uint16_t& off, uint16_t count, uint16_t value) {
  asm volatile("pushw %%es\n\tpushw %%gs\n\tpopw %%es\n\trep stosw\n\tpopw %%es"
               : "+D"(off), "+c"(count)
               : "a"(value));
}

// Four bytes at a time, then the one to three left: a line of screen memory goes at the
// bus width.
void target_borrow_es() { asm volatile("pushw %%gs\n\tpopw %%es" : : : "memory"); }

// Compiled code runs with ES = DS.
void target_return_es() { asm volatile("pushw %%ds\n\tpopw %%es" : : : "memory"); }

void target_store8_es(uint16_t& off, uint8_t value) {
  asm volatile("stosb" : "+D"(off) : "a"(value) : "memory");
}

void target_fill8_es(uint16_t& off, uint16_t count, uint8_t value) {
  asm volatile("rep stosb" : "+D"(off), "+c"(count) : "a"(value) : "memory");
}

void move_to_target8_es(uint16_t& source_off, uint16_t& target_off) {
  asm volatile("movsb %%fs:(%%si), %%es:(%%di)" : "+S"(source_off), "+D"(target_off) : : "memory");
}

void copy_to_target_es(uint16_t& source_off, uint16_t& target_off, uint16_t count) {
  uint16_t dwords = uint16_t(count >> 2);
  uint16_t bytes = uint16_t(count & 3);
  asm volatile(
      "rep movsl %%fs:(%%si), %%es:(%%di)\n\tmovw %w3, %%cx\n\trep movsb %%fs:(%%si), %%es:(%%di)"
      : "+S"(source_off), "+D"(target_off), "+c"(dwords)
      : "r"(bytes)
      : "memory");
}

void copy_to_target(uint16_t& source_off, uint16_t& target_off, uint16_t count) {
  uint16_t dwords = uint16_t(count >> 2);
  uint16_t bytes = uint16_t(count & 3);
  asm volatile(
      "pushw %%es\n\tpushw %%gs\n\tpopw %%es\n\trep movsl %%fs:(%%si), %%es:(%%di)\n\t"
      "movw %w3, %%cx\n\trep movsb %%fs:(%%si), %%es:(%%di)\n\tpopw %%es"
      : "+S"(source_off), "+D"(target_off), "+c"(dwords)
      : "r"(bytes)
      : "memory");
}

FarPtr data_address(const void* p, uint16_t) {
  uint16_t seg;
  asm("movw %%ds, %0" : "=r"(seg));
  return FarPtr{uint16_t(uintptr_t(p)), seg};
}

// The handlers in the start-up assembly, addressed from the code segment.
extern "C" void timer_tick_thunk();
extern "C" void break_handler_thunk();

static FarPtr code_address(void (*handler)()) {
  uint16_t seg;
  asm("movw %%cs, %0" : "=r"(seg));
  return FarPtr{uint16_t(uintptr_t(handler)), seg};
}

FarPtr timer_tick_entry() { return code_address(timer_tick_thunk); }
FarPtr break_handler_entry() { return code_address(break_handler_thunk); }

// The last DOS call of every run. Nothing comes back from it, so it needs no care for
// the registers around it.
void dos_terminate(uint8_t code) {
  asm volatile("int $0x21" : : "a"(uint16_t(0x4C00 | code)) : "memory");
  __builtin_unreachable();
}
