#include "fuzz/bounded_run.h"

#include <algorithm>

#include "base/payload_format.h"
#include "base/viewer_state.h"
#include "display/palette.h"
#include "emupc/bios/bios_data.h"
#include "emupc/dos/dos.h"
#include "emupc/dos/resident_double.h"
#include "emupc/keyboard.h"
#include "emupc/memory.h"
#include "emupc/trace.h"
#include "payload/layout.h"

namespace fuzz {

namespace {

// What the viewer reads of the BIOS data area: the EGA information byte, the word with
// the CRT controller's index port, the low byte of the timer tick count, which bounds
// the retrace waits, and the mode byte, which tells whether a mode set took effect.
constexpr uint32_t bda_crtc_port = emupc::bda::linear + emupc::bda::crtc_port;
constexpr uint32_t bda_tick_low = emupc::bda::linear + emupc::bda::tick_count;
constexpr uint32_t bda_ega_info = emupc::bda::linear + emupc::bda::ega_info;
constexpr uint32_t bda_video_mode = emupc::bda::linear + emupc::bda::video_mode;
constexpr uint32_t vector_table_end = 0x500;  // with the BIOS data area
constexpr uint32_t video_memory = 0xA0000, video_memory_end = 0xC0000;
constexpr uint32_t rom_signature = 0xC0040;  // the word at C000:0040
constexpr uint32_t address_space_end = 0x100000;

struct Allowed {
  uint32_t first, end;
};

}  // namespace

RunWatch::RunWatch(emupc::Machine& m, emupc::Nanoseconds limit_ns) : m_(m) {
  m_.trace().set_keeping(false);
  m_.set_time_hook(
      [this, limit_ns] {
        throw RunBound{
            "the run went on past " + std::to_string(limit_ns / 1'000'000) +
            " ms of virtual time; last: " + emupc::describe(m_.trace().at(emupc::Trace::unkept))};
      },
      limit_ns + 1);
}

emupc::MachineConfig displayless_machine() {
  emupc::MachineConfig c;
  c.adapter = emupc::AdapterKind::none;
  c.key_wait_limit_ns = 1'000'000'000;
  return c;
}

emupc::MachineConfig machine_for(uint8_t selector) {
  emupc::MachineConfig c;
  switch (selector % machine_count) {
    case 0:
      break;
    case 1:
      c.chipset = emupc::ChipsetKind::et4000;
      c.video_memory_kb = 1024;
      break;
    case 2:
      c.chipset = emupc::ChipsetKind::paradise;
      c.video_memory_kb = 512;
      break;
    case 3:
      c.chipset = emupc::ChipsetKind::video_seven;
      c.video_memory_kb = 512;
      break;
    case 4:
      c.adapter = emupc::AdapterKind::ega_colour;
      break;
    case 5:
      c.adapter = emupc::AdapterKind::ega_mono;
      break;
    case 6:
      // Buffers of a whole segment each: no plane byte count reaches past one.
      c.resident.mode = emupc::ResidentMode::buffers;
      c.resident.buffer_bytes = 0x10000;
      break;
    case 7:
      c.chipset = emupc::ChipsetKind::trident;
      c.video_memory_kb = 1024;
      break;
  }
  // The operator, by bits 5-6: Escape at once (the wait ends at its first poll), a key
  // at once and another after the first timer tick (the key phase reads the second),
  // F1 after the first tick, or Ctrl-C at once. A wait that polls is what costs time on
  // the emulated PC: every way out comes within a tick or two.
  constexpr emupc::Nanoseconds later = 60'000'000;
  switch ((selector >> 5) % 4) {
    case 0:
      c.keys = {{0, emupc::keys::escape}};
      break;
    case 1:
      c.keys = {{0, emupc::keys::character('N')}, {later, emupc::keys::character('y')}};
      break;
    case 2:
      c.keys = {{later, emupc::keys::f(1)}};
      break;
    case 3:
      c.keys = {{0, emupc::keys::ctrl_c}};
      break;
  }
  // A wait that never ends is ended: for a key after a second, for a retrace (a mode
  // 07h set on a colour display, a register block that moves the CRT controller or
  // gives no retrace: real hardware hangs there too) after 100 ms, five frames or more.
  c.key_wait_limit_ns = 1'000'000'000;
  c.retrace_wait_limit_ns = 100'000'000;
  // The retrace waits (the palette is read in 32 blocks, each after one) took three
  // quarters of a run's host time: steady polls are moved on in one step, also across
  // the display-enable changes of every line, which the viewer's waits do not look at.
  c.poll_steps = emupc::PollSteps::seen_changes;
  return c;
}

std::string machine_name(uint8_t selector) {
  static const char* const names[machine_count] = {
      "vga", "vga et4000", "vga paradise",           "vga video7",
      "ega", "ega-mono",   "vga + resident buffers", "vga trident"};
  return names[selector % machine_count];
}

void guard_viewer_memory(emupc::Machine& m) {
  const emupc::LoadedProgram& p = *m.dos().program();
  const uint32_t arena_header = emupc::Memory::linear(uint16_t(p.psp - 1), 0);
  const uint32_t block_end = emupc::Memory::linear(uint16_t(p.psp + p.block_paragraphs), 0);
  std::vector<Allowed> allowed = {
      {bda_crtc_port, bda_crtc_port + 2},
      {bda_ega_info, bda_ega_info + 1},
      {bda_tick_low, bda_tick_low + 1},
      {bda_video_mode, bda_video_mode + 1},
      {arena_header + 3, arena_header + 5},  // the block's size in paragraphs
      {emupc::Memory::linear(p.psp, 0), block_end},
      {video_memory, video_memory_end},
      {rom_signature, rom_signature + 2},
  };
  if (emupc::ResidentDouble* r = m.resident()) {
    const uint32_t list =
        emupc::Memory::linear(r->psp(), emupc::ResidentDouble::segment_list_offset);
    allowed.push_back({list, list + 8});
    for (uint16_t seg : r->buffer_segments()) {
      const uint32_t at = emupc::Memory::linear(seg, 0);
      allowed.push_back({at, at + m.config().resident.buffer_bytes});
    }
  }
  std::sort(allowed.begin(), allowed.end(),
            [](const Allowed& a, const Allowed& b) { return a.first < b.first; });
  uint32_t from = 0;
  for (const Allowed& a : allowed) {
    if (a.first > from) {
      const char* label = from < vector_table_end ? "vector table and BIOS data"
                          : from < arena_header   ? "DOS memory below the program"
                          : from < video_memory   ? "free memory behind the program"
                                                  : "ROM";
      // Free memory is the viewer's once DOS gives it out: say so for every range below
      // the video memory (DOS gives out only what is free).
      m.guards().add({from, a.first, label, a.first <= video_memory});
    }
    from = std::max(from, a.end);
  }
  if (from < address_space_end) m.guards().add({from, address_space_end, "ROM", false});
}

void guard_beyond_image(emupc::Machine& m) {
  const emupc::LoadedProgram& p = *m.dos().program();
  const uint32_t image = emupc::Memory::linear(p.image_segment, 0);
  const uint32_t declared_end = image + p.declared_image_bytes;
  const uint32_t block_end = emupc::Memory::linear(uint16_t(p.psp + p.block_paragraphs), 0);
  // The image as the viewer takes it: its own page count, 511 bytes in the last page,
  // less the executable header, within its block.
  const uint32_t pages = m.memory().read16(emupc::Memory::linear(p.cs, layout::state_offset) +
                                           offsetof(ViewerState, driver.image_pages));
  const uint32_t declared = pages != 0 ? pages * 512 - 1 : 0;
  const uint32_t seen =
      std::min(declared > layout::exe_header_bytes ? declared - layout::exe_header_bytes : 0,
               block_end - image - 256);
  auto header_byte = [&](uint32_t at) -> uint8_t {
    const uint32_t offset = layout::payload_image_offset + at;
    return offset < seen ? m.memory().read8(image + offset) : 0;
  };
  uint32_t keep_first = 0, keep_end = 0;
  const uint16_t plane_bytes = uint16_t(header_byte(format::header::plane_byte_count) |
                                        header_byte(format::header::plane_byte_count + 1) << 8);
  if (plane_bytes != format::line_coded_mark) {
    keep_first = image + layout::payload_image_offset +
                 format::stream_offset(format::has_extras(header_byte(format::header::mode_byte)));
    keep_end = keep_first + saved_palette_bytes;
  }
  auto add = [&](uint32_t first, uint32_t end) {
    if (first < end) m.guards().add({first, end, "beyond the declared load image", true});
  };
  add(declared_end, std::max(declared_end, std::min(keep_first, block_end)));
  add(std::max(declared_end, keep_end), block_end);
}

}  // namespace fuzz
