// Damaged picture executables on the real viewer stub under DOSBox: the shared table of
// tests/support/damaged_cases.h in one DOSBox session, each file run with "/T1" and
// followed by a small program that must run and return its code, so that DOS is known
// to carry on after every damaged file (a trashed memory arena stops the next EXEC).
//
//   dosbox_damaged MACHINE     vgaonly; exit 0 when every case passes
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/damaged_cases.h"
#include "tools/dosbox_run/dosbox_session.h"

namespace {

// A program of five bytes that ends at once with return code 42: mov ax, 4C2Ah; int 21h.
const std::vector<uint8_t> next_program = {0xB8, 0x2A, 0x4C, 0xCD, 0x21};
constexpr int next_program_code = 42;

std::string describe(const dosbox::Outcome& o) {
  if (o.exec_error)
    return "DOS could not start it (EXEC error " + std::to_string(*o.exec_error) + ")";
  if (!o.exit_code) return "it did not finish (no return code written)";
  return "exit code " + std::to_string(*o.exit_code) + ", handle 2 \"" +
         dosbox::visible(o.handle2) + "\"";
}

int run_cases(const dosbox::Session& session) {
  const std::string emulator = dosbox::emulator_label(session.emulator);
  const std::vector<damaged::Case>& cases = damaged::cases();
  std::vector<dosbox::Program> programs;
  for (size_t i = 0; i < cases.size(); ++i) {
    programs.push_back({cases[i].dos_name, damaged::damaged_file(cases[i]), "/T1"});
    programs.push_back({"NEXT" + std::to_string(i), next_program, "", "COM"});
  }

  const dosbox::BatchResult batch = dosbox::run_batch(session, programs);
  if (batch.outcomes.empty()) {
    std::printf("%s: %s\n", emulator.c_str(), batch.error.c_str());
    return 1;
  }
  std::printf("%s, machine %s: %zu damaged files in %.2f s\n", emulator.c_str(),
              session.machine.c_str(), cases.size(), batch.seconds);
  if (!batch.error.empty()) std::printf("%s: %s\n", emulator.c_str(), batch.error.c_str());

  int failed = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const damaged::Case& c = cases[i];
    const dosbox::Outcome& o = batch.outcomes[2 * i];
    const dosbox::Outcome& next = batch.outcomes[2 * i + 1];
    std::vector<std::string> wrong;
    if (!o.exit_code)
      wrong.push_back(describe(o));
    else if (const auto w = damaged::wrong_ending(c, *o.exit_code, o.handle2))
      wrong.push_back(dosbox::visible(*w));
    if (!next.exit_code || *next.exit_code != next_program_code)
      wrong.push_back("the program after it: " + describe(next));
    if (wrong.empty()) {
      std::printf("ok     %s (%s): %s\n", c.name, c.dos_name, describe(o).c_str());
      continue;
    }
    ++failed;
    std::printf("FAILED %s (%s)\n", c.name, c.dos_name);
    for (const std::string& w : wrong) std::printf("  %s\n", w.c_str());
  }
  const bool passed = failed == 0 && batch.error.empty();
  if (passed)
    dosbox::remove_dir(batch);
  else
    std::printf("files left in %s\n", batch.dir.c_str());
  std::printf("%s: %zu passed, %d failed\n", session.machine.c_str(), cases.size() - size_t(failed),
              failed);
  return passed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs damaged picture executables with the real viewer stub under DOSBox"};
  dosbox::Session session;
  session.dosrun_com = DOSRUN_COM_PATH;
  app.add_option("machine", session.machine, "DOSBox machine type: vgaonly")->required();
  app.add_option("--limit", session.time_limit_seconds, "seconds before DOSBox is stopped")
      ->check(CLI::PositiveNumber);
  app.add_option("--dosbox", session.dosbox, "the DOSBox program");
  app.add_option("--emulator", session.emulator, "dosbox (the default) or dosbox-x")
      ->transform(CLI::CheckedTransformer(dosbox::emulator_names()));
  CLI11_PARSE(app, argc, argv);
  try {
    return run_cases(session);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dosbox_damaged: %s\n", e.what());
    return 2;
  }
}
