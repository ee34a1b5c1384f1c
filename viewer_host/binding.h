// The program that the viewer core's platform calls run for on the emulated PC.
#pragma once

#include <cstdint>
#include <span>

#include "platform/host/bound_machine.h"

namespace host {

// Binds the platform layer to the machine and the program it has loaded. The state
// record is found at the program's code segment, offset STATE_OFFSET; binding first
// keeps the stub's code segment as loaded (loaded_stub), then fills the record in as
// the stub's start-up code does: the file's page count, the other initial values.
class PlatformBinding {
 public:
  explicit PlatformBinding(emupc::Machine& machine);
  ~PlatformBinding();
  PlatformBinding(const PlatformBinding&) = delete;
  PlatformBinding& operator=(const PlatformBinding&) = delete;
};

// The bound program's stub code segment, STUB_CODE_BYTES, as DOS loaded it, before
// the binding filled in the state record; throws when none is bound.
std::span<const uint8_t> loaded_stub();

}  // namespace host
