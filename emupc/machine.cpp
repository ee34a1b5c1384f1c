#include "emupc/machine.h"

#include <cstdio>

#include "emupc/bios/keyboard_bios.h"
#include "emupc/bios/timer_bios.h"
#include "emupc/bios/video_bios.h"
#include "emupc/dos/dos.h"
#include "emupc/dos/resident_double.h"
#include "emupc/errors.h"
#include "emupc/keyboard.h"
#include "emupc/pic.h"
#include "emupc/pit.h"
#include "emupc/vga/core.h"

namespace emupc {

Machine::Machine(MachineConfig config) : Machine(std::move(config), nullptr) {}

Machine::Machine(MachineConfig config, std::unique_ptr<VgaChipset> chipset)
    : config_(std::move(config)),
      retrace_watch_(config_.retrace_wait_limit_ns),
      rom_(memory_),
      bounce_(memory_) {
  if (config_.memory_kb < 64 || config_.memory_kb > 640 || config_.memory_kb % 4)
    throw std::invalid_argument("conventional memory is 64 to 640 KB in steps of 4 KB");
  const uint32_t top = uint32_t(config_.memory_kb) * 1024;
  if (top < 0xA0000) memory_.set_area(top, 0xA0000, Memory::Area::absent);
  // Upper memory: the video window belongs to the adapter, the option-ROM sockets are
  // empty but for the video ROM and the bounce area, and the system ROM is at F000h.
  memory_.set_area(0xA0000, 0xE0000, Memory::Area::absent);
  memory_.set_area(0xF0000, 0x100000, Memory::Area::rom);

  install_vector_table();
  if (config_.adapter != AdapterKind::vga && (chipset || config_.chipset != ChipsetKind::none))
    throw std::invalid_argument("a chipset belongs to a VGA");
  switch (config_.adapter) {
    case AdapterKind::vga:
      if (!chipset) chipset = make_vga_chipset(config_.chipset);
      vga_ = std::make_unique<VgaCore>(VgaGeneration::vga, VgaMonitor::analogue,
                                       config_.video_memory_kb, clock_, std::move(chipset));
      break;
    case AdapterKind::ega_colour:
      vga_ = std::make_unique<VgaCore>(VgaGeneration::ega, VgaMonitor::ega_colour,
                                       config_.video_memory_kb, clock_);
      break;
    case AdapterKind::ega_mono:
      vga_ = std::make_unique<VgaCore>(VgaGeneration::ega, VgaMonitor::ega_monochrome,
                                       config_.video_memory_kb, clock_);
      break;
    default:
      break;
  }
  if (vga_) vga_->attach(bus_, memory_);
  // The interrupt controller, the timer with the BIOS's tick handler, the keyboard.
  pic_ = std::make_unique<Pic>();
  pic_->attach(bus_);
  pit_ = std::make_unique<Pit>(clock_, *pic_);
  pit_->attach(bus_);
  clock_.attach(*pit_);
  timer_bios_ = std::make_unique<TimerBios>(*this);
  keyboard_ = std::make_unique<Keyboard>(*this);
  video_bios_ = std::make_unique<VideoBios>(*this);
  keyboard_bios_ = std::make_unique<KeyboardBios>(*this);
  dos_ = std::make_unique<Dos>(*this);
  if (config_.resident.mode != ResidentMode::absent)
    resident_ = std::make_unique<ResidentDouble>(*this, config_.resident);
  if (config_.poll_steps != PollSteps::none) polls_.emplace(config_.poll_steps);
}

Machine::~Machine() = default;

// What the BIOS and DOS leave in the vector table before a program starts: the
// processor, hardware and BIOS vectors point to a handler that returns at once unless
// a service stands behind them; the user vectors 60h-67h and everything from 78h up are
// 0000:0000; the vectors that hold data (parameter and font tables) are set by the
// unit that owns the data, or left 0000:0000.
void Machine::install_vector_table() {
  const FarPtr unused = rom_.add("unused interrupt", [](Regs&) {});
  auto data_vector = [](unsigned v) {
    return v == 0x1D || v == 0x1E || v == 0x1F || v == 0x41 || v == 0x43 || v == 0x46;
  };
  for (unsigned v = 0; v < 0x78; ++v) {
    if (v >= 0x60 && v <= 0x67) continue;
    if (data_vector(v)) continue;
    // DOS's own vectors other than idle, network and multiplex (which return when no
    // one has hooked them) are services that the emulation does not provide: calling
    // one is an error, not a silent return. DOS installs its own over some of them.
    if (v >= 0x20 && v <= 0x2F && v != 0x28 && v != 0x2A && v != 0x2F) {
      char name[48];
      std::snprintf(name, sizeof name, "DOS interrupt %02Xh", v);
      set_vector(uint8_t(v), rom_.add(name, [v](Regs&) {
        char text[96];
        std::snprintf(text, sizeof text, "INT %02Xh: a DOS service that is not emulated", v);
        throw EmulationError(text);
      }));
      continue;
    }
    set_vector(uint8_t(v), unused);
  }
}

FarPtr Machine::vector(uint8_t number) const {
  return memory_.far_read_pointer(0, uint16_t(number * 4));
}

void Machine::set_vector(uint8_t number, FarPtr handler) {
  memory_.far_write_pointer(0, uint16_t(number * 4), handler);
}

void Machine::call_vector(uint8_t number, Regs& r) { call_routine(vector(number), r, number); }

void Machine::call_routine(FarPtr at, Regs& r, int vector) {
  const RomRoutines::Entry* entry = rom_.find(Memory::linear(at));
  if (!entry) {
    char text[160];
    if (vector >= 0)
      std::snprintf(text, sizeof text,
                    "INT %02Xh: the vector points to %04X:%04X, where no routine is known", vector,
                    at.seg, at.off);
    else
      std::snprintf(text, sizeof text, "a call to %04X:%04X, where no routine is known", at.seg,
                    at.off);
    throw EmulationError(text);
  }
  entry->routine(r);
}

void Machine::finish_operation(Nanoseconds cost, const SteadyPolls::Read* read) {
  if (polls_) read ? polls_->read(*read) : polls_->other_operation();
  clock_.advance(cost);
  clock_.update_devices();
  call_time_hook();
  deliver_interrupts();
}

// At the end of a program operation with interrupts enabled, each pending request runs
// its vector, lowest number first, with interrupts disabled while its handler runs, as
// the CPU does on entry. Then the interrupt controller passes on its requests one at a
// time (the timer's IRQ 0 before the keyboard's IRQ 1), each taken into service as the
// CPU acknowledges it, until it has none left that may go through.
void Machine::deliver_interrupts() {
  if (!interrupt_flag_ || delivering_ || (pending_.none() && !pic_->requesting())) return;
  delivering_ = true;
  try {
    for (unsigned v = 0; v < pending_.size() && interrupt_flag_; ++v) {
      if (!pending_.test(v)) continue;
      pending_.reset(v);
      run_hardware_interrupt(uint8_t(v));
    }
    while (interrupt_flag_) {
      const std::optional<uint8_t> v = pic_->acknowledge();
      if (!v) break;
      run_hardware_interrupt(*v);
    }
  } catch (...) {
    interrupt_flag_ = true;
    delivering_ = false;
    throw;
  }
  delivering_ = false;
}

void Machine::run_hardware_interrupt(uint8_t vector) {
  if (polls_) polls_->other_operation();  // the handler may change what a loop reads
  if (trace_.keeping()) {
    TraceEvent e{};
    e.kind = TraceEvent::Kind::hardware_interrupt;
    e.time = clock_.now();
    e.vector = vector;
    trace_.record(std::move(e));
  }
  interrupt_flag_ = false;
  Regs r{};
  call_vector(vector, r);
  interrupt_flag_ = true;
}

void Machine::idle_until(Nanoseconds t) {
  if (polls_) polls_->other_operation();
  if (t > clock_.now()) clock_.advance(t - clock_.now());
  clock_.update_devices();
  call_time_hook();
  const bool was_enabled = interrupt_flag_;
  interrupt_flag_ = true;
  try {
    deliver_interrupts();
  } catch (...) {
    interrupt_flag_ = was_enabled;
    throw;
  }
  interrupt_flag_ = was_enabled;
}

void Machine::record_port(TraceEvent::Kind kind, uint16_t port, uint16_t value) {
  trace_.record_port(kind, clock_.now(), port, value);
}

// Before a read of input status 1: a steady poll loop moves on by whole cycles, up to
// the time at which the status would take a value the loop was not seen to go on after,
// or a device raises an interrupt.
void Machine::skip_steady_polls(uint16_t port) {
  polls_->close_cycle();
  if (!vga_ || !polls_->steady(port) || pending_.any() || pic_->requesting()) return;
  const Nanoseconds now = clock_.now();
  const Nanoseconds limit = std::min(now + SteadyPolls::longest_step, clock_.next_event());
  const Nanoseconds step = polls_->step(now, steady_status_until(port, now, limit));
  if (step == 0) return;
  clock_.advance(step);
  clock_.update_devices();
}

// The first time from `now` (at most `limit`) at which the status would give a value
// that the loop was not seen to go on after, coming from the value before it and
// repeated; or a value that lasts less than two cycles, which the polls might miss.
Nanoseconds Machine::steady_status_until(uint16_t port, Nanoseconds now, Nanoseconds limit) const {
  uint8_t before = polls_->last_value();
  auto goes_on = [&](uint8_t v) {
    const bool on = polls_->goes_on(before, v) && polls_->goes_on(v, v);
    before = v;
    return on;
  };
  if (!vga_->in_selected_crtc_range(port)) return goes_on(floating_bus) ? limit : now;
  const VgaFrameTiming t = vga_->timing();
  Nanoseconds at = now;
  while (at < limit && goes_on(t.input_status1(at))) {
    const Nanoseconds next = t.status_steady_until(at);
    if (at != now && next - at < 2 * polls_->cycle_ns()) break;
    at = next;
  }
  return std::min(at, limit);
}

uint8_t Machine::in8(uint16_t port) {
  const bool status = RetraceWatch::is_status_port(port);
  if (status && polls_) skip_steady_polls(port);
  const uint8_t v = bus_.in8(port);
  record_port(TraceEvent::Kind::port_in8, port, v);
  if (status) retrace_watch_.status_read(clock_.now(), port, v);
  const SteadyPolls::Read read{true, port, v, 1, cost::port_access};
  finish_operation(cost::port_access, status ? &read : nullptr);
  return v;
}

uint16_t Machine::in16(uint16_t port) {
  const uint16_t v = bus_.in16(port);
  record_port(TraceEvent::Kind::port_in16, port, v);
  finish_operation(2 * cost::port_access);
  return v;
}

void Machine::out8(uint16_t port, uint8_t value) {
  record_port(TraceEvent::Kind::port_out8, port, value);
  bus_.out8(port, value);
  finish_operation(cost::port_access);
}

void Machine::out16(uint16_t port, uint16_t value) {
  record_port(TraceEvent::Kind::port_out16, port, value);
  bus_.out16(port, value);
  finish_operation(2 * cost::port_access);
}

void Machine::check_program_access(uint16_t seg, uint16_t off, uint32_t count, bool write) const {
  Memory::check_within_segment(seg, off, count);
  guards_.check(Memory::linear(seg, off), count, write, seg, off);
}

void Machine::finish_memory_read(Nanoseconds cost, uint16_t seg, uint16_t off, uint8_t bytes,
                                 uint16_t value) {
  if (!polls_) return finish_operation(cost);
  const uint32_t linear = Memory::linear(seg, off);
  const SteadyPolls::Read read{false, linear, value, bytes, cost};
  finish_operation(cost, memory_.plain(linear, bytes) ? &read : nullptr);
}

uint8_t Machine::read8(uint16_t seg, uint16_t off) {
  check_program_access(seg, off, 1, false);
  const uint8_t v = memory_.far_read8(seg, off);
  finish_memory_read(cost::memory_access, seg, off, 1, v);
  return v;
}

uint16_t Machine::read16(uint16_t seg, uint16_t off) {
  check_program_access(seg, off, 2, false);
  const uint16_t v = memory_.far_read16(seg, off);
  finish_memory_read(cost::memory_access, seg, off, 2, v);
  return v;
}

void Machine::write8(uint16_t seg, uint16_t off, uint8_t value) {
  check_program_access(seg, off, 1, true);
  memory_.far_write8(seg, off, value);
  finish_operation(cost::memory_access);
}

void Machine::write16(uint16_t seg, uint16_t off, uint16_t value) {
  check_program_access(seg, off, 2, true);
  memory_.far_write16(seg, off, value);
  finish_operation(cost::memory_access);
}

void Machine::int_call(uint8_t vector, Regs& r) {
  // A run that keeps no trace (the player's) skips building the record: an event with
  // its note is the costliest part of a BIOS call made in a loop.
  if (!trace_.keeping()) {
    call_vector(vector, r);
    finish_operation(cost::software_interrupt);
    return;
  }
  TraceEvent e{};
  e.kind = TraceEvent::Kind::interrupt;
  e.time = clock_.now();
  e.vector = vector;
  e.in = r;
  e.returned = false;
  const size_t index = trace_.record(std::move(e));
  call_vector(vector, r);
  trace_.at(index).out = r;
  trace_.at(index).returned = true;
  finish_operation(cost::software_interrupt);
}

void Machine::cli() {
  interrupt_flag_ = false;
  finish_operation(cost::flag_change);
}

void Machine::sti() {
  interrupt_flag_ = true;
  finish_operation(cost::flag_change);
}

void Machine::io_delay() {
  TraceEvent e{};
  e.kind = TraceEvent::Kind::io_delay;
  e.time = clock_.now();
  trace_.record(std::move(e));
  finish_operation(cost::io_delay);
}

}  // namespace emupc
