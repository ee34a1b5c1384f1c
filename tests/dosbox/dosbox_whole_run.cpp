// The real viewer stub under DOSBox: every whole-run case of the shared table for one
// DOSBox machine type, in one DOSBox start; exit 0 when all pass.
//
//   dosbox_whole_run MACHINE
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "builder/picture_file.h"
#include "payload/layout.h"
#include "tests/support/whole_run_cases.h"
#include "tools/dosbox_run/dosbox_session.h"

namespace {

std::string hex_byte(uint8_t b) {
  char text[4];
  std::snprintf(text, sizeof text, "%02Xh", b);
  return text;
}

std::string describe_failure(const dosbox::Outcome& o) {
  if (o.exec_error)
    return "DOS could not start it (EXEC error " + std::to_string(*o.exec_error) + ")";
  return "it did not finish (no return code written)";
}

// Refusals of the stub's start-up code, which the emulated PC does not run (it runs the
// core alone): a file cut inside the stub, and a memory block too small for the load
// image's pages and the run area (a page count in the stub far beyond the file). They
// run first in the batch: memory behind a cut file still holds what was loaded there
// before, and a whole copy of the same stub would complete it.
struct StartCase {
  const char* name;
  void (*damage)(std::vector<uint8_t>& file);
  const char* message;
};

const StartCase start_cases[] = {
    {"CUTCODE", [](std::vector<uint8_t>& f) { f.resize(layout::payload_file_offset - 1500); },
     "\r\nProgram file damaged.\r\n"},
    {"CUTMARK", [](std::vector<uint8_t>& f) { f.resize(layout::payload_file_offset - 5); },
     "\r\nProgram file damaged.\r\n"},
    {"PAGES",
     [](std::vector<uint8_t>& f) {
       f[builder::image_pages_file_offset] = 0x00;
       f[builder::image_pages_file_offset + 1] = 0x50;  // 5000h pages: 10 MB
     },
     "\r\nInsufficient memory.\r\n"},
};

int run_cases(const dosbox::Session& session) {
  const std::string emulator = dosbox::emulator_label(session.emulator);
  std::vector<const cases::WholeRunCase*> selected;
  std::vector<dosbox::Program> programs;
  const size_t start_count = session.machine == "vgaonly" ? std::size(start_cases) : 0;
  for (size_t i = 0; i < start_count; ++i) {
    std::vector<uint8_t> file = builder::wrap_payload(cases::small_payload(0x12, false));
    start_cases[i].damage(file);
    programs.push_back({start_cases[i].name, file, ""});
  }
  for (const cases::WholeRunCase& c : cases::whole_run_cases()) {
    if (session.machine != c.machine) continue;
    selected.push_back(&c);
    const std::vector<uint8_t> payload =
        cases::small_payload(c.mode_byte, c.colours_256, c.retrace);
    programs.push_back({c.name, builder::wrap_payload(payload), c.tail});
  }
  if (selected.empty()) {
    std::fprintf(stderr, "no cases for machine type '%s'\n", session.machine.c_str());
    return 2;
  }

  const dosbox::BatchResult batch = dosbox::run_batch(session, programs);
  if (batch.outcomes.empty()) {  // DOSBox was not even started
    std::printf("%s: %s\n", emulator.c_str(), batch.error.c_str());
    return 1;
  }
  std::printf("%s, machine %s: %zu programs in %.2f s\n", emulator.c_str(), session.machine.c_str(),
              programs.size(), batch.seconds);
  if (!batch.error.empty()) std::printf("%s: %s\n", emulator.c_str(), batch.error.c_str());

  int passed = 0, failed = 0;
  for (size_t i = 0; i < start_count; ++i) {
    const StartCase& c = start_cases[i];
    const dosbox::Outcome o = i < batch.outcomes.size() ? batch.outcomes[i] : dosbox::Outcome{};
    if (o.exit_code && *o.exit_code == 255 && o.finished && o.handle2 == c.message) {
      ++passed;
      std::printf("ok     %s\n", c.name);
      continue;
    }
    ++failed;
    std::printf("FAILED %s: exit code %s, handle 2 \"%s\", expected 255 and \"%s\"\n", c.name,
                o.exit_code ? std::to_string(*o.exit_code).c_str() : describe_failure(o).c_str(),
                dosbox::visible(o.handle2).c_str(), dosbox::visible(c.message).c_str());
  }
  for (size_t i = 0; i < selected.size(); ++i) {
    const cases::WholeRunCase& c = *selected[i];
    const size_t at = start_count + i;
    const dosbox::Outcome o = at < batch.outcomes.size() ? batch.outcomes[at] : dosbox::Outcome{};
    const std::string expected_text = c.message;
    const bool code_ok = o.exit_code && *o.exit_code == c.exit_code;
    const bool text_ok = o.finished && o.handle2 == expected_text;
    if (code_ok && text_ok) {
      ++passed;
      std::printf("ok     %s\n", c.name);
      continue;
    }
    ++failed;
    std::printf("FAILED %s (machine %s, mode byte %s%s, tail \"%s\")\n", c.name, c.machine,
                hex_byte(c.mode_byte).c_str(), c.colours_256 ? ", 256-colour block" : "", c.tail);
    if (!o.exit_code)
      std::printf("  %s\n", describe_failure(o).c_str());
    else if (!code_ok)
      std::printf("  exit code: expected %d, got %d\n", c.exit_code, *o.exit_code);
    if (!text_ok) {
      std::printf("  handle 2:  expected \"%s\"\n", dosbox::visible(expected_text).c_str());
      std::printf("             got      \"%s\"\n", dosbox::visible(o.handle2).c_str());
    }
  }
  if (failed == 0 && batch.error.empty())
    dosbox::remove_dir(batch);
  else
    std::printf("files left in %s\n", batch.dir.c_str());
  std::printf("%s: %d passed, %d failed\n", session.machine.c_str(), passed, failed);
  return failed == 0 && batch.error.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs the shared whole-run cases with the real viewer stub under DOSBox"};
  dosbox::Session session;
  session.dosrun_com = DOSRUN_COM_PATH;
  app.add_option("machine", session.machine, "DOSBox machine type: cga, hercules, ega, vgaonly")
      ->required();
  app.add_option("--limit", session.time_limit_seconds, "seconds before DOSBox is stopped")
      ->check(CLI::PositiveNumber);
  app.add_option("--dosbox", session.dosbox, "the DOSBox program");
  app.add_option("--emulator", session.emulator, "dosbox (the default) or dosbox-x")
      ->transform(CLI::CheckedTransformer(dosbox::emulator_names()));
  app.add_option("--dosrun", session.dosrun_com, "DOSRUN.COM");
  CLI11_PARSE(app, argc, argv);

  try {
    return run_cases(session);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dosbox_whole_run: %s\n", e.what());
    return 2;
  }
}
