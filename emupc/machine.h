// One emulated PC: memory, I/O bus, virtual clock, the vector table with the BIOS and
// DOS behind it, and the record of what the program did.
//
// Two ways in. The program's own operations (what the platform layer forwards) are the
// members under "The program": they are recorded in the trace, checked against the
// memory guards, cost virtual time, and deliver due interrupts when they are done.
// Everything else (memory(), bus(), the BIOS and DOS internals) is the machine itself
// and leaves no trace.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/regs.h"
#include "emupc/bios/rom.h"
#include "emupc/clock.h"
#include "emupc/config.h"
#include "emupc/guards.h"
#include "emupc/io_bus.h"
#include "emupc/memory.h"
#include "emupc/retrace_watch.h"
#include "emupc/steady_polls.h"
#include "emupc/trace.h"

namespace emupc {

class VideoBios;
class KeyboardBios;
class Dos;
class VgaCore;
class VgaChipset;
class Pic;
class Pit;
class TimerBios;
class Keyboard;
class ResidentDouble;

class Machine {
 public:
  explicit Machine(MachineConfig config = {});
  // A VGA machine with a chipset unit given in place of the one its configuration
  // names (one that no table lists: a test's own, say).
  Machine(MachineConfig config, std::unique_ptr<VgaChipset> chipset);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  IoBus& bus() { return bus_; }
  VirtualClock& clock() { return clock_; }
  Trace& trace() { return trace_; }
  const Trace& trace() const { return trace_; }
  Guards& guards() { return guards_; }
  RomRoutines& rom() { return rom_; }
  BounceArea& bounce() { return bounce_; }
  Dos& dos() { return *dos_; }
  const Dos& dos() const { return *dos_; }
  VideoBios& video_bios() { return *video_bios_; }
  // The EGA or VGA, nullptr when the adapter is another card or none.
  VgaCore* vga() { return vga_.get(); }
  const VgaCore* vga() const { return vga_.get(); }
  Pic& pic() { return *pic_; }
  Pit& pit() { return *pit_; }
  TimerBios& timer_bios() { return *timer_bios_; }
  Keyboard& keyboard() { return *keyboard_; }
  KeyboardBios& keyboard_bios() { return *keyboard_bios_; }
  // The resident capture program, nullptr when the configuration loads none.
  ResidentDouble* resident() { return resident_.get(); }

  // The program. A read of input status 1 that ends a poll which never saw a retrace
  // throws RetraceWaitExpired (emupc/retrace_watch.h).
  uint8_t in8(uint16_t port);
  uint16_t in16(uint16_t port);
  void out8(uint16_t port, uint8_t value);
  void out16(uint16_t port, uint16_t value);
  uint8_t read8(uint16_t seg, uint16_t off);
  uint16_t read16(uint16_t seg, uint16_t off);
  void write8(uint16_t seg, uint16_t off, uint8_t value);
  void write16(uint16_t seg, uint16_t off, uint16_t value);
  // INT n: follows the vector in the table at 0000:0000, so whatever was set there
  // (with DOS function 25h, say) is what runs.
  void int_call(uint8_t vector, Regs& r);
  void cli();
  void sti();
  // A pause between port accesses: recorded, it costs the time of a jump.
  void io_delay();
  bool interrupts_enabled() const { return interrupt_flag_; }

  // The vector table and what stands behind it.
  FarPtr vector(uint8_t number) const;
  void set_vector(uint8_t number, FarPtr handler);
  // Runs the routine that a vector points to, without recording it: for handlers that
  // chain to the previous one, and for the BIOS calling itself.
  void call_vector(uint8_t number, Regs& r);
  void call_routine(FarPtr at, Regs& r, int vector = -1);

  // A device asks for an interrupt through the given vector. It is delivered after the
  // next program operation that ends with interrupts enabled; a request that is already
  // pending is not repeated, as with the request register of an interrupt controller.
  void request_interrupt(uint8_t vector) { pending_.set(vector); }

  // A service that waits (for a key, say) lets virtual time pass as the processor does
  // in the service's STI and HLT: the clock moves on to `t`, the devices catch up, and
  // the interrupts that are due are delivered, with interrupts enabled while they are.
  void idle_until(Nanoseconds t);

  // Called whenever virtual time has moved on: after each program operation and each
  // stretch of idle time, once the devices have caught up and before due interrupts are
  // delivered. For whoever watches the machine as it runs (a player that paces virtual
  // time to the wall clock, draws the screen and feeds the keyboard). The hook may press
  // keys and read the machine, but must not perform program operations; an exception
  // it throws ends the run and passes out of it. Unset, nothing is called. With `from`,
  // the hook is called only once virtual time has reached it (a watch that ends a run
  // at a time limit costs a comparison per operation until then).
  using TimeHook = std::function<void()>;
  void set_time_hook(TimeHook hook, Nanoseconds from = 0) {
    time_hook_ = std::move(hook);
    time_hook_from_ = from;
  }

 private:
  void install_vector_table();
  // `read`: the operation was a read that may belong to a poll loop.
  void finish_operation(Nanoseconds cost, const SteadyPolls::Read* read = nullptr);
  void skip_steady_polls(uint16_t port);
  Nanoseconds steady_status_until(uint16_t port, Nanoseconds now, Nanoseconds limit) const;
  void finish_memory_read(Nanoseconds cost, uint16_t seg, uint16_t off, uint8_t bytes,
                          uint16_t value);
  void call_time_hook() {
    if (time_hook_ && clock_.now() >= time_hook_from_) time_hook_();
  }
  void deliver_interrupts();
  void run_hardware_interrupt(uint8_t vector);
  void record_port(TraceEvent::Kind kind, uint16_t port, uint16_t value);
  void check_program_access(uint16_t seg, uint16_t off, uint32_t count, bool write) const;

  MachineConfig config_;
  Memory memory_;
  IoBus bus_;
  VirtualClock clock_;
  Trace trace_;
  Guards guards_;
  RetraceWatch retrace_watch_;
  RomRoutines rom_;
  BounceArea bounce_;
  std::unique_ptr<VgaCore> vga_;
  std::unique_ptr<Pic> pic_;
  std::unique_ptr<Pit> pit_;
  std::unique_ptr<TimerBios> timer_bios_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<VideoBios> video_bios_;
  std::unique_ptr<KeyboardBios> keyboard_bios_;
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<ResidentDouble> resident_;

  std::optional<SteadyPolls> polls_;
  TimeHook time_hook_;
  Nanoseconds time_hook_from_ = 0;
  bool interrupt_flag_ = true;
  bool delivering_ = false;
  std::bitset<256> pending_;
};

}  // namespace emupc
