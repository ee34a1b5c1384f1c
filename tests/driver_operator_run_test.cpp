// The shared table of operator cases (tests/support/operator_cases.h) on the emulated PC:
// command line, wait, keys and the resident capture program, the whole run as DOS
// starts it. DOSBox runs the same table through OPRUN.COM (tests/dosbox/dosbox_operator.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/program_end.h"
#include "emupc/bios/bios_data.h"
#include "emupc/bios/keyboard_bios.h"
#include "emupc/dos/resident_double.h"
#include "emupc/keyboard.h"
#include "emupc/vga/core.h"
#include "emupc/vga/render.h"
#include "tests/support/operator_cases.h"
#include "tests/support/viewer_run.h"

namespace cases {
void PrintTo(const OperatorCase& c, std::ostream* os) { *os << c.name; }
}  // namespace cases

namespace {

using cases::OperatorCase;
using cases::Resident;
using emupc::TraceEvent;

emupc::Keystroke keystroke(uint16_t word) {
  return word == cases::key::ctrl_break ? emupc::keys::ctrl_break : emupc::Keystroke{word};
}

// The operator at the keyboard, as OPRUN.COM is under DOSBox: a handler on INT 08h put
// in before the program starts. A tick that reaches it while the vector points
// elsewhere has passed the program's own timer hook; the keys due at that tick are
// pressed then.
struct Operator {
  std::vector<cases::OperatorKey> keys;  // those of tick 1 and later
  size_t next = 0;
  unsigned hooked_ticks = 0;
  FarPtr self{};
};

void install_operator(emupc::Machine& m, const std::shared_ptr<Operator>& op) {
  const FarPtr bios_timer = m.vector(0x08);
  op->self = m.rom().add("operator's keys", [&m, op, bios_timer](Regs& r) {
    const FarPtr now = m.vector(0x08);
    if (now.seg != op->self.seg || now.off != op->self.off) {
      ++op->hooked_ticks;
      while (op->next < op->keys.size() && op->keys[op->next].tick <= op->hooked_ticks)
        m.keyboard().press_now(keystroke(op->keys[op->next++].word));
    }
    m.call_routine(bios_timer, r);
  });
  m.set_vector(0x08, op->self);
}

emupc::ResidentConfig resident_config(const OperatorCase& c, const std::vector<uint8_t>& file) {
  emupc::ResidentConfig r;
  switch (c.resident) {
    case Resident::absent:
      r.mode = emupc::ResidentMode::absent;
      break;
    case Resident::silent:
      r.mode = emupc::ResidentMode::silent;
      r.answer_palette = false;
      break;
    case Resident::quiet:
      r.mode = emupc::ResidentMode::quiet;
      break;
    case Resident::buffers:
      r.mode = emupc::ResidentMode::buffers;
      r.buffer_bytes = cases::buffer_bytes(file);
      r.buffer_fill = cases::buffer_fill;
      r.buffers_cx = cases::buffer_answer_cx;
      break;
  }
  return r;
}

// Timer interrupts from the timer hook to the end of the wait: up to the end of the
// last keyboard poll, whose end delivers the tick that stops the polling loop.
long wait_ticks(const emupc::Trace& trace) {
  const auto& e = trace.events();
  size_t hook = e.size(), last_poll = 0;
  for (size_t i = 0; i < e.size(); ++i) {
    if (e[i].kind != TraceEvent::Kind::interrupt || e[i].vector != 0x21) continue;
    if (e[i].in.ah == 0x25 && e[i].in.al == 0x08 && hook == e.size()) hook = i;
    if (e[i].in.ah == 0x06) last_poll = i;
  }
  if (hook >= last_poll) return -1;
  size_t end = last_poll + 1;
  while (end < e.size() && e[end].kind == TraceEvent::Kind::hardware_interrupt) ++end;
  return std::count_if(e.begin() + std::ptrdiff_t(hook), e.begin() + std::ptrdiff_t(end),
                       [](const TraceEvent& t) {
                         return t.kind == TraceEvent::Kind::hardware_interrupt && t.vector == 0x08;
                       });
}

bool video_register_port(uint16_t port) { return port >= 0x3B0 && port <= 0x3DF; }

cases::ScreenSeen screen_of(const emupc::Machine& m, bool vga) {
  cases::ScreenSeen s;
  const emupc::VgaCore& core = *m.vga();
  s.mode = m.memory().read8(emupc::bda::linear + emupc::bda::video_mode);
  for (unsigned k = 0; k < 4; ++k) {
    s.planes[k].resize(0x10000);
    for (uint32_t i = 0; i < 0x10000; ++i) s.planes[k][i] = core.memory().peek(k, i);
  }
  s.attribute_read = true;
  for (uint8_t i = 0; i < 16; ++i) s.attribute_palette[i] = core.attribute().peek(i);
  s.overscan = core.attribute().overscan();
  s.dac_read = vga;
  for (unsigned c = 0; c < 256; ++c) {
    s.dac[3 * c] = core.dac().colour(c).r;
    s.dac[3 * c + 1] = core.dac().colour(c).g;
    s.dac[3 * c + 2] = core.dac().colour(c).b;
  }
  return s;
}

class OperatorRun : public testing::TestWithParam<OperatorCase> {};

TEST_P(OperatorRun, EndsAsTheTableSays) {
  const OperatorCase& c = GetParam();
  const std::vector<uint8_t> file = cases::operator_picture_file(c.picture);
  host::ViewerRunOptions options;
  options.machine.adapter = testing_support::adapter_for_dosbox_machine(c.machine);
  options.machine.resident = resident_config(c, file);
  options.load.tail = emupc::command_tail(c.tail);
  options.guard_beyond_image = true;
  auto op = std::make_shared<Operator>();
  for (const cases::OperatorKey& k : c.keys) {
    if (k.tick == 0)
      options.machine.keys.push_back({0, keystroke(k.word)});
    else
      op->keys.push_back(k);
  }
  const uint8_t start_mode = emupc::start_mode_of(options.machine);

  host::ViewerRun run = host::run_with_entry(file, options, [op](uint16_t psp) {
    install_operator(host::bound_machine(), op);
    viewer_main(psp);
  });
  ASSERT_TRUE(run.exit_code.has_value()) << "guard: " << run.guard_violation;
  emupc::Machine& m = *run.machine;
  EXPECT_EQ(*run.exit_code, c.exit_code);
  EXPECT_EQ(run.stderr_bytes, c.handle2);
  EXPECT_EQ(run.stdout_bytes, "");
  ASSERT_TRUE(m.dos().exit_report().has_value());
  EXPECT_EQ(m.dos().exit_report()->how, emupc::Termination::normal);

  // Every key was pressed and reached the BIOS; only those the case leaves are unread.
  EXPECT_EQ(op->next, op->keys.size()) << "keys never pressed: the wait ended early";
  EXPECT_EQ(m.keyboard().keys_pending(), 0u);
  EXPECT_EQ(m.keyboard_bios().keys_buffered(), c.keys_left);

  // The timer vector that the program found (the operator's handler) is back.
  EXPECT_EQ(m.vector(0x08).seg, op->self.seg);
  EXPECT_EQ(m.vector(0x08).off, op->self.off);

  if (c.wait_ticks != 0) {
    EXPECT_EQ(wait_ticks(run.trace), c.wait_ticks);
  }

  // The screen: the picture left in quiet mode, otherwise the operator's text mode, given
  // back or never left.
  const emupc::TextScreen text = emupc::read_text_screen(m);
  if (cases::leaves_picture(c)) {
    const std::vector<std::string> problems = cases::screen_differences(
        file, screen_of(m, options.machine.adapter == emupc::AdapterKind::vga));
    for (const std::string& p : problems) ADD_FAILURE() << p;
  } else {
    EXPECT_EQ(text.bios_mode, start_mode);
    EXPECT_TRUE(text.text);
  }

  // What the resident capture program saw.
  const cases::ResidentTraffic traffic = cases::resident_traffic(c);
  const emupc::ResidentDouble* resident = m.resident();
  if (c.resident == Resident::absent) {
    EXPECT_EQ(resident, nullptr);
    const std::vector<TraceEvent> video = run.trace.interrupts(0x10, 0x10);
    EXPECT_TRUE(std::none_of(video.begin(), video.end(), [](const TraceEvent& e) {
      return e.in.ax == 0x1082;
    })) << "a palette notice without a resident program";
  } else {
    ASSERT_NE(resident, nullptr);
    const auto& requests = resident->requests();
    ASSERT_EQ(requests.size(), traffic.requests);
    EXPECT_EQ(unsigned(std::count_if(requests.begin(), requests.end(),
                                     [](const auto& q) { return q.answered; })),
              traffic.answered);
    EXPECT_EQ(requests[0].in.bx, 0);
    EXPECT_EQ(requests[0].in.dx, 0);
    if (requests.size() > 1) {
      EXPECT_EQ(requests[1].in.dl, 0);
    }
    const auto& notices = resident->palette_notices();
    ASSERT_EQ(notices.size(), traffic.notices);
    for (const auto& n : notices) {
      EXPECT_TRUE(n.taken);
      EXPECT_EQ(n.bytes, cases::palette_record(file));
    }
  }

  if (c.resident == Resident::buffers && c.exit_code == 0) {
    const auto expected = cases::expected_buffers(file);
    for (unsigned k = 0; k < 4; ++k) {
      const std::vector<uint8_t> got = resident->buffer(k);
      EXPECT_EQ(got, expected[k]) << "buffer " << k;
    }
    EXPECT_TRUE(run.trace.interrupts(0x10).empty()) << "a video BIOS call in buffer mode";
    for (const TraceEvent& e : run.trace.events()) {
      const bool port =
          e.kind == TraceEvent::Kind::port_in8 || e.kind == TraceEvent::Kind::port_in16 ||
          e.kind == TraceEvent::Kind::port_out8 || e.kind == TraceEvent::Kind::port_out16;
      EXPECT_FALSE(port && video_register_port(e.port)) << emupc::describe(e);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OperatorInterface, OperatorRun, testing::ValuesIn(cases::operator_cases()),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
