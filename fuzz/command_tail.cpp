// The command tail parser and the key matcher on the emulated PC: the tail from the
// input parsed as at the start of a run, then the keys from the input matched against
// its key list one after another, as the wait's key phase does, until one ends the
// run. The load image behind the prefix is guarded (but the quiet marker), and the rest
// of memory as in a whole run.
//
// Input: a flags byte (bit 0: the tail has no carriage return, as DOS never leaves
// it), the tail's length and its bytes, then the keys: a byte each, or 00h and a scan
// code for an extended key, which the keyboard then delivers to the DOS read.
#include <cstdint>
#include <string>

#include "builder/picture_file.h"
#include "driver/command_line.h"
#include "driver/program_end.h"
#include "driver/resident.h"
#include "driver/wait.h"
#include "emupc/dos/dos.h"
#include "emupc/errors.h"
#include "fuzz/bounded_run.h"
#include "payload/image_reader.h"
#include "payload/layout.h"
#include "testing/fixtures.h"
#include "viewer_host/binding.h"
#include "viewer_host/run_viewer.h"

namespace {

// The longest tail DOS passes: 127 bytes at PSP:0081h, the carriage return included.
constexpr size_t longest_tail = 127;
constexpr size_t most_keys = 32;
constexpr size_t most_extended_keys = 15;  // what the BIOS's type-ahead buffer holds

const fuzz::Bytes& picture() {
  static const fuzz::Bytes exe =
      builder::wrap_payload(builder::assemble_payload(fixture::planar_parts(0x12, 16, true)));
  return exe;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader in({data, size});
  const bool no_carriage_return = (in.byte() & 1) != 0;
  const size_t tail_room = no_carriage_return ? longest_tail : longest_tail - 1;
  const std::span<const uint8_t> tail = in.take(std::min<size_t>(in.byte(), tail_room));
  host::ViewerRunOptions options;
  options.machine = fuzz::displayless_machine();
  options.load.tail.assign(tail.begin(), tail.end());
  options.load.tail_end =
      no_carriage_return ? emupc::TailEnd::none : emupc::TailEnd::carriage_return;
  if (no_carriage_return) options.load.tail.resize(longest_tail, ' ');
  options.guard_beyond_image = true;

  // The keys: characters as they are, an extended key's scan code to the keyboard.
  const std::span<const uint8_t> keys = in.take(most_keys * 2);
  fuzz::Bytes typed;
  for (size_t i = 0; i < keys.size(); ++i) {
    const uint8_t c = keys[i];
    if (c == 0) {
      if (i + 1 == keys.size() || options.machine.keys.size() == most_extended_keys) break;
      options.machine.keys.push_back({0, emupc::Keystroke{uint16_t(keys[++i] << 8)}});
    }
    typed.push_back(c);
  }

  host::ViewerRun run;
  try {
    run = host::run_with_entry(picture(), options, [&](uint16_t psp) {
      emupc::Machine& m = host::bound_machine();
      fuzz::guard_viewer_memory(m);
      // Behind the prefix: the banner, whose first word is the quiet marker that a
      // refusal reads; no scan of the tail may run on into the rest.
      const uint32_t image = emupc::Memory::linear(uint16_t(psp + 0x10), 0);
      m.guards().add(
          {image + 2, image + layout::code_image_offset, "the load image behind the tail", false});
      const fuzz::RunWatch watch(m, fuzz::run_limit_ns);
      state().driver.psp_segment = psp;
      parse_command_line();
      // The screen is left as it is at the end: the resident program's quiet marker.
      m.memory().write16(emupc::Memory::linear(image_segment(), 0), quiet_marker_value);
      hook_timer();
      if (state().command_line.key_list_ptr != 0)
        for (uint8_t c : typed) match_key(c);
      normal_end();
    });
  } catch (const fuzz::RunBound& bound) {
    fuzz::finding(bound.what);
  } catch (const emupc::EmulationError& e) {
    fuzz::finding(std::string("emulation error: ") + e.what());
  }
  if (!run.guard_violation.empty()) fuzz::finding(run.guard_violation);
  return 0;
}
