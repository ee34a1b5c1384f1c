// One table of cases of the operator interface (command line, wait, keys, resident
// capture program), run against both targets: the emulated PC
// (tests/driver_operator_run_test.cpp) and the real stub in DOSBox
// (tests/dosbox/dosbox_operator.cpp, through OPRUN.COM).
//
// Keys are given by the tick at which they reach the BIOS keyboard buffer. Tick 0: before
// the program starts, so the polling phase of the wait finds it there. Tick n: at the
// n-th timer interrupt that passes the viewer's own timer hook, the moment its
// tick_count becomes n. Without a time limit the polling phase ends at tick 1 and the
// key phase empties the buffer before its first read, so keys meant for the key phase
// come from tick 3 on and two ticks apart: each is read before the next arrives.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/picture_file.h"
#include "builder/planar.h"
#include "payload/layout.h"
#include "testing/fixtures.h"
#include "tests/support/whole_run_cases.h"

namespace cases {

// Key words as the keyboard BIOS of an enhanced keyboard stores them: scan code in the
// high byte, character in the low byte (0 for an extended key).
namespace key {
constexpr uint16_t escape = 0x011B;
constexpr uint16_t enter = 0x1C0D;
constexpr uint16_t ctrl_c = 0x2E03;
// Ctrl-Break is no stored key: the BIOS empties the buffer, sets the break flag, calls
// INT 1Bh and stores 0000h. The word 0000h stands for all of that.
constexpr uint16_t ctrl_break = 0x0000;
constexpr uint16_t home = 0x4700;
constexpr uint16_t up = 0x4800;
constexpr uint16_t insert = 0x5200;
constexpr uint16_t blank = 0x3920;
constexpr uint16_t backslash = 0x2B5C;
// F1 to F10: scan codes 3Bh-44h; F11, F12: 85h, 86h.
constexpr uint16_t f(unsigned n) { return uint16_t((n <= 10 ? 0x3A + n : 0x85 + (n - 11)) << 8); }
// A letter (either case, unshifted or shifted) or a digit of the main keyboard.
constexpr uint16_t typed(char c) {
  constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                   0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                   0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (c >= 'a' && c <= 'z') return uint16_t(letters[c - 'a'] << 8 | uint8_t(c));
  if (c >= 'A' && c <= 'Z') return uint16_t(letters[c - 'A'] << 8 | uint8_t(c));
  if (c >= '1' && c <= '9') return uint16_t((c - '1' + 2) << 8 | uint8_t(c));
  if (c == '0') return 0x0B30;
  throw std::invalid_argument("no key word for this character");
}
}  // namespace key

struct OperatorKey {
  uint16_t tick;  // 0: before the start; n: at the n-th tick of the viewer's timer hook
  uint16_t word;
};

enum class Resident : uint8_t {
  absent,   // no resident capture program
  silent,   // one is loaded and watches, but answers nothing
  quiet,    // the quiet answer; it answers the palette handshake too
  buffers,  // the buffer answer, with four buffers of its own
};

enum class OperatorPicture : uint8_t {
  small_10,              // cases::small_payload, mode byte 90h
  small_12,              // cases::small_payload, mode byte 92h
  shipped_10,            // like a shipped picture: mode 10h, patterned pixels
  shipped_12,            // the same in mode 12h
  shipped_12_one_plane,  // shipped_12 with plane_count 1 in its header
};

struct OperatorCase {
  const char* name;     // at most 7 characters: DOS file names are made from it
  const char* machine;  // DOSBox machine= value; the emulated PC gets the same adapter
  OperatorPicture picture;
  const char* tail;  // command tail, without the leading blank
  std::vector<OperatorKey> keys;
  Resident resident;
  int exit_code;
  const char* handle2;  // what handle 2 receives
  // With a time limit: the ticks of the wait, from the timer hook to the end of the
  // wait. 0: not checked.
  uint16_t wait_ticks = 0;
  uint8_t keys_left = 0;  // keys still in the BIOS buffer when the program has ended
  // Why DOSBox cannot show the case; nullptr when both targets run it.
  const char* emulated_only = nullptr;
};

// The buffers of the buffer answer: each 16 bytes longer than a plane, so that a write
// past the plane shows; poisoned before the run.
constexpr uint8_t buffer_fill = 0xF6;
constexpr uint16_t buffer_slack = 16;
constexpr uint16_t buffer_answer_cx = 0x1234;  // CX of the buffer answer: not the reply

#define REFUSAL(text) "\r\n" text "\r\n"
#define SWITCHES_REFUSED REFUSAL("/F and /N switches not supported for graphics images.")
#define TIMER_REFUSED REFUSAL("Timer value out of range (1-3600).")

// DOSBox 0.74's DOS reads Ctrl-C in function 0Ch/08h as the character 03h and never
// calls INT 23h; a Ctrl-Break made as the keyboard BIOS makes it (the word 0000h and an
// INT 1Bh) reads as 00h, again without INT 23h. Measured under DOSBox with OPRUN.COM.
#define NO_DOSBOX_BREAK "DOSBox 0.74's DOS does not call INT 23h during function 0Ch/08h"

inline const std::vector<OperatorCase>& operator_cases() {
  using key::typed;
  using P = OperatorPicture;
  using R = Resident;
  // clang-format off
  static const std::vector<OperatorCase> table = {
      // A time limit: letters, Enter and extended keys change nothing; the key list is
      // ignored, also when the "/T" stands inside it.
      {"T1", "vgaonly", P::small_12, "/T1",
       {{2, typed('x')}, {5, key::enter}, {8, key::f(1)}, {11, typed('Y')}},
       R::absent, 0, "", 18},
      {"KABT1", "vgaonly", P::small_12, "/KAB/T1", {{3, typed('A')}}, R::absent, 0, "", 18},
      {"T5ESC", "vgaonly", P::small_12, "/T5", {{2, typed('q')}, {4, key::escape}},
       R::absent, 0, ""},
      {"T5CC", "vgaonly", P::small_12, "/T5", {{3, key::ctrl_c}}, R::absent, 255, ""},
      {"EGAT1", "ega", P::small_10, "/t1", {{4, typed('n')}}, R::absent, 0, "", 18},

      // No time limit, no key list: every key ends the wait.
      {"ANYENT", "vgaonly", P::small_12, "", {{3, key::enter}}, R::absent, 0, ""},
      {"ANYESC", "vgaonly", P::small_12, "", {{3, key::escape}}, R::absent, 0, ""},
      {"ANYUP", "vgaonly", P::small_12, "", {{3, key::up}}, R::absent, 0, ""},
      {"ANYLET", "vgaonly", P::small_12, "", {{3, typed('g')}}, R::silent, 0, ""},
      // A Ctrl-C read in the polling phase stands when no key list replaces it. After a
      // Ctrl-Break the run ends on the Ctrl-C that DOS's break hook left, before the
      // 0000h word that the BIOS stored is read.
      {"POLLCC", "vgaonly", P::small_12, "", {{0, key::ctrl_c}, {3, typed('x')}},
       R::absent, 255, ""},
      {"ANYBRK", "vgaonly", P::small_12, "", {{3, key::ctrl_break}},
       R::absent, 255, "", 0, 1, NO_DOSBOX_BREAK},

      // Key lists.
      {"KYNY", "vgaonly", P::small_12, "/KYN", {{3, typed('Y')}}, R::absent, 1, ""},
      {"KYNLOW", "vgaonly", P::small_12, "/kyn", {{3, typed('y')}}, R::absent, 1, ""},
      {"KYNN", "vgaonly", P::small_12, "/KYN",
       {{3, key::escape}, {5, typed('x')}, {7, typed('n')}}, R::absent, 2, ""},
      {"EGAKYN", "ega", P::small_10, "/KYN", {{3, typed('N')}}, R::absent, 2, ""},
      {"KYNCC", "vgaonly", P::small_12, "/KYN", {{3, key::ctrl_c}},
       R::absent, 255, "", 0, 0, NO_DOSBOX_BREAK},
      {"KYNBRK", "vgaonly", P::small_12, "/KYN", {{3, key::ctrl_break}},
       R::absent, 255, "", 0, 1, NO_DOSBOX_BREAK},
      {"KF1", "vgaonly", P::small_12, "/K\\1\\2", {{3, typed('1')}, {5, key::f(1)}},
       R::absent, 1, ""},
      {"KF2", "vgaonly", P::small_12, "/K\\1\\2", {{3, key::f(2)}}, R::absent, 2, ""},
      // "/KAB /KCD": the list runs on over the second switch: A, B, K, C, D.
      {"KCD4", "vgaonly", P::small_12, "/KAB /KCD", {{3, typed('C')}}, R::absent, 4, ""},
      {"KCD3", "vgaonly", P::small_12, "/KAB /KCD", {{3, typed('k')}}, R::absent, 3, ""},
      {"KSEMI", "vgaonly", P::small_12, "/KA;B", {{3, typed('B')}, {5, typed('A')}},
       R::absent, 1, ""},
      // The first of two equal entries gives the exit code.
      {"KAA", "vgaonly", P::small_12, "/KAA", {{3, typed('a')}}, R::absent, 1, ""},
      // Enter (the carriage return), a blank and a backslash end or separate the list and
      // are no entries: against a list they are ignored.
      {"KSEPS", "vgaonly", P::small_12, "/KAB C\\1",
       {{3, key::enter}, {5, key::blank}, {7, key::backslash}, {9, typed('A')}},
       R::absent, 1, ""},
      // A blank cancels the backslash: plain H is the entry, Home is ignored; without the
      // blank it is the other way round.
      {"KBSH", "vgaonly", P::small_12, "/K\\ H", {{3, key::home}, {5, typed('h')}},
       R::absent, 1, ""},
      {"KHOME", "vgaonly", P::small_12, "/K\\H", {{3, typed('H')}, {5, key::home}},
       R::absent, 1, ""},
      // An empty list: any plain or mapped extended key, not Insert or F11.
      {"KEMPTY", "vgaonly", P::small_12, "/K", {{3, key::insert}, {5, typed('z')}},
       R::absent, 0, ""},
      {"KEMPTF", "vgaonly", P::small_12, "/K", {{3, key::f(11)}, {5, key::f(5)}},
       R::absent, 0, ""},
      // A list that ends at once at its ";", or holds only separators, is empty too.
      {"KSEMI0", "vgaonly", P::small_12, "/K;", {{3, key::insert}, {5, typed('z')}},
       R::absent, 0, ""},
      {"KCOMMA", "vgaonly", P::small_12, "/K ,", {{3, key::f(11)}, {5, key::home}},
       R::absent, 0, ""},

      // Refused command lines.
      {"FSW", "vgaonly", P::small_12, "/F", {}, R::absent, 255, SWITCHES_REFUSED},
      {"NSW", "vgaonly", P::small_12, "X/NY /T5", {}, R::silent, 255, SWITCHES_REFUSED},
      {"TZERO", "vgaonly", P::small_12, "/T0", {}, R::absent, 255, TIMER_REFUSED},
      {"TFIVE", "vgaonly", P::small_12, "/T12345", {}, R::absent, 255, TIMER_REFUSED},
      {"T3601", "vgaonly", P::small_12, "/T3601", {}, R::absent, 255, TIMER_REFUSED},
      {"TBLANK", "vgaonly", P::small_12, "/T 5", {}, R::absent, 255, TIMER_REFUSED},

      // The resident capture program. Quiet: the command line is not read, no key is read
      // (the one typed before stays in the buffer), the picture stays on the screen.
      {"QUIET12", "vgaonly", P::shipped_12, "/F /T1", {{0, typed('x')}},
       R::quiet, 0, "", 0, 1},
      {"QUIET10", "ega", P::shipped_10, "/K", {}, R::quiet, 0, ""},
      // Quiet mode writes a refusal without the empty line before it.
      {"QCGA", "cga", P::small_10, "/F", {}, R::quiet, 255, "EGA required.\r\n"},
      // Buffers: the planes decoded into them, nothing shown, no adapter needed.
      {"BUF12", "vgaonly", P::shipped_12, "/F", {}, R::buffers, 0, ""},
      {"BUF1PL", "vgaonly", P::shipped_12_one_plane, "", {}, R::buffers, 0, ""},
      {"BUFCGA", "cga", P::shipped_10, "/T0", {}, R::buffers, 0, ""},
  };
  // clang-format on
  return table;
}

#undef NO_DOSBOX_BREAK
#undef TIMER_REFUSED
#undef SWITCHES_REFUSED
#undef REFUSAL

inline std::vector<uint8_t> operator_picture_file(OperatorPicture p) {
  auto shipped = [](uint8_t mode, bool one_plane) {
    const builder::PlanarMode& m = *builder::find_planar_mode(mode);
    builder::PayloadParts parts =
        fixture::shipped_style_parts(mode, fixture::pixels_for_mode(m, false, mode));
    if (one_plane) parts.header.plane_count = 1;
    return builder::wrap_payload(builder::assemble_payload(parts));
  };
  switch (p) {
    case OperatorPicture::small_10:
      return builder::wrap_payload(small_payload(0x90, false));
    case OperatorPicture::small_12:
      return builder::wrap_payload(small_payload(0x92, false));
    case OperatorPicture::shipped_10:
      return shipped(0x10, false);
    case OperatorPicture::shipped_12:
      return shipped(0x12, false);
    case OperatorPicture::shipped_12_one_plane:
      return shipped(0x12, true);
  }
  throw std::invalid_argument("unknown picture");
}

// What follows from a case beside its exit code and handle 2.
inline bool refused(const OperatorCase& c) { return c.handle2[0] != '\0'; }
// The picture was shown (and the palette handshake made).
inline bool shows_picture(const OperatorCase& c) {
  return !refused(c) && c.resident != Resident::buffers;
}
// The picture stays on the screen after the program.
inline bool leaves_picture(const OperatorCase& c) {
  return shows_picture(c) && c.resident == Resident::quiet;
}

// The signature requests that a resident program sees, how many it answers, and the
// palette notices it gets. Nothing is counted without one.
struct ResidentTraffic {
  unsigned requests = 0, answered = 0, notices = 0;
};

inline ResidentTraffic resident_traffic(const OperatorCase& c) {
  const unsigned asked = shows_picture(c) ? 2 : 1;  // start-up, then the palette handshake
  switch (c.resident) {
    case Resident::absent:
      return {};
    case Resident::silent:
      return {asked, 0, 0};
    case Resident::quiet:
      return {asked, asked, shows_picture(c) ? 1u : 0u};
    case Resident::buffers:
      return {1, 1, 0};
  }
  return {};
}

// The picture header of a file as the host's inspector reads it.
inline builder::PictureInfo picture_info(std::span<const uint8_t> file) {
  const builder::Report report = builder::inspect(file);
  if (!report.well_formed() || !report.picture)
    throw std::runtime_error("fixture is not a well-formed picture executable");
  return *report.picture;
}

// The 17 bytes of the palette notice: header bytes 3 to 19 as the file holds them.
inline std::array<uint8_t, 17> palette_record(std::span<const uint8_t> file) {
  const builder::PictureInfo p = picture_info(file);
  std::array<uint8_t, 17> r{};
  for (size_t i = 0; i < 16; ++i) r[i] = p.header.attribute_palette[i];
  r[16] = p.header.overscan;
  return r;
}

inline uint16_t buffer_bytes(std::span<const uint8_t> file) {
  return uint16_t(picture_info(file).header.plane_byte_count + buffer_slack);
}

// The four buffers after a buffer-mode run, from the host's decoder: each decoded plane
// followed by the untouched fill; with plane_count 1 only plane 0 is decoded.
inline std::array<std::vector<uint8_t>, 4> expected_buffers(std::span<const uint8_t> file) {
  const builder::PictureInfo p = picture_info(file);
  const uint16_t plane_bytes = p.header.plane_byte_count;
  const size_t decoded = p.header.plane_count == 1 ? 1 : 4;
  std::array<std::vector<uint8_t>, 4> out;
  for (size_t k = 0; k < 4; ++k) {
    out[k].assign(buffer_bytes(file), buffer_fill);
    if (k >= decoded) continue;
    const builder::StreamExtent& s = p.streams.at(k);
    const builder::PlaneDecode d =
        builder::decode_plane_stream(file.subspan(size_t(s.file_offset), *s.size), plane_bytes);
    std::copy(d.plane.begin(), d.plane.end(), out[k].begin());
  }
  return out;
}

// A screen as a target read it back after the program: the BIOS mode, the four planes
// from offset 0, and where they could be read the attribute palette with the overscan
// value and the DAC.
struct ScreenSeen {
  uint8_t mode = 0;
  std::array<std::vector<uint8_t>, 4> planes;
  bool attribute_read = false;
  bool dac_read = false;
  std::array<uint8_t, 16> attribute_palette{};
  uint8_t overscan = 0;
  std::array<uint8_t, format::dac_table_bytes> dac{};
};

// Where the screen differs from the picture that the host's extract makes of the file:
// the mode, every pixel's colour number, and what was read of the palette that the
// picture loaded (attribute values without bits 6 and 7, overscan as it is, its DAC
// table).
inline std::vector<std::string> screen_differences(std::span<const uint8_t> file,
                                                   const ScreenSeen& seen) {
  std::vector<std::string> problems;
  char line[160];
  const builder::Report report = builder::inspect(file);
  const builder::ExtractedPicture want = builder::extract_picture(file, report);
  const builder::PictureInfo& p = *report.picture;
  if (seen.mode != want.mode->number) {
    std::snprintf(line, sizeof line, "mode %02Xh, expected %02Xh", seen.mode, want.mode->number);
    problems.push_back(line);
    return problems;
  }
  const builder::IndexedImage got = builder::pixels_from_planes(*want.mode, seen.planes);
  size_t wrong = 0;
  for (int y = 0; y < want.pixels.height; ++y)
    for (int x = 0; x < want.pixels.width; ++x) {
      if (got.at(x, y) == want.pixels.at(x, y)) continue;
      if (wrong++ == 0)
        std::snprintf(line, sizeof line, "first wrong pixel at (%d, %d): %u, expected %u", x, y,
                      got.at(x, y), want.pixels.at(x, y));
    }
  if (wrong) problems.push_back(std::to_string(wrong) + " pixels differ; " + line);
  if (seen.attribute_read) {
    for (size_t i = 0; i < 16; ++i)
      if (seen.attribute_palette[i] != (p.header.attribute_palette[i] & 0x3F)) {
        std::snprintf(line, sizeof line, "attribute palette %zu: %02Xh, expected %02Xh", i,
                      seen.attribute_palette[i], p.header.attribute_palette[i] & 0x3F);
        problems.push_back(line);
      }
    if (seen.overscan != p.header.overscan) {
      std::snprintf(line, sizeof line, "overscan %02Xh, expected %02Xh", seen.overscan,
                    p.header.overscan);
      problems.push_back(line);
    }
  }
  if (!seen.dac_read) return problems;
  for (size_t i = 0; i < seen.dac.size(); ++i)
    if (seen.dac[i] != file[size_t(p.dac_table_offset) + i]) {
      std::snprintf(line, sizeof line, "DAC byte %zu: %02Xh, expected %02Xh", i, seen.dac[i],
                    file[size_t(p.dac_table_offset) + i]);
      problems.push_back(line);
      break;
    }
  return problems;
}

}  // namespace cases
