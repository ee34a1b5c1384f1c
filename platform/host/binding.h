// Which emulated PC the viewer core's platform calls go to. One machine at a time is
// bound, for the length of a run.
#pragma once

#include <cstdint>

namespace emupc {
class Machine;
}

namespace host {

// Binds the platform layer to the machine and the program it has loaded. The state
// record is found at the program's code segment, offset STATE_OFFSET.
class PlatformBinding {
 public:
  explicit PlatformBinding(emupc::Machine& machine);
  ~PlatformBinding();
  PlatformBinding(const PlatformBinding&) = delete;
  PlatformBinding& operator=(const PlatformBinding&) = delete;
};

// The bound machine; throws when none is bound.
emupc::Machine& bound_machine();

}  // namespace host
