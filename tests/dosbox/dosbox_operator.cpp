// The shared table of operator cases (tests/support/operator_cases.h) on the real stub
// under DOSBox. Each case runs under OPRUN.COM, which puts the operator's keys into the
// BIOS keyboard buffer at their ticks, plays the resident capture program, counts the
// ticks and video BIOS calls, and writes a record; a quiet case's screen is dumped
// afterwards with VGADUMP.COM and compared with the host's decode of the same file.
// Cases that DOSBox cannot show are left to the emulated PC, and listed.
//
//   dosbox_operator MACHINE     cga, ega or vgaonly; exit 0 when every case passes
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "payload/layout.h"
#include "tests/support/operator_cases.h"
#include "tools/dosbox_run/dosbox_session.h"
#include "tools/dosbox_run/screen_dump.h"

namespace {

using cases::OperatorCase;
using cases::Resident;

std::vector<uint8_t> read_tool(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  if (bytes.empty()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// OPRUN's script for a case (the layout is described in dostools/oprun.S).
std::vector<uint8_t> script_for(const OperatorCase& c, std::span<const uint8_t> file) {
  constexpr size_t max_keys = 16;
  if (c.keys.size() > max_keys) throw std::invalid_argument("too many keys for OPRUN");
  std::vector<uint8_t> s = {'O', 'P', 'S', '1'};
  switch (c.resident) {
    case Resident::absent:
      s.push_back(0);
      break;
    case Resident::silent:
      s.push_back(1);
      break;
    case Resident::quiet:
      s.push_back(2);
      break;
    case Resident::buffers:
      s.push_back(3);
      break;
  }
  s.push_back(c.resident == Resident::quiet ? 0x01 : 0x00);  // answer the palette handshake
  put16(s, c.resident == Resident::buffers ? cases::buffer_bytes(file) : 0);
  put16(s, cases::buffer_answer_cx);
  s.push_back(cases::buffer_fill);
  s.push_back(uint8_t(c.keys.size()));
  for (const cases::OperatorKey& k : c.keys) {
    put16(s, k.tick);
    put16(s, k.word);
  }
  return s;
}

// OPRUN's record of a run.
struct Record {
  bool ran = false, timer_back = false, hook_seen = false;
  uint8_t code = 0, how = 0;
  uint8_t keys_stored = 0, keys_dropped = 0, keys_left = 0;
  uint8_t mode_before = 0, mode_after = 0;
  uint16_t cursor_before = 0, cursor_after = 0;
  uint32_t bios_ticks_before = 0, bios_ticks_after = 0;
  uint16_t ticks = 0, hooked_ticks = 0;
  uint16_t requests = 0, answered = 0, video_calls = 0, notices = 0;
  uint16_t notice_bp = 0;
  std::array<uint8_t, 17> notice_bytes{};
  std::array<uint16_t, 4> request_bx{}, request_dx{};
  std::array<uint16_t, 16> key_ticks{};
  uint16_t wait_end = 0;  // hooked ticks at the first video call with the hook in place
  std::array<std::vector<uint8_t>, 4> buffers;
};

constexpr size_t record_head = 112;

uint16_t get16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t get32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(get16(b, at)) | uint32_t(get16(b, at + 2)) << 16;
}

Record parse_record(std::span<const uint8_t> b) {
  if (b.size() < record_head || b[0] != 'O' || b[1] != 'R' || b[2] != 'E' || b[3] != 'C')
    throw std::runtime_error("the record is not one (" + std::to_string(b.size()) + " bytes)");
  Record r;
  r.ran = b[4] & 0x01;
  r.timer_back = b[4] & 0x02;
  r.hook_seen = b[4] & 0x04;
  r.code = b[5];
  r.how = b[6];
  r.keys_stored = b[7];
  r.keys_dropped = b[8];
  r.keys_left = b[9];
  r.mode_before = b[10];
  r.mode_after = b[11];
  r.cursor_before = get16(b, 12);
  r.cursor_after = get16(b, 14);
  r.bios_ticks_before = get32(b, 16);
  r.bios_ticks_after = get32(b, 20);
  r.ticks = get16(b, 24);
  r.hooked_ticks = get16(b, 26);
  r.requests = get16(b, 28);
  r.answered = get16(b, 30);
  r.video_calls = get16(b, 32);
  r.notices = get16(b, 34);
  r.notice_bp = get16(b, 40);
  std::copy(b.begin() + 42, b.begin() + 59, r.notice_bytes.begin());
  for (size_t i = 0; i < 4; ++i) {
    r.request_bx[i] = get16(b, 60 + 4 * i);
    r.request_dx[i] = get16(b, 62 + 4 * i);
  }
  for (size_t i = 0; i < 16; ++i) r.key_ticks[i] = get16(b, 76 + 2 * i);
  r.wait_end = get16(b, 108);
  const size_t buffer_bytes = get16(b, 110);
  if (b.size() != record_head + 4 * buffer_bytes)
    throw std::runtime_error("the record holds " + std::to_string(b.size()) + " bytes, not " +
                             std::to_string(record_head + 4 * buffer_bytes));
  for (size_t k = 0; k < 4; ++k) {
    const auto from = b.begin() + std::ptrdiff_t(record_head + k * buffer_bytes);
    r.buffers[k].assign(from, from + std::ptrdiff_t(buffer_bytes));
  }
  return r;
}

// The BIOS tick count runs from 0 at midnight to 1800AFh.
uint32_t bios_ticks_between(uint32_t before, uint32_t after) {
  constexpr uint32_t per_day = 0x1800B0;
  return after >= before ? after - before : after + per_day - before;
}

std::string hex(unsigned v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*Xh", digits, v);
  return text;
}

// Everything in which OPRUN's record of a case differs from the table.
std::vector<std::string> check_record(const OperatorCase& c, const Record& r,
                                      std::span<const uint8_t> file) {
  std::vector<std::string> problems;
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) problems.push_back(what);
  };
  if (!r.ran) return {"the program did not run"};
  expect(r.code == c.exit_code,
         "exit code " + std::to_string(r.code) + ", expected " + std::to_string(c.exit_code));
  expect(r.how == 0, "ended by DOS after a break (type " + std::to_string(r.how) + ")");

  // Every key reached the BIOS buffer, and what was not read is what the case leaves.
  expect(r.keys_stored == c.keys.size() && r.keys_dropped == 0,
         std::to_string(r.keys_stored) + " of " + std::to_string(c.keys.size()) + " keys stored, " +
             std::to_string(r.keys_dropped) + " dropped");
  expect(r.keys_left == c.keys_left, std::to_string(r.keys_left) + " keys left unread, expected " +
                                         std::to_string(c.keys_left));
  expect(r.timer_back, "the timer vector was not put back");

  if (cases::leaves_picture(c)) {
    const uint8_t mode = cases::picture_info(file).header.mode();
    expect(r.mode_after == mode, "mode " + hex(r.mode_after, 2) +
                                     " after the run, expected the picture's " + hex(mode, 2));
  } else {
    expect(r.mode_after == r.mode_before && r.cursor_after == r.cursor_before,
           "screen not given back: mode " + hex(r.mode_before, 2) + " -> " + hex(r.mode_after, 2) +
               ", cursor " + hex(r.cursor_before, 4) + " -> " + hex(r.cursor_after, 4));
  }

  if (c.wait_ticks != 0) {
    // The wait ends on its last tick; the screen restoration's first video call follows
    // within the retrace wait in between, so at most one tick later.
    expect(r.wait_end == c.wait_ticks || r.wait_end == c.wait_ticks + 1,
           "the wait lasted " + std::to_string(r.wait_end) + " ticks of its hook, expected " +
               std::to_string(c.wait_ticks));
    const uint32_t bios = bios_ticks_between(r.bios_ticks_before, r.bios_ticks_after);
    expect(bios >= c.wait_ticks,
           "only " + std::to_string(bios) + " BIOS ticks passed over the whole run");
  }

  const cases::ResidentTraffic traffic = cases::resident_traffic(c);
  if (c.resident != Resident::absent) {
    expect(r.requests == traffic.requests && r.answered == traffic.answered,
           std::to_string(r.requests) + " signature requests, " + std::to_string(r.answered) +
               " answered; expected " + std::to_string(traffic.requests) + ", " +
               std::to_string(traffic.answered));
    if (r.requests >= 1)
      expect(
          r.request_bx[0] == 0 && r.request_dx[0] == 0,
          "start-up request with BX=" + hex(r.request_bx[0], 4) + " DX=" + hex(r.request_dx[0], 4));
    if (r.requests >= 2)
      expect((r.request_dx[1] & 0xFF) == 0,
             "palette handshake with DL=" + hex(r.request_dx[1] & 0xFF, 2));
  }
  expect(r.notices == traffic.notices, std::to_string(r.notices) + " palette notices, expected " +
                                           std::to_string(traffic.notices));
  if (r.notices >= 1 && traffic.notices >= 1) {
    expect(r.notice_bp == layout::request_word, "palette notice with BP=" + hex(r.notice_bp, 4));
    const std::array<uint8_t, 17> want = cases::palette_record(file);
    expect(r.notice_bytes == want,
           "palette record: " + dosbox::describe_difference(want, r.notice_bytes));
  }

  if (c.resident == Resident::buffers && c.exit_code == 0) {
    expect(r.video_calls == 0,
           std::to_string(r.video_calls) + " video BIOS calls in buffer mode, expected none");
    const auto want = cases::expected_buffers(file);
    for (size_t k = 0; k < 4; ++k) {
      const std::string diff = dosbox::describe_difference(want[k], r.buffers[k]);
      expect(diff.empty(), "buffer " + std::to_string(k) + ": " + diff);
    }
  }
  return problems;
}

cases::ScreenSeen screen_of(const dosbox::ScreenDump& d) {
  cases::ScreenSeen s;
  s.mode = d.mode;
  s.planes = d.planes;
  s.attribute_read = s.dac_read = d.vga;
  std::copy(d.attribute.begin(), d.attribute.begin() + 16, s.attribute_palette.begin());
  s.overscan = d.attribute[0x11];
  s.dac = d.dac;
  return s;
}

struct Planned {
  const OperatorCase* c;
  std::vector<uint8_t> file;
  size_t run = 0;              // index of its OPRUN run in the batch
  std::optional<size_t> dump;  // index of the VGADUMP run after it
};

struct Tools {
  std::vector<uint8_t> oprun, vgadump;
};

int run(const dosbox::Session& session, const Tools& tools) {
  std::vector<Planned> planned;
  std::vector<const OperatorCase*> not_here;
  for (const OperatorCase& c : cases::operator_cases()) {
    if (c.machine != session.machine) continue;
    if (c.emulated_only) {
      not_here.push_back(&c);
      continue;
    }
    if (std::string(c.name).size() > 7) throw std::invalid_argument("case name too long");
    planned.push_back({&c, cases::operator_picture_file(c.picture), 0, std::nullopt});
  }
  if (planned.empty() && not_here.empty()) {
    std::fprintf(stderr, "no cases for machine type '%s'\n", session.machine.c_str());
    return 2;
  }
  // A quiet case leaves its picture on the screen for the dump: those run last, so that
  // every other case starts from the text screen.
  std::stable_partition(planned.begin(), planned.end(),
                        [](const Planned& p) { return !cases::leaves_picture(*p.c); });

  std::vector<dosbox::Program> programs;
  std::vector<dosbox::File> files;
  for (Planned& p : planned) {
    const std::string name = p.c->name;
    files.push_back({name + ".EXE", p.file});
    files.push_back({name + ".OPS", script_for(*p.c, p.file)});
    std::string tail = name + ".OPS " + name + ".REC " + name + ".EXE";
    if (p.c->tail[0] != '\0') tail += std::string(" ") + p.c->tail;
    p.run = programs.size();
    programs.push_back({name, tools.oprun, tail, "COM"});
    if (cases::leaves_picture(*p.c)) {
      p.dump = programs.size();
      programs.push_back({name + "D", tools.vgadump, name + ".DMP", "COM"});
    }
  }

  std::printf("DOSBox, machine %s: %zu cases in %zu runs\n", session.machine.c_str(),
              planned.size(), programs.size());
  int failed = 0;
  dosbox::BatchResult batch;
  if (!programs.empty()) {
    batch = dosbox::run_batch(session, programs, files);
    if (batch.outcomes.empty()) {
      std::printf("DOSBox: %s\n", batch.error.c_str());
      return 1;
    }
    std::printf("DOSBox ran for %.2f s\n", batch.seconds);
    if (!batch.error.empty()) std::printf("DOSBox: %s\n", batch.error.c_str());
  }

  for (const Planned& p : planned) {
    const OperatorCase& c = *p.c;
    const dosbox::Outcome& o = batch.outcomes[p.run];
    std::vector<std::string> problems;
    std::optional<Record> record;
    if (!o.exit_code)
      problems.push_back("OPRUN did not finish");
    else if (*o.exit_code != 0)
      problems.push_back("OPRUN ended with " + std::to_string(*o.exit_code) +
                         " (2: script, 3: cannot run the program, 4: record, 5: memory)");
    if (o.handle2 != c.handle2)
      problems.push_back("handle 2: \"" + dosbox::visible(o.handle2) + "\", expected \"" +
                         dosbox::visible(c.handle2) + "\"");
    if (const auto bytes = dosbox::read_result_file(batch, std::string(c.name) + ".REC")) {
      try {
        record = parse_record(*bytes);
        const auto more = check_record(c, *record, p.file);
        problems.insert(problems.end(), more.begin(), more.end());
      } catch (const std::exception& e) {
        problems.push_back(e.what());
      }
    } else if (o.exit_code == 0) {
      problems.push_back("no record");
    }
    if (p.dump) {
      const auto bytes = dosbox::read_result_file(batch, std::string(c.name) + ".DMP");
      if (!bytes) {
        problems.push_back("no screen dump");
      } else {
        try {
          const auto more =
              cases::screen_differences(p.file, screen_of(dosbox::parse_screen_dump(*bytes)));
          for (const std::string& m : more) problems.push_back("screen: " + m);
        } catch (const std::exception& e) {
          problems.push_back(std::string("screen dump: ") + e.what());
        }
      }
    }
    std::string figures;
    if (record && c.wait_ticks != 0)
      figures =
          " (wait " + std::to_string(record->wait_end) + " ticks of its hook, " +
          std::to_string(record->hooked_ticks) + " until the hook was removed, " +
          std::to_string(bios_ticks_between(record->bios_ticks_before, record->bios_ticks_after)) +
          " BIOS ticks over the run)";
    if (problems.empty()) {
      std::printf("ok     %s%s\n", c.name, figures.c_str());
      continue;
    }
    ++failed;
    std::printf("FAILED %s (tail \"%s\")%s\n", c.name, dosbox::visible(c.tail).c_str(),
                figures.c_str());
    for (const std::string& m : problems) std::printf("  %s\n", m.c_str());
  }
  for (const OperatorCase* c : not_here)
    std::printf("not in DOSBox: %s (%s)\n", c->name, c->emulated_only);

  if (failed == 0 && batch.error.empty())
    dosbox::remove_dir(batch);
  else if (!batch.dir.empty())
    std::printf("files left in %s\n", batch.dir.c_str());
  std::printf("%s: %zu passed, %d failed, %zu left to the emulated PC\n", session.machine.c_str(),
              planned.size() - size_t(failed), failed, not_here.size());
  return failed == 0 && batch.error.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs the operator cases with the real viewer stub under DOSBox"};
  dosbox::Session session;
  session.dosrun_com = DOSRUN_COM_PATH;
  app.add_option("machine", session.machine, "DOSBox machine type")
      ->required()
      ->check(CLI::IsMember({"cga", "ega", "vgaonly"}));
  app.add_option("--limit", session.time_limit_seconds, "seconds before DOSBox is stopped")
      ->check(CLI::PositiveNumber);
  app.add_option("--dosbox", session.dosbox, "the DOSBox program");
  CLI11_PARSE(app, argc, argv);

  try {
    const Tools tools{read_tool(OPRUN_COM_PATH), read_tool(VGADUMP_COM_PATH)};
    return run(session, tools);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dosbox_operator: %s\n", e.what());
    return 2;
  }
}
