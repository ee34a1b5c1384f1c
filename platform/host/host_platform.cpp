// The platform seam on the host: every operation of platform/platform.h is a program
// operation of the bound emulated PC.
#include <optional>
#include <stdexcept>
#include <string>

#include "base/viewer_state.h"
#include "emupc/errors.h"
#include "emupc/machine.h"
#include "platform/host/bound_machine.h"
#include "platform/platform.h"

namespace {

emupc::Machine* machine = nullptr;
uint16_t code_segment = 0;

// The program's interrupt handlers, registered as ROM routines of the bound machine
// when the program first asks where they are.
std::optional<FarPtr> timer_tick_routine;
std::optional<FarPtr> break_handler_routine;

// The source and target windows. On DOS they are segment registers that other far
// accesses (the source) and BIOS or DOS calls (both) may change; here such a call
// makes the window unusable until it is selected again, so that a program that would
// read or write through a stale segment register on DOS fails here.
struct Window {
  uint16_t seg = 0;
  bool valid = false;
  const char* name;
};
Window source_window{0, false, "source"};

// ES borrowed for the target: on DOS nothing but the two stores through it may run
// meanwhile (and source reads), so here the calls that would meet a wrong ES are refused.
bool es_borrowed = false;
void refuse_while_es_borrowed(const char* what) {
  if (es_borrowed)
    throw std::logic_error(std::string(what) + " while ES is borrowed for the target window");
}
Window target_window{0, false, "target"};

uint16_t window_segment(const Window& w) {
  if (!w.valid)
    throw std::logic_error(std::string("the ") + w.name +
                           " window is used without being selected since the last call that "
                           "may change it");
  return w.seg;
}

}  // namespace

namespace host {

void bind_machine(emupc::Machine& m, uint16_t cs) {
  if (machine) throw std::logic_error("a machine is already bound to the platform layer");
  code_segment = cs;
  source_window.valid = target_window.valid = false;
  es_borrowed = false;
  machine = &m;
}

void unbind_machine() {
  machine = nullptr;
  code_segment = 0;
  source_window.valid = target_window.valid = false;
  timer_tick_routine.reset();
  break_handler_routine.reset();
}

emupc::Machine& bound_machine() {
  if (!machine) throw std::logic_error("no machine is bound to the platform layer");
  return *machine;
}

}  // namespace host

uint8_t port_in8(Port p) { return host::bound_machine().in8(port_number(p)); }

void port_out8(Port p, uint8_t value) { host::bound_machine().out8(port_number(p), value); }

void port_out16(Port p, uint16_t value) { host::bound_machine().out16(port_number(p), value); }

void port_out_pair(Port p, uint8_t low, uint8_t high) { port_out16(p, uint16_t(high << 8 | low)); }

void interrupts_off() { host::bound_machine().cli(); }

void interrupts_on() { host::bound_machine().sti(); }

void io_delay() { host::bound_machine().io_delay(); }

uint8_t far_read8(uint16_t seg, uint16_t off) {
  source_window.valid = false;
  return host::bound_machine().read8(seg, off);
}

uint16_t far_read16(uint16_t seg, uint16_t off) {
  source_window.valid = false;
  return host::bound_machine().read16(seg, off);
}

uint8_t bios_tick_low() { return host::bound_machine().read8(0x0040, 0x006C); }

void far_write8(uint16_t seg, uint16_t off, uint8_t value) {
  refuse_while_es_borrowed("far_write8");
  source_window.valid = false;
  host::bound_machine().write8(seg, off, value);
}

void far_write16(uint16_t seg, uint16_t off, uint16_t value) {
  refuse_while_es_borrowed("far_write16");
  source_window.valid = false;
  host::bound_machine().write16(seg, off, value);
}

void select_source(uint16_t seg) {
  host::bound_machine();
  source_window.seg = seg;
  source_window.valid = true;
}

void select_target(uint16_t seg) {
  refuse_while_es_borrowed("select_target");
  host::bound_machine();
  target_window.seg = seg;
  target_window.valid = true;
}

uint8_t source_read8(uint16_t off) {
  return host::bound_machine().read8(window_segment(source_window), off);
}

uint8_t source_next8(uint16_t& off) {
  const uint8_t value = source_read8(off);
  ++off;
  return value;
}

void target_write8(uint16_t off, uint8_t value) {
  refuse_while_es_borrowed("target_write8");
  host::bound_machine().write8(window_segment(target_window), off, value);
}

// The string instructions on DOS use 16-bit offsets: a range past the segment's end
// would wrap to its start there. Such a range is refused before the first byte.
void target_fill8(uint16_t& off, uint16_t count, uint8_t value) {
  refuse_while_es_borrowed("target_fill8");
  emupc::Machine& m = host::bound_machine();
  const uint16_t seg = window_segment(target_window);
  emupc::Memory::check_within_segment(seg, off, count);
  for (uint16_t i = 0; i < count; ++i) m.write8(seg, off++, value);
}

void target_fill16(uint16_t& off, uint16_t count, uint16_t value) {
  refuse_while_es_borrowed("target_fill16");
  emupc::Machine& m = host::bound_machine();
  const uint16_t seg = window_segment(target_window);
  emupc::Memory::check_within_segment(seg, off, 2 * uint32_t(count));
  for (uint16_t i = 0; i < count; ++i, off = uint16_t(off + 2)) m.write16(seg, off, value);
}

void target_borrow_es() {
  window_segment(target_window);
  es_borrowed = true;
}

void target_return_es() { es_borrowed = false; }

void target_store8_es(uint16_t& off, uint8_t value) {
  if (!es_borrowed) throw std::logic_error("a store through ES that was not borrowed");
  host::bound_machine().write8(window_segment(target_window), off, value);
  ++off;
}

void target_fill8_es(uint16_t& off, uint16_t count, uint8_t value) {
  if (!es_borrowed) throw std::logic_error("a store through ES that was not borrowed");
  emupc::Machine& m = host::bound_machine();
  const uint16_t seg = window_segment(target_window);
  emupc::Memory::check_within_segment(seg, off, count);
  for (uint16_t i = 0; i < count; ++i) m.write8(seg, off++, value);
}

namespace {

void copy_between_windows(uint16_t& source_off, uint16_t& target_off, uint16_t count) {
  emupc::Machine& m = host::bound_machine();
  const uint16_t from = window_segment(source_window);
  const uint16_t to = window_segment(target_window);
  emupc::Memory::check_within_segment(from, source_off, count);
  emupc::Memory::check_within_segment(to, target_off, count);
  for (uint16_t i = 0; i < count; ++i) m.write8(to, target_off++, m.read8(from, source_off++));
}

}  // namespace

void copy_to_target_es(uint16_t& source_off, uint16_t& target_off, uint16_t count) {
  if (!es_borrowed) throw std::logic_error("a store through ES that was not borrowed");
  copy_between_windows(source_off, target_off, count);
}

void move_to_target8_es(uint16_t& source_off, uint16_t& target_off) {
  copy_to_target_es(source_off, target_off, 1);
}

void copy_to_target(uint16_t& source_off, uint16_t& target_off, uint16_t count) {
  refuse_while_es_borrowed("copy_to_target");
  copy_between_windows(source_off, target_off, count);
}

void int_call(uint8_t vector, Regs& r) {
  refuse_while_es_borrowed("int_call");
  source_window.valid = target_window.valid = false;
  host::bound_machine().int_call(vector, r);
}

// Program data in emulated memory is addressed from the code segment when it lies in
// its 64K, as the stub addresses its own data; anything else in emulated memory by its
// normalised segment. Host objects (the core's constant texts) are shown through the
// bounce area, which shows no more of them than `bytes`.
FarPtr data_address(const void* p, uint16_t bytes) {
  emupc::Machine& m = host::bound_machine();
  if (const auto linear = m.memory().linear_of(p)) {
    const uint32_t base = uint32_t(code_segment) * 16;
    if (*linear >= base && *linear - base < 0x10000)
      return FarPtr{uint16_t(*linear - base), code_segment};
    return FarPtr{uint16_t(*linear & 0xF), uint16_t(*linear >> 4)};
  }
  return m.bounce().address_of(p, bytes);
}

// As the stub's handler does: one 16-bit increment, then on to the vector found before
// the hook, which acknowledges the interrupt.
FarPtr timer_tick_entry() {
  emupc::Machine& m = host::bound_machine();
  if (!timer_tick_routine)
    timer_tick_routine = m.rom().add("viewer timer tick", [&m](Regs& r) {
      ViewerState& st = state();
      st.wait.tick_count = uint16_t(st.wait.tick_count + 1);
      m.call_routine(st.wait.old_timer_vector, r);
    });
  return *timer_tick_routine;
}

FarPtr break_handler_entry() {
  emupc::Machine& m = host::bound_machine();
  if (!break_handler_routine)
    break_handler_routine = m.rom().add("viewer break handler", [](Regs&) { break_handler(); });
  return *break_handler_routine;
}

void dos_terminate(uint8_t code) {
  Regs r{};
  r.ah = 0x4C;
  r.al = code;
  int_call(0x21, r);
  throw emupc::EmulationError("DOS function 4Ch returned to the program");
}
