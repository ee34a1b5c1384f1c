// What the stub's start-up code and its own data are on DOS, for a program that the
// emulated PC has loaded: the state record in the load image and the stub as loaded.
#include "viewer_host/binding.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/viewer_state.h"
#include "emupc/dos/dos.h"
#include "emupc/machine.h"
#include "payload/layout.h"

namespace {

ViewerState* state_record = nullptr;
std::vector<uint8_t> loaded_stub_bytes;

// Keeps the stub as loaded and fills the state record in, for the program loaded in
// code segment `cs`.
void keep_program(emupc::Machine& m, uint16_t cs) {
  const uint32_t code = uint32_t(cs) * 16;
  // The stub's code segment as DOS loaded it, for the start-up code's check (a file cut
  // inside the stub leaves there what memory held).
  const uint8_t* stub = m.memory().host_pointer(code, layout::stub_code_bytes);
  loaded_stub_bytes.assign(stub, stub + layout::stub_code_bytes);
  // The record as the start-up code leaves it: the page count that the file holds, the
  // other initial values unpacked over the head behind it. Here the program runs where
  // it was loaded, so the record lies in the load image.
  state_record = reinterpret_cast<ViewerState*>(
      m.memory().host_pointer(code + layout::state_offset, sizeof(ViewerState)));
  ViewerState record = initial_state;
  record.driver.image_pages = m.memory().read16(code + layout::state_offset);
  std::memcpy(static_cast<void*>(state_record), &record, sizeof record);
}

void forget_program() {
  state_record = nullptr;
  loaded_stub_bytes.clear();
}

}  // namespace

namespace host {

PlatformBinding::PlatformBinding(emupc::Machine& m) {
  const auto& program = m.dos().program();
  if (!program) throw std::logic_error("the machine has no program loaded");
  bind_machine(m, program->cs);
  try {
    keep_program(m, program->cs);
  } catch (...) {
    forget_program();
    unbind_machine();
    throw;
  }
}

PlatformBinding::~PlatformBinding() {
  forget_program();
  unbind_machine();
}

std::span<const uint8_t> loaded_stub() {
  bound_machine();
  return loaded_stub_bytes;
}

}  // namespace host

// The stub's state record, in the bound program's load image.
ViewerState& state() {
  host::bound_machine();
  return *state_record;
}
