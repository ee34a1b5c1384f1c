// The resident capture program double: loaded before the program like a resident
// program, hooked into INT 16h and INT 10h, answering the private request as
// configured and recording what the program hands it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "builder/picture_file.h"
#include "emupc/dos/dos.h"
#include "emupc/dos/resident_double.h"
#include "emupc/keyboard.h"
#include "emupc/machine.h"
#include "payload/layout.h"
#include "platform/platform.h"
#include "tests/support/whole_run_cases.h"
#include "viewer_host/binding.h"
#include "viewer_host/run_viewer.h"

namespace {

using emupc::ResidentConfig;
using emupc::ResidentMode;

constexpr uint16_t request = layout::request_word;
constexpr uint16_t reply = layout::reply_word;

std::vector<uint8_t> program_file() {
  return builder::wrap_payload(cases::small_payload(0x92, false));
}

// The entry function runs in place of the program's own code, with the resident double set up as
// configured. The returned run keeps its machine, so memory, arena and the double's records can
// still be read after the program has ended.
host::ViewerRun run(const std::function<void(uint16_t)>& entry, ResidentConfig resident) {
  host::ViewerRunOptions options;
  options.machine.resident = resident;
  return host::run_with_entry(program_file(), options, entry);
}

// The start-up handshake as the viewer makes it, with CX holding something of its own.
Regs handshake() {
  Regs r{};
  r.ax = request;
  r.bx = 0;
  r.cx = 0x7777;
  r.dx = 0;
  // A register nobody touches comes back as it went in, so an unanswered request shows as AX =
  // request, BX = 0 and CX = 7777h.
  int_call(0x16, r);
  return r;
}

struct AnswerCase {
  const char* name;
  ResidentConfig config;
  // Expected after the handshake, not sent with it.
  uint16_t ax, bx, cx;
  bool segments;  // DS:SI points to four segments
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

ResidentConfig mode(ResidentMode m) {
  ResidentConfig c;
  c.mode = m;
  return c;
}

ResidentConfig custom(uint16_t ax, uint16_t bx, uint16_t cx, bool segments) {
  ResidentConfig c;
  c.mode = ResidentMode::custom;
  c.custom = {ax, bx, cx, segments};
  return c;
}

ResidentConfig buffers_with_cx(uint16_t cx) {
  ResidentConfig c;
  c.mode = ResidentMode::buffers;
  c.buffers_cx = cx;
  return c;
}

class ResidentAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(ResidentAnswers, HandshakeIsAnsweredAsConfigured) {
  const AnswerCase& c = GetParam();
  Regs out{};
  std::array<uint16_t, 4> handed{};
  const host::ViewerRun r = run(
      [&](uint16_t) {
        out = handshake();
        // The list is read while the program still runs, as four words at DS:SI, SI + 2, SI + 4
        // and SI + 6; the cast keeps the offset within 16 bits.
        if (c.segments)
          for (unsigned k = 0; k < 4; ++k) handed[k] = far_read16(out.ds, uint16_t(out.si + 2 * k));
        dos_terminate(0);
      },
      c.config);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(out.ax, c.ax);
  EXPECT_EQ(out.bx, c.bx);
  EXPECT_EQ(out.cx, c.cx);
  emupc::ResidentDouble* resident = r.machine->resident();
  if (c.config.mode == ResidentMode::absent) {
    EXPECT_EQ(resident, nullptr);
    return;
  }
  ASSERT_NE(resident, nullptr);
  ASSERT_EQ(resident->requests().size(), 1u);
  EXPECT_FALSE(resident->requests()[0].palette);
  // A silent double still records the request; only the answer is missing.
  EXPECT_EQ(resident->requests()[0].answered, c.config.mode != ResidentMode::silent);
  if (c.segments) {
    EXPECT_EQ(out.ds, resident->psp()) << "the list lies in its own memory";
    // Segments given in the configuration are handed out as they stand; otherwise the list names
    // the double's own buffers.
    EXPECT_EQ(handed, c.config.segments.value_or(resident->buffer_segments()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    ResidentModes, ResidentAnswers,
    testing::Values(
        AnswerCase{"Absent", mode(ResidentMode::absent), request, 0, 0x7777, false},
        AnswerCase{"Silent", mode(ResidentMode::silent), request, 0, 0x7777, false},
        AnswerCase{"Quiet", mode(ResidentMode::quiet), reply, reply, reply, false},
        AnswerCase{"Buffers", mode(ResidentMode::buffers), reply, reply, 0, true},
        AnswerCase{"BuffersOtherCx", buffers_with_cx(0x1234), reply, reply, 0x1234, true},
        AnswerCase{"BuffersGivenSegments",
                   [] {
                     ResidentConfig c = mode(ResidentMode::buffers);
                     c.segments = std::array<uint16_t, 4>{0xA000, 0x9000, 0x8000, 0x7000};
                     return c;
                   }(),
                   reply, reply, 0, true},
        AnswerCase{"AxRightBxWrong", custom(reply, 0, reply, false), reply, 0, reply, false},
        AnswerCase{"BxRightAxWrong", custom(request, reply, reply, false), request, reply, reply,
                   false},
        AnswerCase{"CustomWithSegments", custom(reply, reply, 0x0001, true), reply, reply, 0x0001,
                   true}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Its plane buffers are DOS memory blocks that it owns, of the size asked for, filled
// when allocated; the program's writes land there and stay after it has ended.
TEST(ResidentDouble, BuffersAreItsOwnDosBlocks) {
  ResidentConfig config = mode(ResidentMode::buffers);
  config.buffer_bytes = 1000;
  config.buffer_fill = 0x5A;
  std::array<uint16_t, 4> handed{};
  const host::ViewerRun r = run(
      [&](uint16_t) {
        const Regs out = handshake();
        for (unsigned k = 0; k < 4; ++k) {
          handed[k] = far_read16(out.ds, uint16_t(out.si + 2 * k));
          // The first and last byte of each buffer get values that differ by buffer, 10h to 13h
          // and 20h to 23h, so that swapped or overlapping buffers would show in the checks after
          // the run.
          far_write8(handed[k], 0, uint8_t(0x10 + k));
          far_write8(handed[k], 999, uint8_t(0x20 + k));
        }
        dos_terminate(0);
      },
      config);
  ASSERT_EQ(r.exit_code, 0);
  const emupc::ResidentDouble& resident = *r.machine->resident();
  EXPECT_EQ(handed, resident.buffer_segments());

  // The arena is walked in order, so the checks below also fix the layout: the double's own block
  // first, then buffers 0 to 3.
  std::vector<emupc::Mcb> owned;
  for (const emupc::Mcb& b : r.machine->dos().arena())
    if (b.owner == resident.psp()) owned.push_back(b);
  ASSERT_EQ(owned.size(), 5u) << "its own block and the four buffers";
  EXPECT_EQ(owned[0].block(), resident.psp());
  EXPECT_EQ(owned[0].size, emupc::ResidentDouble::block_paragraphs);
  for (unsigned k = 0; k < 4; ++k) {
    EXPECT_EQ(owned[k + 1].block(), resident.buffer_segments()[k]);
    // 1000 / 16 is 62.5, rounded up to 63 paragraphs or 1008 bytes; buffer() still returns just
    // the 1000 that were asked for.
    EXPECT_EQ(owned[k + 1].size, 63) << "1000 bytes in paragraphs";
    const std::vector<uint8_t> bytes = resident.buffer(k);
    ASSERT_EQ(bytes.size(), 1000u);
    EXPECT_EQ(bytes[0], 0x10 + k);
    EXPECT_EQ(bytes[999], 0x20 + k);
    for (size_t i = 1; i < 999; ++i)
      if (bytes[i] != 0x5A) ADD_FAILURE() << "buffer " << k << " byte " << i;
  }
  for (const emupc::Mcb& b : r.machine->dos().exit_report()->blocks_owned)
    EXPECT_NE(b.owner, resident.psp()) << "the program's end frees none of them";
  // The block's header is the paragraph at its segment field, just below block(), and DOS keeps
  // the owner's name from byte 8 of it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.machine->memory().host_pointer(
                            uint32_t(owned[0].segment) * 16 + 8, 7)),
                        7),
            "CAPTURE");

  // Zero bytes and one byte over 64 KB are refused when the machine is built. 10000h is the
  // largest size accepted, as offsets 0000h to FFFFh of one segment reach no further.
  for (uint32_t bytes : {0u, 0x10001u}) {
    emupc::MachineConfig bad;
    bad.resident = mode(ResidentMode::buffers);
    bad.resident.buffer_bytes = bytes;
    EXPECT_THROW({ emupc::Machine m(bad); }, std::invalid_argument) << bytes;
  }
  emupc::MachineConfig largest;
  largest.resident = mode(ResidentMode::buffers);
  largest.resident.buffer_bytes = 0x10000;
  emupc::Machine m(largest);
  EXPECT_EQ(m.resident()->buffer(3).size(), 0x10000u);
}

// After the start-up handshake every request is a palette handshake, answered with AX
// alone; the palette notice (INT 10h AX=1082h, BP = the request word) is taken and its
// 17 bytes recorded as they stand. Everything else goes on to the BIOS below it.
TEST(ResidentDouble, PaletteHandshakeNoticeAndEverythingElsePassedOn) {
  struct Case {
    ResidentMode mode;
    bool answer_palette;
  };
  for (const Case& c : {Case{ResidentMode::quiet, true}, Case{ResidentMode::quiet, false},
                        Case{ResidentMode::custom, true}, Case{ResidentMode::silent, true}}) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " palette " << c.answer_palette);
    ResidentConfig config = mode(c.mode);
    // In custom mode the start-up answer comes from these values; a wrong BX there must not stop
    // the palette request from being answered later.
    config.custom = {reply, 0x0000, 0x0000, false};  // AX right, BX wrong
    config.answer_palette = c.answer_palette;
    // All 17 values differ, so a byte shifted, swapped or dropped on the way would fail the
    // comparison.
    const std::array<uint8_t, 17> record = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                            0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0xFF, 0xC1};
    Regs palette{}, video_state{}, key_status{};
    uint64_t passed16_before = 0;
    const host::ViewerRun r = run(
        [&](uint16_t psp) {
          emupc::Machine& m = host::bound_machine();
          // This has to come first although its result is not used: the double takes its first
          // request as the start-up handshake and the next one as the palette handshake.
          handshake();
          palette = Regs{};
          palette.ax = request;
          // BX and CX carry marks that must come back unchanged; DH = 99h is looked for in the
          // entry registers the double recorded.
          palette.bx = 0x4321;
          palette.cx = 0x1111;
          palette.dl = 0;
          palette.dh = 0x99;
          int_call(0x16, palette);

          for (unsigned i = 0; i < record.size(); ++i)
            far_write8(psp, uint16_t(0xC0 + i), record[i]);
          Regs notice{};
          notice.ax = 0x1082;
          notice.es = psp;
          notice.dx = 0xC0;
          notice.bp = request;
          int_call(0x10, notice);
          // The same function without the request word in BP is not for the double and goes on to
          // the BIOS. DX is one byte further, so its record begins with record[1]: a notice passed
          // on is recorded too, but not as taken.
          Regs other{};
          other.ax = 0x1082;
          other.es = psp;
          other.dx = 0xC1;
          other.bp = 0;
          int_call(0x10, other);

          video_state = Regs{};
          video_state.ah = 0x0F;
          int_call(0x10, video_state);
          // INT 16h calls passed on earlier would blur the count, so the check after the run takes
          // the difference around the one key status call.
          if (emupc::ResidentDouble* d = m.resident()) passed16_before = d->passed_int16();
          m.keyboard().press_now(emupc::keys::character('k'));
          // Reading a port lets virtual time pass, so the keyboard interrupt is served and the key
          // is in the BIOS buffer before INT 16h asks.
          port_in8(port(0x61));  // the key arrives
          key_status = Regs{};
          key_status.ah = 0x01;
          int_call(0x16, key_status);
          dos_terminate(0);
        },
        config);
    ASSERT_EQ(r.exit_code, 0);
    // A silent double answers nothing, whatever answer_palette says.
    const bool answers = c.answer_palette && c.mode != ResidentMode::silent;
    EXPECT_EQ(palette.ax, answers ? reply : request);
    EXPECT_EQ(palette.bx, 0x4321) << "only AX answers the palette handshake";
    EXPECT_EQ(palette.cx, 0x1111);
    EXPECT_EQ(video_state.al, 0x03) << "the BIOS below answered";
    // Scan code 25h in AH and the character 6Bh, 'k', in AL; the zero flag, bit 40h, is clear when
    // a key is waiting.
    EXPECT_EQ(key_status.ax, 0x256B);
    EXPECT_FALSE(key_status.flags & 0x0040);

    const emupc::ResidentDouble& d = *r.machine->resident();
    ASSERT_EQ(d.requests().size(), 2u);
    EXPECT_TRUE(d.requests()[1].palette);
    EXPECT_EQ(d.requests()[1].answered, answers);
    EXPECT_EQ(d.requests()[1].in.dh, 0x99);
    ASSERT_EQ(d.palette_notices().size(), 2u);
    const emupc::ResidentDouble::PaletteNotice& n = d.palette_notices()[0];
    EXPECT_TRUE(n.taken);
    EXPECT_EQ(n.bp, request);
    EXPECT_EQ(n.record.off, 0xC0);
    EXPECT_EQ(n.record.seg, r.machine->dos().program()->psp);
    EXPECT_EQ(n.bytes, record);
    EXPECT_FALSE(d.palette_notices()[1].taken);
    EXPECT_EQ(d.palette_notices()[1].bytes[0], record[1]);
    EXPECT_EQ(d.passed_int10(), 2u) << "the other 1082h and the video state";
    EXPECT_EQ(d.passed_int16() - passed16_before, 1u);
  }
}

}  // namespace
