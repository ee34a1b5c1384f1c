// The platform seam on the host: every operation of platform/platform.h is a program
// operation of the bound emulated PC.
#include <stdexcept>

#include "driver/state.h"
#include "emupc/dos.h"
#include "emupc/errors.h"
#include "emupc/machine.h"
#include "platform/host/binding.h"
#include "platform/platform.h"

namespace {

emupc::Machine* machine = nullptr;
uint16_t code_segment = 0;
ViewerState* state_record = nullptr;

}  // namespace

namespace host {

PlatformBinding::PlatformBinding(emupc::Machine& m) {
  if (machine) throw std::logic_error("a machine is already bound to the platform layer");
  const auto& program = m.dos().program();
  if (!program) throw std::logic_error("the machine has no program loaded");
  const uint32_t at = uint32_t(program->cs) * 16 + layout::state_offset;
  // The record as the file holds it: the stub's data area, loaded with the image.
  state_record = reinterpret_cast<ViewerState*>(m.memory().host_pointer(at, sizeof(ViewerState)));
  code_segment = program->cs;
  machine = &m;
}

PlatformBinding::~PlatformBinding() {
  machine = nullptr;
  state_record = nullptr;
  code_segment = 0;
}

emupc::Machine& bound_machine() {
  if (!machine) throw std::logic_error("no machine is bound to the platform layer");
  return *machine;
}

}  // namespace host

uint8_t port_in8(Port p) { return host::bound_machine().in8(port_number(p)); }

void port_out8(Port p, uint8_t value) { host::bound_machine().out8(port_number(p), value); }

void port_out16(Port p, uint16_t value) { host::bound_machine().out16(port_number(p), value); }

void interrupts_off() { host::bound_machine().cli(); }

void interrupts_on() { host::bound_machine().sti(); }

uint8_t far_read8(uint16_t seg, uint16_t off) { return host::bound_machine().read8(seg, off); }

uint16_t far_read16(uint16_t seg, uint16_t off) { return host::bound_machine().read16(seg, off); }

void far_write8(uint16_t seg, uint16_t off, uint8_t value) {
  host::bound_machine().write8(seg, off, value);
}

void far_write16(uint16_t seg, uint16_t off, uint16_t value) {
  host::bound_machine().write16(seg, off, value);
}

void int_call(uint8_t vector, Regs& r) { host::bound_machine().int_call(vector, r); }

// Program data in emulated memory is addressed from the code segment when it lies in
// its 64K, as the stub addresses its own data; anything else in emulated memory by its
// normalised segment. Host objects (the core's constant texts) are shown through the
// bounce area.
FarPtr data_address(const void* p) {
  emupc::Machine& m = host::bound_machine();
  if (const auto linear = m.memory().linear_of(p)) {
    const uint32_t base = uint32_t(code_segment) * 16;
    if (*linear >= base && *linear - base < 0x10000)
      return FarPtr{uint16_t(*linear - base), code_segment};
    return FarPtr{uint16_t(*linear & 0xF), uint16_t(*linear >> 4)};
  }
  return m.bounce().address_of(p);
}

ViewerState& state() {
  host::bound_machine();
  return *state_record;
}

void dos_terminate(uint8_t code) {
  Regs r{};
  r.ah = 0x4C;
  r.al = code;
  int_call(0x21, r);
  throw emupc::EmulationError("DOS function 4Ch returned to the program");
}
