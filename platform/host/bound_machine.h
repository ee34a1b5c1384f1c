// Which emulated PC the viewer core's platform calls go to. One machine at a time is
// bound, for the length of a run.
#pragma once

#include <cstdint>

namespace emupc {
class Machine;
}

namespace host {

// Binds the platform calls to machine `m`, whose program runs in code segment `cs`: its
// own data is addressed from there, as the stub addresses its data through DS. Throws
// when a machine is bound already.
void bind_machine(emupc::Machine& m, uint16_t cs);
// Forgets the bound machine, the windows and the interrupt handlers' entries.
void unbind_machine();

// The bound machine; throws when none is bound.
emupc::Machine& bound_machine();

}  // namespace host
