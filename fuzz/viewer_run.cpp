// A whole run of the viewer core on the emulated PC, from the command tail to the exit,
// on a picture executable made from the input, with guards on every region of memory
// that the viewer may not touch.
//
// Input: a selector byte (bits 0-2 the machine, bits 3-4 the command tail, bits 5-6
// the keys), a damage
// byte (bits 0-6: the stub's page count lowered by that many pages; bit 7: the
// executable header's too), then the payload, which the builder wraps behind its stub.
//
// A finding is a guard violation, an emulation error (the viewer did what a real PC
// answers with a crash), a run that does not end, or a timer vector left hooked.
// A retrace wait on a status port whose bit never changes is a known way of hanging
// (mode 07h set on a colour display, a register block that moves the CRT controller):
// such a run is ended and not reported.
#include <cstdint>
#include <stdexcept>

#include "builder/picture_file.h"
#include "driver/driver.h"
#include "emupc/dos/dos.h"
#include "emupc/errors.h"
#include "fuzz/bounded_run.h"
#include "viewer_host/binding.h"
#include "viewer_host/run_viewer.h"

namespace {

// No time limit: a wait that polls for one is slow on the emulated PC, and the command
// tail target covers "/T".
constexpr const char* tails[] = {"", " /KYN", " /K\\1", " /KAB;"};
constexpr uint8_t timer_vector = 0x08;
constexpr uint32_t mz_page_count = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader in({data, size});
  const uint8_t selector = in.byte();
  const uint8_t damage = in.byte();
  fuzz::Bytes exe;
  try {
    exe = builder::wrap_payload(in.rest());
  } catch (const std::length_error&) {
    return -1;
  }
  // The stub's page count lowered (and with bit 7 the header's too): the viewer takes
  // less than DOS loaded. The other way round it would read memory of its own block
  // that DOS did not load, which it cannot know and no guard can tell from its own.
  if (damage & 0x7F) {
    for (const uint32_t at : {builder::image_pages_file_offset, mz_page_count}) {
      const uint16_t pages = uint16_t(exe[at] | exe[at + 1] << 8);
      const uint16_t lowered = uint16_t(pages > (damage & 0x7F) ? pages - (damage & 0x7F) : 1);
      exe[at] = uint8_t(lowered);
      exe[at + 1] = uint8_t(lowered >> 8);
      if (!(damage & 0x80)) break;
    }
  }
  host::ViewerRunOptions options;
  options.machine = fuzz::machine_for(selector);
  options.load.tail = tails[(selector >> 3) % 4];
  FarPtr bios_timer{};
  host::ViewerRun run;
  try {
    run = host::run_with_entry(exe, options, [&](uint16_t psp) {
      emupc::Machine& m = host::bound_machine();
      bios_timer = m.vector(timer_vector);
      fuzz::guard_viewer_memory(m);
      fuzz::guard_beyond_image(m);
      const fuzz::RunWatch watch(m, fuzz::run_limit_ns);
      viewer_main(psp);
    });
  } catch (const emupc::LoadError&) {
    return 0;  // DOS refuses the file: nothing of the viewer runs
  } catch (const fuzz::RunBound& bound) {
    fuzz::finding(fuzz::machine_name(selector) + ": " + bound.what);
  } catch (const emupc::EmulationError& e) {
    fuzz::finding(fuzz::machine_name(selector) + ": emulation error: " + e.what());
  }
  if (!run.guard_violation.empty())
    fuzz::finding(fuzz::machine_name(selector) + ": " + run.guard_violation);
  if (run.exit_code) {
    const FarPtr now = run.machine->vector(timer_vector);
    if (now.seg != bios_timer.seg || now.off != bios_timer.off)
      fuzz::finding(fuzz::machine_name(selector) + ": the timer vector was left hooked");
  }
  return 0;
}
