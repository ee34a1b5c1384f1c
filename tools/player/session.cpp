#include "tools/player/session.h"

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "emupc/bios/keyboard_bios.h"
#include "emupc/errors.h"
#include "emupc/keyboard.h"
#include "emupc/machine.h"
#include "viewer_host/binding.h"
#include "viewer_host/run_viewer.h"
#include "viewer_host/stub_start.h"

namespace player {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

constexpr nanoseconds frame_period{16'666'667};  // the monitor shown 60 times a second
constexpr uint8_t timer_vector = 0x08;
constexpr uint8_t break_vector = 0x23;  // DOS's Ctrl-C vector: the viewer sets it for its key phase

// Thrown from the machine's time hook to end a run early; caught by play().
struct WindowClosed {};
struct RunTooLong {};

bool same(FarPtr a, FarPtr b) { return a.seg == b.seg && a.off == b.off; }

// Watches one run: the operator at the keyboard, the picture's completion, the wall
// clock and the monitor.
class Watcher {
 public:
  Watcher(const PlayRequest& request, PlayResult& result)
      : request_(request),
        result_(result),
        paced_((request.monitor && !request.unpaced) || request.real_time) {}

  // At the program's start, on the machine that runs it.
  void attach(emupc::Machine& m) {
    m_ = &m;
    // Nobody reads the trace of a player's run, and one in real time would fill memory.
    m.trace().set_keeping(false);
    start_break_vector_ = m.vector(break_vector);
    // The operator's hand: a handler on the timer interrupt, put in before the program
    // starts, so that the viewer's own timer hook chains to it.
    const FarPtr bios_timer = m.vector(timer_vector);
    operator_ = m.rom().add("player's operator", [this, &m, bios_timer](Regs& r) {
      on_tick();
      m.call_routine(bios_timer, r);
    });
    m.set_vector(timer_vector, operator_);
    m.set_time_hook([this] { on_time(); });
    started_ = wall_base_ = Clock::now();
    started_ns_ = m.clock().now();
    next_frame_ = wall_base_;
    if (request_.monitor) present();
  }

 private:
  // The picture is complete when the viewer has begun its wait: its timer hook is in.
  void on_time() {
    if (!complete_ && !same(m_->vector(timer_vector), operator_)) picture_complete();
    if (!paced_ && !request_.monitor) {
      if (m_->clock().now() > headless_limit_ns) throw RunTooLong{};
      return;
    }
    if (m_->clock().now() < next_pace_ns_) return;
    next_pace_ns_ = m_->clock().now() + pace_step_ns;
    if (paced_)
      pace();
    else
      present_when_due();
  }

  // An unpaced run with a monitor: frames at their rate of wall time, but no more than a
  // fiftieth of the time spent on them (and on what the monitor does meanwhile), so
  // that the run goes nearly as fast as without one; yet one at least every
  // longest_unshown of wall time, so that a monitor which takes its keys and draws only
  // then (a page's) is never held up longer.
  void present_when_due() {
    const Clock::time_point wall = Clock::now();
    if (wall < next_frame_) return;
    present();
    const Clock::time_point drawn = Clock::now();
    next_frame_ = std::min(std::max(wall + frame_period, drawn + 49 * (drawn - wall)),
                           drawn + longest_unshown);
  }

  void picture_complete() {
    complete_ = true;
    result_.seconds_to_picture = std::chrono::duration<double>(Clock::now() - started_).count();
    result_.virtual_seconds_to_picture = double(m_->clock().now() - started_ns_) / 1e9;
    if (m_->vga()) result_.picture = monitor_image(*m_);
    if (request_.monitor) {
      request_.monitor->picture_complete(*result_.seconds_to_picture,
                                         *result_.virtual_seconds_to_picture);
      present();
    }
  }

  // A timer tick on its way to the BIOS. Once the viewer's hook is in, the typed keys
  // go in one a tick. A headless run whose key phase still waits a second after the last
  // key gets an Escape, and a second later, if Escape is not one of its listed keys, a
  // Ctrl-Break. (A second is more than the screen restoration after a key takes.)
  void on_tick() {
    if (same(m_->vector(timer_vector), operator_)) return;
    ++hooked_ticks_;
    if (hooked_ticks_ < first_key_tick) return;
    if (next_key_ < request_.keys.size()) {
      m_->keyboard().press_now(request_.keys[next_key_++]);
      last_press_tick_ = hooked_ticks_;
      return;
    }
    if (request_.monitor || forced_ == 2 || !in_key_phase() || !keyboard_idle() ||
        hooked_ticks_ < last_press_tick_ + ticks_per_second)
      return;
    if (forced_++ == 0) {
      result_.notes.push_back(
          "picexe: the program waits for a key and none is left to type: pressed Esc");
      m_->keyboard().press_now(emupc::keys::escape);
    } else {
      result_.notes.push_back(
          "picexe: Esc is not one of the keys it waits for: pressed Ctrl-Break");
      m_->keyboard().press_now(emupc::keys::ctrl_break);
    }
    last_press_tick_ = hooked_ticks_;
  }

  bool in_key_phase() const { return !same(m_->vector(break_vector), start_break_vector_); }
  bool keyboard_idle() const {
    return m_->keyboard().keys_pending() == 0 && m_->keyboard_bios().keys_buffered() == 0;
  }

  // Virtual time kept to the wall clock: the run sleeps while it is ahead, and drops
  // what it lags by when the host cannot keep up (so that a time limit still lasts as
  // long as it says once the host can). Frames go out at their rate meanwhile.
  void pace() {
    Clock::time_point wall = Clock::now();
    const nanoseconds virtual_elapsed(m_->clock().now());
    Clock::time_point target = wall_base_ + virtual_elapsed;
    if (wall > target + max_lag) {
      wall_base_ = wall - virtual_elapsed;
      target = wall;
    }
    for (;;) {
      if (request_.monitor && wall >= next_frame_) {
        present();
        // Twice as long for the PC as drawing took, so that a slow host (a debug build)
        // draws fewer frames instead of running the PC slower.
        const Clock::time_point drawn = Clock::now();
        next_frame_ = std::max(next_frame_ + frame_period, drawn + 2 * (drawn - wall));
        wall = drawn;
      }
      if (target <= wall) return;
      const Clock::time_point until = request_.monitor ? std::min(target, next_frame_) : target;
      if (request_.monitor)
        request_.monitor->wait_until(until);
      else
        std::this_thread::sleep_until(until);
      wall = Clock::now();
    }
  }

  void present() {
    request_.monitor->show(monitor_image(*m_));
    std::vector<emupc::Keystroke> keys;
    const bool open = request_.monitor->poll(keys);
    for (const emupc::Keystroke& k : keys) m_->keyboard().press_now(k);
    if (!open) throw WindowClosed{};
  }

  static constexpr unsigned ticks_per_second = 18;
  static constexpr uint64_t pace_step_ns = 1'000'000;  // virtual time between looks at the wall
  static constexpr nanoseconds max_lag{100'000'000};
  // With the frame drawn after it, a page's task stays below the 50 ms at which a
  // browser counts it as long.
  static constexpr nanoseconds longest_unshown{40'000'000};

  const PlayRequest& request_;
  PlayResult& result_;
  const bool paced_;
  emupc::Machine* m_ = nullptr;
  FarPtr operator_{};
  FarPtr start_break_vector_{};
  bool complete_ = false;
  unsigned hooked_ticks_ = 0;
  size_t next_key_ = 0;
  unsigned last_press_tick_ = 0;
  unsigned forced_ = 0;  // keys pressed for nobody: Escape, then Ctrl-Break
  uint64_t next_pace_ns_ = 0;
  uint64_t started_ns_ = 0;  // the machine's time at the program's start
  Clock::time_point started_, wall_base_, next_frame_;
};

}  // namespace

void Monitor::wait_until(Clock::time_point when) { std::this_thread::sleep_until(when); }

PlayResult play(const PlayRequest& request) {
  PlayResult result;
  host::ViewerRunOptions options;
  options.machine = request.machine;
  // The operator's screen: the command that started the program, at the prompt.
  std::string command = request.program_name;
  if (!request.arguments.empty()) command += " " + request.arguments;
  options.machine.screen_lines = {"C:\\>" + command};
  options.machine.cursor_row = 1;
  options.machine.cursor_column = 0;
  // With a window, somebody can always press a key: the wait has no limit.
  if (request.monitor) options.machine.key_wait_limit_ns = emupc::no_key_wait_limit;
  options.load.tail = emupc::command_tail(request.arguments);
  options.load.program_path = "C:\\" + request.program_name;

  Watcher watcher(request, result);
  try {
    host::ViewerRun run = host::run_with_entry(request.file, options, [&watcher](uint16_t psp) {
      watcher.attach(host::bound_machine());
      // The stub's start-up checks first, as on DOS: a file cut inside the stub is refused.
      host::stub_start(psp);
    });
    if (request.monitor) result.last_screen = monitor_image(*run.machine);
    result.stderr_bytes = run.stderr_bytes;
    result.stdout_bytes = run.stdout_bytes;
    if (run.exit_code) {
      result.end = PlayEnd::program_ended;
      result.exit_code = *run.exit_code;
    } else {
      result.end = PlayEnd::failed;
      result.failure = run.guard_violation.empty() ? run.wait_expired : run.guard_violation;
    }
  } catch (const WindowClosed&) {
    result.end = PlayEnd::window_closed;
  } catch (const RunTooLong&) {
    result.end = PlayEnd::failed;
    result.failure = "the program had not ended after an hour of virtual time";
  } catch (const emupc::LoadError& e) {
    result.end = PlayEnd::not_loaded;
    result.failure = e.what();
  } catch (const emupc::EmulationError& e) {
    result.end = PlayEnd::failed;
    result.failure = std::string("the emulated PC cannot go on: ") + e.what();
  }
  return result;
}

bool hold(Monitor& monitor, const emupc::RgbImage& screen) {
  std::vector<emupc::Keystroke> keys;
  for (;;) {
    const Clock::time_point next = Clock::now() + frame_period;
    monitor.show(screen);
    if (!monitor.poll(keys)) return false;
    if (!keys.empty()) return true;
    monitor.wait_until(next);
  }
}

}  // namespace player
