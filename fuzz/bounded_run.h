// What the fuzz targets on the emulated PC share: a run that cannot go on for ever or
// fill memory with its trace, a machine chosen by one input byte, and the guards on
// every region of memory that the viewer may not touch.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "emupc/config.h"
#include "emupc/machine.h"
#include "fuzz/finding.h"
#include "fuzz/input.h"
#include "viewer_host/run_viewer.h"

namespace fuzz {

// Thrown by the time hook to end a run that went on too long.
struct RunBound {
  std::string what;
};

// Ends a run, from the machine's time hook, once virtual time passes `limit_ns`; the
// waits for a key or a retrace that never comes end sooner, through the machine's own
// limits (machine_for). The trace is switched off, so that a run keeps no more than
// its last event.
class RunWatch {
 public:
  RunWatch(emupc::Machine& m, emupc::Nanoseconds limit_ns);
  ~RunWatch() { m_.set_time_hook(nullptr); }
  RunWatch(const RunWatch&) = delete;
  RunWatch& operator=(const RunWatch&) = delete;

 private:
  emupc::Machine& m_;
};

// The bound of every run: far more than any picture needs on the emulated PC.
inline constexpr emupc::Nanoseconds run_limit_ns = 5'000'000'000;

// The machine of the targets that exercise one part of the viewer (the decoders, the
// command tail): a PC without a display adapter, which those parts never touch. Its
// runs take half the time, with no video memory to clear and no font to load.
emupc::MachineConfig displayless_machine();

// Machines a whole run may meet, by the low bits of a selector byte, and the keys its
// operator presses, by bits 5-6.
emupc::MachineConfig machine_for(uint8_t selector);
inline constexpr unsigned machine_count = 8;
std::string machine_name(uint8_t selector);

// Adds a guard on everything a viewer of the loaded program may not touch: the vector
// table and BIOS data area (but the EGA information byte and the CRT controller's port,
// which it reads), DOS's memory below the program (but the size word of the program's
// arena header), free memory behind the program's block (until DOS hands it out), and
// the ROMs (but the video ROM's signature word). The program's own block past its load
// image is left to guard_beyond_image (below, or run_viewer's); with a resident capture
// program, its block and plane buffers are free to the viewer too.
void guard_viewer_memory(emupc::Machine& m);

// Guards the program's block past the load image that the executable header declares,
// but for the record in which a planar picture keeps the operator's palette: at the
// start of the stream area as the viewer finds it, from the header bytes it sees (those
// past the image that its own page count declares read as 0), which may run past a
// short payload into the block the program owns. Yields to allocation.
void guard_beyond_image(emupc::Machine& m);

}  // namespace fuzz
