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
#include "tools/dosbox_run/operator_run.h"
#include "tools/dosbox_run/screen_dump.h"

namespace {

using cases::OperatorCase;
using cases::Resident;

// A stream that fails to open yields the same empty vector as an empty file, so the one check on
// the bytes covers both. The exception ends the whole program through main, with exit code 2.
std::vector<uint8_t> read_tool(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  if (bytes.empty()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

// OPRUN's script for a case.
std::vector<uint8_t> script_for(const OperatorCase& c, std::span<const uint8_t> file) {
  dosbox::OperatorScript s;
  switch (c.resident) {
    case Resident::absent:
      s.resident = dosbox::ResidentAnswer::none;
      break;
    case Resident::silent:
      s.resident = dosbox::ResidentAnswer::silent;
      break;
    case Resident::quiet:
      s.resident = dosbox::ResidentAnswer::quiet;
      break;
    case Resident::buffers:
      s.resident = dosbox::ResidentAnswer::buffers;
      break;
  }
  // Only a quiet resident answers the palette handshake. The buffer size is worked out from the
  // picture only when the resident offers buffers and is 0 otherwise, while the CX answer and the
  // fill byte go into every script.
  s.answer_palette = c.resident == Resident::quiet;
  s.buffer_bytes = c.resident == Resident::buffers ? cases::buffer_bytes(file) : 0;
  s.buffer_cx = cases::buffer_answer_cx;
  s.buffer_fill = cases::buffer_fill;
  for (const cases::OperatorKey& k : c.keys) s.keys.push_back({k.tick, k.word});
  return dosbox::operator_script_bytes(s);
}

// The BIOS tick count runs from 0 at midnight to 1800AFh.
uint32_t bios_ticks_between(uint32_t before, uint32_t after) {
  // The modulus is one more than the last tick, because tick 0 counts too. From 1800AEh to 2 the
  // sum is 2 + 1800B0h - 1800AEh = 4 ticks. A single passing of midnight is all this can recover,
  // so a run must stay shorter than a day.
  constexpr uint32_t per_day = 0x1800B0;
  return after >= before ? after - before : after + per_day - before;
}

// The value is padded with zeros to at least the given number of digits, so hex(0x12, 4) gives
// 0012h; a wider value is not cut to that width.
std::string hex(unsigned v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*Xh", digits, v);
  return text;
}

// Everything in which OPRUN's record of a case differs from the table.
std::vector<std::string> check_record(const OperatorCase& c, const dosbox::OperatorRecord& r,
                                      std::span<const uint8_t> file) {
  std::vector<std::string> problems;
  // Failures are collected instead of stopping at the first, so one run shows everything that
  // differs. The message is an ordinary argument and is built even when the check holds, so each
  // expression in it must be valid to evaluate in the passing case too.
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) problems.push_back(what);
  };
  // If the program never ran, the remaining fields describe nothing, so this one problem replaces
  // all the others.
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

  // A case that leaves its picture must end in the mode named by the file's own header. Any other
  // case must give back both the video mode and the cursor that were recorded before the run.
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
    // The BIOS count spans the whole run, not just the wait, so it is only a lower bound: for a
    // wait of 18 ticks the hook must show 18 or 19, while the BIOS may show 18 or any larger
    // number.
    const uint32_t bios = bios_ticks_between(r.bios_ticks_before, r.bios_ticks_after);
    expect(bios >= c.wait_ticks,
           "only " + std::to_string(bios) + " BIOS ticks passed over the whole run");
  }

  const cases::ResidentTraffic traffic = cases::resident_traffic(c);
  // Request counts are not compared when the resident is absent; the palette notices further down
  // are compared for every case.
  if (c.resident != Resident::absent) {
    expect(r.requests == traffic.requests && r.answered == traffic.answered,
           std::to_string(r.requests) + " signature requests, " + std::to_string(r.answered) +
               " answered; expected " + std::to_string(traffic.requests) + ", " +
               std::to_string(traffic.answered));
    if (r.requests >= 1)
      expect(
          r.request_bx[0] == 0 && r.request_dx[0] == 0,
          "start-up request with BX=" + hex(r.request_bx[0], 4) + " DX=" + hex(r.request_dx[0], 4));
    // Only the low byte, DL, is compared; whatever DH holds is accepted.
    if (r.requests >= 2)
      expect((r.request_dx[1] & 0xFF) == 0,
             "palette handshake with DL=" + hex(r.request_dx[1] & 0xFF, 2));
  }
  expect(r.notices == traffic.notices, std::to_string(r.notices) + " palette notices, expected " +
                                           std::to_string(traffic.notices));
  // The contents are compared only if a notice was both seen and expected. A wrong count has
  // already been reported above, and comparing a record that was never sent would only add a
  // misleading second message.
  if (r.notices >= 1 && traffic.notices >= 1) {
    expect(r.notice_bp == layout::request_word, "palette notice with BP=" + hex(r.notice_bp, 4));
    const std::array<uint8_t, 17> want = cases::palette_record(file);
    expect(r.notice_bytes == want,
           "palette record: " + dosbox::describe_difference(want, r.notice_bytes));
  }

  // The buffers are compared only where the case expects exit code 0. An empty description from
  // describe_difference stands for equal contents, which is why the text itself serves as the
  // test.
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

// Attribute registers 0 to 15 are the palette and register 11h is the overscan colour. An EGA
// cannot read its attribute registers back and has no DAC, so both are marked as read only when
// the dump comes from a VGA.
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

// The case is held by pointer, so the table of cases must outlive the plan. The file is kept
// because the checks decode the same bytes that were run.
struct Planned {
  const OperatorCase* c;
  std::vector<uint8_t> file;
  size_t run = 0;              // index of its OPRUN run in the batch
  std::optional<size_t> dump;  // index of the VGADUMP run after it
};

struct Tools {
  std::vector<uint8_t> oprun, vgadump;
};

// Plans all cases of the machine, runs them as one DOSBox batch, then checks each from its outcome
// and result files. Returns 0 when all pass, 1 for a failed case or a batch error, and 2 when the
// table has nothing for the machine.
int run(const dosbox::Session& session, const Tools& tools) {
  const std::string emulator = dosbox::emulator_label(session.emulator);
  std::vector<Planned> planned;
  std::vector<const OperatorCase*> not_here;
  for (const OperatorCase& c : cases::operator_cases()) {
    if (c.machine != session.machine) continue;
    // This field is a text giving the reason, null for a case that DOSBox can run; it is printed
    // in the closing list.
    if (c.emulated_only) {
      not_here.push_back(&c);
      continue;
    }
    // A DOS file name has at most eight characters, and the dump run adds a D to the case name,
    // which leaves seven.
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
  // The run numbers stored here are positions in the batch, so this loop must come after the
  // reordering above.
  for (Planned& p : planned) {
    const std::string name = p.c->name;
    files.push_back({name + ".EXE", p.file});
    files.push_back({name + ".OPS", script_for(*p.c, p.file)});
    // OPRUN gets the script, the record to write and the program, followed by the program's own
    // tail: a case WAIT with tail /T1 gives "WAIT.OPS WAIT.REC WAIT.EXE /T1".
    std::string tail = name + ".OPS " + name + ".REC " + name + ".EXE";
    if (p.c->tail[0] != '\0') tail += std::string(" ") + p.c->tail;
    p.run = programs.size();
    programs.push_back({name, tools.oprun, tail, "COM"});
    if (cases::leaves_picture(*p.c)) {
      // The dump comes directly after its run, so no other program can draw over the picture
      // first. If a quiet case runs as number 5, its dump is 6 and the next case is 7.
      p.dump = programs.size();
      programs.push_back({name + "D", tools.vgadump, name + ".DMP", "COM"});
    }
  }

  std::printf("%s, machine %s: %zu cases in %zu runs\n", emulator.c_str(), session.machine.c_str(),
              planned.size(), programs.size());
  int failed = 0;
  dosbox::BatchResult batch;
  if (!programs.empty()) {
    batch = dosbox::run_batch(session, programs, files);
    // Without outcomes there is nothing to index below. If there are some, an error is printed but
    // the cases are still checked, and the error makes the final exit code 1.
    if (batch.outcomes.empty()) {
      std::printf("%s: %s\n", emulator.c_str(), batch.error.c_str());
      return 1;
    }
    std::printf("%s ran for %.2f s\n", emulator.c_str(), batch.seconds);
    if (!batch.error.empty()) std::printf("%s: %s\n", emulator.c_str(), batch.error.c_str());
  }

  for (const Planned& p : planned) {
    const OperatorCase& c = *p.c;
    const dosbox::Outcome& o = batch.outcomes[p.run];
    std::vector<std::string> problems;
    std::optional<dosbox::OperatorRecord> record;
    if (!o.exit_code)
      problems.push_back("OPRUN did not finish");
    else if (*o.exit_code != 0)
      problems.push_back("OPRUN ended with " + std::to_string(*o.exit_code) +
                         " (2: script, 3: cannot run the program, 4: record, 5: memory)");
    if (o.handle2 != c.handle2)
      problems.push_back("handle 2: \"" + dosbox::visible(o.handle2) + "\", expected \"" +
                         dosbox::visible(c.handle2) + "\"");
    // The record is looked for even when OPRUN failed, since it may still tell more. Its absence
    // is reported only after exit code 0; otherwise the problem above already accounts for it.
    if (const auto bytes = dosbox::read_result_file(batch, std::string(c.name) + ".REC")) {
      try {
        record = dosbox::parse_operator_record(*bytes);
        const auto more = check_record(c, *record, p.file);
        problems.insert(problems.end(), more.begin(), more.end());
      } catch (const std::exception& e) {
        // A malformed record fails this case alone, and the remaining cases are still checked.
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
    // The figures need a record that was parsed, and they are printed for passing and failing
    // cases alike.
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

  // The batch directory is removed only after full success; otherwise its files stay for
  // inspection and the path is printed.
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
  // The transformer turns the name into the session's emulator value and rejects names that are
  // not in the table.
  app.add_option("--emulator", session.emulator, "dosbox (the default) or dosbox-x")
      ->transform(CLI::CheckedTransformer(dosbox::emulator_names()));
  // This macro returns from main itself on a parse error or a request for help, so nothing below
  // runs then.
  CLI11_PARSE(app, argc, argv);

  try {
    // Both tools are read before DOSBox starts, so a missing one ends the program with code 2 and
    // no case is run.
    const Tools tools{read_tool(OPRUN_COM_PATH), read_tool(VGADUMP_COM_PATH)};
    return run(session, tools);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dosbox_operator: %s\n", e.what());
    return 2;
  }
}
