// Which emulated PC the viewer core's platform calls go to. One machine at a time is
// bound, for the length of a run.
#pragma once

#include <cstdint>
#include <span>

namespace emupc {
class Machine;
}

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

// The bound machine; throws when none is bound.
emupc::Machine& bound_machine();

}  // namespace host
