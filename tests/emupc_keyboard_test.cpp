// The emulated PC's keyboard: keystrokes fed at virtual times reach the type-ahead
// buffer through IRQ 1 and the BIOS's INT 09h, INT 16h reads them as the BIOS does, and
// DOS's console functions read them with and without break checking.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "builder/picture_file.h"
#include "emupc/bios/keyboard_bios.h"
#include "emupc/dos/dos.h"
#include "emupc/keyboard.h"
#include "emupc/machine.h"
#include "emupc/runner.h"
#include "platform/platform.h"
#include "tests/support/whole_run_cases.h"
#include "viewer_host/binding.h"
#include "viewer_host/run_viewer.h"

namespace {

using emupc::Keystroke;
using emupc::Nanoseconds;
namespace keys = emupc::keys;

constexpr uint16_t zero_flag = 0x0040;
constexpr Nanoseconds ms = 1'000'000;

std::vector<uint8_t> program_file() {
  return builder::wrap_payload(cases::small_payload(0x92, false));
}

host::ViewerRun run(const std::function<void(uint16_t)>& entry, emupc::MachineConfig config = {}) {
  host::ViewerRunOptions options;
  options.machine = std::move(config);
  return host::run_with_entry(program_file(), options, entry);
}

void set_vector(uint8_t n, FarPtr handler) {
  Regs r{};
  r.ah = 0x25;
  r.al = n;
  r.ds = handler.seg;
  r.dx = handler.off;
  int_call(0x21, r);
}

FarPtr get_vector(uint8_t n) {
  Regs r{};
  r.ah = 0x35;
  r.al = n;
  int_call(0x21, r);
  return FarPtr{r.bx, r.es};
}

Regs bios16(uint8_t ah, uint16_t cx = 0, uint8_t al = 0) {
  Regs r{};
  r.ah = ah;
  r.al = al;
  r.cx = cx;
  int_call(0x16, r);
  return r;
}

Regs dos(uint8_t ah, uint8_t al = 0, uint8_t dl = 0) {
  Regs r{};
  r.ah = ah;
  r.al = al;
  r.dl = dl;
  int_call(0x21, r);
  return r;
}

uint16_t bda16(emupc::Machine& m, uint16_t off) { return m.memory().read16(0x400 + off); }

emupc::TimedKeystroke at(Nanoseconds t, Keystroke k) { return {t, k}; }

// Keystrokes reach the BIOS through the vector table at their time, one interrupt each;
// two pressed at once follow each other. A program's INT 09h hook sees the make code
// at port 60h and chains to the BIOS, which files the words in order.
TEST(KeyboardFeed, KeystrokesArriveThroughInt09AtTheirTime) {
  emupc::MachineConfig config;
  config.keys = {at(5 * ms, keys::character('a')), at(5 * ms, keys::character('b')),
                 at(40 * ms, keys::f(1))};
  std::vector<Nanoseconds> times;
  std::vector<uint8_t> codes;
  std::vector<uint16_t> words;
  uint16_t head = 0, tail = 0;
  const host::ViewerRun r = run(
      [&](uint16_t) {
        emupc::Machine& m = host::bound_machine();
        FarPtr bios{};
        const FarPtr hook = m.rom().add("program's keyboard hook", [&](Regs& regs) {
          times.push_back(m.clock().now());
          codes.push_back(port_in8(port(0x60)));
          m.call_routine(bios, regs);
        });
        bios = get_vector(0x09);
        set_vector(0x09, hook);
        while (m.keyboard_bios().keys_buffered() < 3 && m.clock().now() < 100 * ms) bios16(0x11);
        head = bda16(m, 0x1A);
        tail = bda16(m, 0x1C);
        for (int i = 0; i < 3; ++i) words.push_back(bios16(0x10).ax);
        set_vector(0x09, bios);
        dos_terminate(0);
      },
      config);
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_EQ(times.size(), 3u);
  EXPECT_GE(times[0], 5 * ms);
  EXPECT_LT(times[0], 5 * ms + 20'000);
  EXPECT_GE(times[1], times[0] + 900'000) << "a byte's time on the keyboard line behind";
  EXPECT_LT(times[1], times[0] + 1'100'000);
  EXPECT_GE(times[2], 40 * ms);
  EXPECT_LT(times[2], 40 * ms + 20'000);
  EXPECT_EQ(codes, (std::vector<uint8_t>{0x1E, 0x30, 0x3B}));
  EXPECT_EQ(words, (std::vector<uint16_t>{0x1E61, 0x3062, 0x3B00}));
  EXPECT_EQ(head, 0x1E);
  EXPECT_EQ(tail, 0x24);
}

// The functions of the older keyboard give the enhanced keyboard's keys as that one
// would and throw away the ones it lacks; 10h and 11h give every word as stored.
TEST(KeyboardBios, ReadFunctionsTranslateAsTheBiosDoes) {
  emupc::MachineConfig config;
  const Keystroke keypad_enter{0xE00D};
  const std::vector<Keystroke> typed = {keys::f(11), keys::gray(keys::up), keypad_enter,
                                        keys::character('a'), keys::f(12)};
  for (Keystroke k : typed) config.keys.push_back(at(1 * ms, k));
  for (Keystroke k : typed) config.keys.push_back(at(50 * ms, k));
  std::vector<uint16_t> enhanced, standard;
  uint16_t peeked = 0, status_ax = 0;
  bool peek_kept = false, empty_zf = false;
  size_t left_after_status = 0;
  const host::ViewerRun r = run(
      [&](uint16_t) {
        emupc::Machine& m = host::bound_machine();
        while (m.keyboard_bios().keys_buffered() < 5) bios16(0x11);
        peeked = bios16(0x11).ax;
        peek_kept = m.keyboard_bios().keys_buffered() == 5;
        for (int i = 0; i < 5; ++i) enhanced.push_back(bios16(0x10).ax);

        while (m.keyboard_bios().keys_buffered() < 5) bios16(0x11);
        status_ax = bios16(0x01).ax;
        left_after_status = m.keyboard_bios().keys_buffered();
        for (int i = 0; i < 3; ++i) standard.push_back(bios16(0x00).ax);
        Regs e{};
        e.ax = 0x0134;
        int_call(0x16, e);
        empty_zf = (e.flags & zero_flag) && e.ax == 0x0134;
        dos_terminate(0);
      },
      config);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(peeked, 0x8500);
  EXPECT_TRUE(peek_kept);
  EXPECT_EQ(enhanced, (std::vector<uint16_t>{0x8500, 0x48E0, 0xE00D, 0x1E61, 0x8600}));
  EXPECT_EQ(status_ax, 0x4800) << "F11 thrown away, the gray arrow as the keypad's";
  EXPECT_EQ(left_after_status, 4u);
  EXPECT_EQ(standard, (std::vector<uint16_t>{0x4800, 0x1C0D, 0x1E61}));
  EXPECT_TRUE(empty_zf) << "F12 thrown away: empty, ZF set, AX unchanged";
  EXPECT_EQ(r.machine->keyboard_bios().keys_buffered(), 0u);
}

// The other functions, and those the BIOS does not have, which change no register.
TEST(KeyboardBios, ShiftFlagsStoreKeyAndUnknownFunctions) {
  bool stored_all = false, full_refused = false;
  uint16_t first_stored = 0;
  Regs shift{}, extended_shift{};
  std::vector<std::pair<Regs, Regs>> unknown;
  const host::ViewerRun r = run([&](uint16_t) {
    emupc::Machine& m = host::bound_machine();
    m.memory().write8(0x417, 0x42);  // Caps Lock on, left Shift held
    m.memory().write8(0x418, 0x01);  // left Ctrl held
    shift = bios16(0x02);
    extended_shift = bios16(0x12);
    stored_all = true;
    for (uint16_t i = 0; i < 15; ++i) stored_all = stored_all && bios16(0x05, 0x1000 + i).al == 0;
    full_refused = bios16(0x05, 0x2000).al == 1;
    first_stored = bios16(0x10).ax;
    for (uint16_t ax : {uint16_t(0x0400), uint16_t(0x0612), uint16_t(0x1300), uint16_t(0x5356),
                        uint16_t(0xFF00)}) {
      Regs in{};
      in.ax = ax;
      in.bx = 0x1111;
      in.cx = 0x2222;
      in.dx = 0x3333;
      in.flags = 0x0001;
      Regs out = in;
      int_call(0x16, out);
      unknown.emplace_back(in, out);
    }
    dos_terminate(0);
  });
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(shift.al, 0x42);
  EXPECT_EQ(extended_shift.al, 0x42);
  EXPECT_EQ(extended_shift.ah, 0x01);
  EXPECT_TRUE(stored_all);
  EXPECT_TRUE(full_refused) << "15 keys fill the buffer";
  EXPECT_EQ(first_stored, 0x1000);
  for (const auto& [in, out] : unknown) {
    EXPECT_EQ(out.ax, in.ax) << std::hex << in.ax;
    EXPECT_EQ(out.bx, in.bx);
    EXPECT_EQ(out.cx, in.cx);
    EXPECT_EQ(out.dx, in.dx);
    EXPECT_EQ(out.flags, in.flags);
  }
}

// The ring holds 15 keys: those pressed while it is full are lost. Read empty, it
// starts again where it stopped and wraps from 003Ch to 001Eh.
TEST(KeyboardBios, BufferHoldsFifteenKeysAndWraps) {
  emupc::MachineConfig config;
  const std::string letters = "abcdefghijklmnopq";
  for (char c : letters) config.keys.push_back(at(1 * ms, keys::character(c)));
  std::string first, second;
  size_t buffered = 0;
  uint16_t tail_after_wrap = 0;
  const host::ViewerRun r = run(
      [&](uint16_t) {
        emupc::Machine& m = host::bound_machine();
        while (m.keyboard().keys_pending() > 0) bios16(0x11);
        bios16(0x11);
        buffered = m.keyboard_bios().keys_buffered();
        while (!(bios16(0x11).flags & zero_flag)) first.push_back(char(bios16(0x10).al));
        m.keyboard().type(m.clock().now(), "xyz", 1 * ms);
        while (m.keyboard().keys_pending() > 0) bios16(0x11);
        bios16(0x11);
        tail_after_wrap = bda16(m, 0x1C);
        while (!(bios16(0x11).flags & zero_flag)) second.push_back(char(bios16(0x10).al));
        dos_terminate(0);
      },
      config);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(buffered, 15u);
  EXPECT_EQ(first, letters.substr(0, 15));
  EXPECT_EQ(second, "xyz");
  EXPECT_EQ(tail_after_wrap, 0x22);
}

// Ctrl-Break: the BIOS empties the buffer, sets bit 7 of 0040:0071h, calls INT 1Bh
// through the vector table and files the word 0000h.
TEST(KeyboardBios, CtrlBreakEmptiesTheBufferCallsInt1bAndLeavesZero) {
  emupc::MachineConfig config;
  config.keys = {at(1 * ms, keys::character('a')), at(1 * ms, keys::character('b')),
                 at(10 * ms, keys::ctrl_break)};
  int break_hooks = 0;
  size_t buffered = 0;
  uint16_t word = 0xFFFF;
  const host::ViewerRun r = run(
      [&](uint16_t) {
        emupc::Machine& m = host::bound_machine();
        FarPtr dos_hook{};
        const FarPtr hook = m.rom().add("program's break hook", [&](Regs& regs) {
          ++break_hooks;
          m.call_routine(dos_hook, regs);
        });
        dos_hook = get_vector(0x1B);
        set_vector(0x1B, hook);
        while (m.keyboard().keys_pending() > 0) bios16(0x11);
        bios16(0x11);
        buffered = m.keyboard_bios().keys_buffered();
        word = bios16(0x00).ax;
        set_vector(0x1B, dos_hook);
        dos_terminate(0);
      },
      config);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(break_hooks, 1);
  EXPECT_EQ(buffered, 1u);
  EXPECT_EQ(word, 0x0000);
  EXPECT_EQ(r.machine->memory().read8(0x471), 0x80);
}

// What DOS's input functions return for each key: characters as they are, extended keys
// as 00h and then the scan code. Function 07h does not check for breaks, so Ctrl-C is
// the byte 03h and the program's INT 23h handler is not called.
TEST(DosConsole, KeysComeAsDosReturnsThem) {
  struct Row {
    Keystroke key;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Row> rows = {
      {keys::character('a'), {0x61}},
      {keys::character('A'), {0x41}},
      {keys::character('1'), {0x31}},
      {keys::enter, {0x0D}},
      {keys::escape, {0x1B}},
      {keys::ctrl_c, {0x03}},
      {keys::f(1), {0x00, 0x3B}},
      {keys::f(10), {0x00, 0x44}},
      {keys::f(11), {0x00, 0x85}},
      {keys::f(12), {0x00, 0x86}},
      {keys::home, {0x00, 0x47}},
      {keys::up, {0x00, 0x48}},
      {keys::page_up, {0x00, 0x49}},
      {keys::left, {0x00, 0x4B}},
      {keys::right, {0x00, 0x4D}},
      {keys::end, {0x00, 0x4F}},
      {keys::down, {0x00, 0x50}},
      {keys::page_down, {0x00, 0x51}},
      {keys::insert, {0x00, 0x52}},
      {keys::del, {0x00, 0x53}},
      {keys::gray(keys::up), {0x00, 0x48}},
  };
  emupc::MachineConfig config;
  std::vector<uint8_t> expected;
  for (size_t i = 0; i < rows.size(); ++i) {
    config.keys.push_back(at(Nanoseconds(i + 1) * 10 * ms, rows[i].key));
    expected.insert(expected.end(), rows[i].bytes.begin(), rows[i].bytes.end());
  }
  std::vector<uint8_t> got;
  int break_handler_calls = 0;
  const host::ViewerRun r = run(
      [&](uint16_t) {
        emupc::Machine& m = host::bound_machine();
        set_vector(0x23,
                   m.rom().add("program's break handler", [&](Regs&) { ++break_handler_calls; }));
        got.push_back(dos(0x08).al);  // the first one with function 08h
        while (got.size() < expected.size()) got.push_back(dos(0x07).al);
        dos_terminate(0);
      },
      config);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(break_handler_calls, 0);
}

// Function 06h with DL = FFh returns at once: ZF and AL = 0 without a key. Ctrl-C and
// Ctrl-Break both come as 03h, without a break check; the 0000h that Ctrl-Break leaves
// is no key. Another DL is written to standard output.
TEST(DosConsole, DirectConsoleInputReturnsAtOnce) {
  emupc::MachineConfig config;
  config.keys = {at(10 * ms, keys::character('x')), at(20 * ms, keys::ctrl_c),
                 at(30 * ms, keys::ctrl_break), at(40 * ms, keys::f(2))};
  Regs idle{};
  Nanoseconds idle_cost = 0;
  std::vector<std::pair<Nanoseconds, uint8_t>> got;
  bool none_after_break = false;
  int break_handler_calls = 0;
  const host::ViewerRun r = run(
      [&](uint16_t) {
        emupc::Machine& m = host::bound_machine();
        set_vector(0x23,
                   m.rom().add("program's break handler", [&](Regs&) { ++break_handler_calls; }));
        const Nanoseconds before = m.clock().now();
        idle = dos(0x06, 0x55, 0xFF);
        idle_cost = m.clock().now() - before;
        while (got.size() < 5) {
          const Regs k = dos(0x06, 0, 0xFF);
          if (!(k.flags & zero_flag)) got.emplace_back(m.clock().now(), k.al);
          if (got.size() == 3 && m.clock().now() < 39 * ms)
            none_after_break = none_after_break || (k.flags & zero_flag);
        }
        dos(0x06, 0, 'Z');
        dos_terminate(0);
      },
      config);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(idle.al, 0);
  EXPECT_TRUE(idle.flags & zero_flag);
  EXPECT_LT(idle_cost, 100'000u);
  ASSERT_EQ(got.size(), 5u);
  const std::vector<uint8_t> bytes = {got[0].second, got[1].second, got[2].second, got[3].second,
                                      got[4].second};
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'x', 0x03, 0x03, 0x00, 0x3C}));
  EXPECT_GE(got[0].first, 10 * ms);
  EXPECT_GE(got[2].first, 30 * ms);
  EXPECT_TRUE(none_after_break);
  EXPECT_EQ(break_handler_calls, 0);
  EXPECT_EQ(r.stdout_bytes, "Z");
}

// A read that waits lets virtual time pass, timer ticks included, until the key comes;
// DOS calls the idle interrupt 28h meanwhile.
TEST(DosConsole, WaitingReadLetsTimePassUntilTheKey) {
  emupc::MachineConfig config;
  config.keys = {at(3000 * ms, keys::character('q'))};
  uint8_t key = 0;
  Nanoseconds returned_at = 0;
  uint32_t ticks = 0;
  int idle_calls = 0;
  const host::ViewerRun r = run(
      [&](uint16_t) {
        emupc::Machine& m = host::bound_machine();
        set_vector(0x28, m.rom().add("program's idle hook", [&](Regs&) { ++idle_calls; }));
        key = dos(0x07).al;
        returned_at = m.clock().now();
        ticks = m.memory().read16(0x46C);
        dos_terminate(0);
      },
      config);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(key, 'q');
  EXPECT_GE(returned_at, 3000 * ms);
  EXPECT_LT(returned_at, 3000 * ms + 100'000);
  EXPECT_EQ(ticks, uint32_t(3.0 * 1193182 / 65536)) << "timer ticks went on meanwhile";
  EXPECT_GT(idle_calls, 0);
}

// Function 0Ch with AL = 08h empties the type-ahead, then reads with break checking:
// Ctrl-C or Ctrl-Break makes DOS echo ^C and call INT 23h through the vector table. A
// handler that returns (carry clear) has DOS start the function again; one that ends
// the program ends it; the command interpreter's own handler, or one that returns with
// the carry set, has DOS end the program.
enum class Handler { none, returns, returns_carry, exits_255 };

struct BreakCase {
  const char* name;
  Keystroke key;
  Handler handler;
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class DosBreak : public testing::TestWithParam<BreakCase> {};

TEST_P(DosBreak, FlushThenReadWithBreakChecking) {
  const BreakCase& c = GetParam();
  emupc::MachineConfig config;
  config.keys = {at(1 * ms, keys::character('a')), at(1 * ms, keys::character('b')),
                 at(1000 * ms, c.key), at(2000 * ms, keys::character('z'))};
  int handler_calls = 0;
  int read = -1;
  const host::ViewerRun r = run(
      [&](uint16_t) {
        emupc::Machine& m = host::bound_machine();
        while (m.clock().now() < 5 * ms) dos(0x0B);  // the type-ahead is in
        if (c.handler != Handler::none) {
          set_vector(0x23, m.rom().add("program's break handler", [&](Regs& regs) {
            ++handler_calls;
            if (c.handler == Handler::exits_255) dos_terminate(255);
            if (c.handler == Handler::returns_carry) regs.flags |= Regs::carry_flag;
          }));
        }
        read = dos(0x0C, 0x08).al;
        dos_terminate(0x42);
      },
      config);
  const std::optional<emupc::ExitReport>& report = r.machine->dos().exit_report();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(r.machine->dos().console_bytes(), "^C\r\n");
  switch (c.handler) {
    case Handler::returns:
      EXPECT_EQ(handler_calls, 1);
      EXPECT_EQ(read, 'z') << "started again: flushed, then the next key";
      EXPECT_EQ(r.exit_code, 0x42);
      EXPECT_EQ(report->how, emupc::Termination::normal);
      break;
    case Handler::exits_255:
      EXPECT_EQ(handler_calls, 1);
      EXPECT_EQ(read, -1);
      EXPECT_EQ(r.exit_code, 255);
      EXPECT_EQ(report->how, emupc::Termination::normal);
      break;
    case Handler::none:
    case Handler::returns_carry:
      EXPECT_EQ(handler_calls, c.handler == Handler::none ? 0 : 1);
      EXPECT_EQ(read, -1);
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(report->how, emupc::Termination::ctrl_c);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    BreakKeysAndHandlers, DosBreak,
    testing::Values(BreakCase{"CtrlCHandlerReturns", keys::ctrl_c, Handler::returns},
                    BreakCase{"CtrlBreakHandlerReturns", keys::ctrl_break, Handler::returns},
                    BreakCase{"CtrlCHandlerEnds", keys::ctrl_c, Handler::exits_255},
                    BreakCase{"CtrlBreakHandlerEnds", keys::ctrl_break, Handler::exits_255},
                    BreakCase{"CtrlCDefault", keys::ctrl_c, Handler::none},
                    BreakCase{"CtrlBreakDefault", keys::ctrl_break, Handler::none},
                    BreakCase{"CtrlCHandlerAsksToEnd", keys::ctrl_c, Handler::returns_carry}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Without a key to come, a read that waits gives up after the configured virtual time
// instead of hanging; the run reports it and ends without an exit code.
TEST(Waits, AReadWithoutAKeyGivesUp) {
  struct Service {
    const char* name;
    uint8_t vector;
    uint8_t ah, al;
  };
  for (const Service& s :
       {Service{"DOS console input", 0x21, 0x07, 0}, Service{"DOS console input", 0x21, 0x0C, 0x08},
        Service{"INT 16h AH=00h", 0x16, 0x00, 0}, Service{"INT 16h AH=10h", 0x16, 0x10, 0}}) {
    SCOPED_TRACE(testing::Message() << s.name << " AH=" << int(s.ah));
    emupc::MachineConfig config;
    config.key_wait_limit_ns = 2000 * ms;
    config.keys = {at(10 * ms, keys::character('a')), at(5000 * ms, keys::character('b'))};
    Nanoseconds started = 0;
    const host::ViewerRun r = run(
        [&](uint16_t) {
          emupc::Machine& m = host::bound_machine();
          while (m.clock().now() < 20 * ms) port_in8(port(0x61));
          Regs take{};
          int_call(0x16, take);  // the 'a'
          started = m.clock().now();
          Regs q{};
          q.ah = s.ah;
          q.al = s.al;
          int_call(s.vector, q);
          dos_terminate(0);
        },
        config);
    EXPECT_FALSE(r.exit_code.has_value());
    const std::optional<std::string>& expired = r.machine->keyboard().expired_wait();
    ASSERT_TRUE(expired.has_value());
    EXPECT_NE(expired->find(s.name), std::string::npos) << *expired;
    EXPECT_NE(expired->find("keystrokes still to come: 1"), std::string::npos) << *expired;
    const Nanoseconds waited = r.machine->clock().now() - started;
    EXPECT_GE(waited, 2000 * ms);
    EXPECT_LT(waited, 2100 * ms);
  }

  // The runner's own outcome says so too.
  emupc::MachineConfig config;
  config.key_wait_limit_ns = 100 * ms;
  emupc::Machine m(config);
  const emupc::RunOutcome outcome = emupc::run_program(m, program_file(), {}, [&](uint16_t) {
    Regs q{};
    q.ah = 0x08;
    m.int_call(0x21, q);
  });
  EXPECT_FALSE(outcome.exit_code.has_value());
  EXPECT_NE(outcome.wait_expired.find("waited"), std::string::npos) << outcome.wait_expired;
}

// Without a limit a read waits for its key however late it comes, from whatever time
// the wait starts at. The key comes after the default limit has passed, through the
// configured keys or from the time hook as the player's window types it; with the timer
// stopped the wait still lets the time hook see time pass, in steps of a tick at most.
TEST(Waits, WithoutALimitAReadWaitsForItsKey) {
  struct Case {
    const char* service;
    uint8_t vector, ah;
    bool from_time_hook, timer_stopped;
  };
  constexpr Nanoseconds key_time = 20ull * 60 * 1000 * ms;
  for (const Case& c : {Case{"DOS AH=07h", 0x21, 0x07, false, false},
                        Case{"INT 16h AH=00h", 0x16, 0x00, false, false},
                        Case{"DOS AH=07h, typed", 0x21, 0x07, true, false},
                        Case{"INT 16h AH=00h, typed, timer stopped", 0x16, 0x00, true, true}}) {
    SCOPED_TRACE(c.service);
    emupc::MachineConfig config;
    config.key_wait_limit_ns = emupc::no_key_wait_limit;
    if (!c.from_time_hook) config.keys = {at(key_time, keys::character('q'))};
    Nanoseconds started = 0, returned = 0;
    uint8_t read = 0;
    const host::ViewerRun r = run(
        [&](uint16_t) {
          emupc::Machine& m = host::bound_machine();
          if (c.timer_stopped) port_out8(port(0x43), 0x30);  // channel 0 awaits a count
          if (c.from_time_hook)
            m.set_time_hook([&m, typed = false]() mutable {
              if (typed || m.clock().now() < key_time) return;
              m.keyboard().press_now(keys::character('q'));
              typed = true;
            });
          while (m.clock().now() < 20 * ms) port_in8(port(0x61));
          started = m.clock().now();
          Regs q{};
          q.ah = c.ah;
          int_call(c.vector, q);
          returned = m.clock().now();
          read = q.al;
          dos_terminate(0);
        },
        config);
    ASSERT_TRUE(r.exit_code.has_value()) << r.machine->keyboard().expired_wait().value_or("");
    EXPECT_EQ(read, 'q');
    EXPECT_GE(started, 20 * ms);
    EXPECT_GE(returned, key_time);
    EXPECT_LT(returned, key_time + 60 * ms);
  }
}

TEST(Keys, NamedKeysAndCharactersOfTheLayout) {
  EXPECT_EQ(keys::f(1).word, 0x3B00);
  EXPECT_EQ(keys::f(10).word, 0x4400);
  EXPECT_EQ(keys::f(11).word, 0x8500);
  EXPECT_EQ(keys::f(12).word, 0x8600);
  EXPECT_EQ(keys::character('y').word, 0x1579);
  EXPECT_EQ(keys::character('Y').word, 0x1559);
  EXPECT_EQ(keys::character('?').word, 0x353F);
  EXPECT_EQ(keys::character('\x03').word, keys::ctrl_c.word);
  EXPECT_EQ(keys::character('\r').word, keys::enter.word);
  EXPECT_THROW(keys::character('\x7F'), std::invalid_argument);
}

}  // namespace
