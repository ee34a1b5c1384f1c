// How a batch ends in the outside emulator, the same on DOSBox and on DOSBox-X: a
// program's handle 2 and return code come back through DOSRUN's files, and a batch whose
// last program never ends is stopped at the time limit with what the programs before it
// left still read back.
//
//   dosbox_batch_ends [--emulator dosbox|dosbox-x]     exit 0 when every check passes
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/dosbox_run/dosbox_session.h"

namespace {

// mov ah, 40h; mov bx, 2; mov cx, 5; mov dx, 112h; int 21h; mov ax, 4C03h; int 21h;
// then the five bytes it writes.
const std::vector<uint8_t> writes_handle2 = {0xB4, 0x40, 0xBB, 0x02, 0x00, 0xB9, 0x05, 0x00,
                                             0xBA, 0x12, 0x01, 0xCD, 0x21, 0xB8, 0x03, 0x4C,
                                             0xCD, 0x21, 't',  'w',  'o',  '\r', '\n'};
// jmp $: the program never ends.
const std::vector<uint8_t> never_ends = {0xEB, 0xFE};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"How a batch ends in the outside emulator"};
  dosbox::Session session;
  session.machine = "vgaonly";
  session.dosrun_com = DOSRUN_COM_PATH;
  // The limit also holds the emulator's start and, on DOSBox-X, a restart after a trap
  // of its own: on a loaded machine 8 s did not always reach the third program.
  session.time_limit_seconds = 20;
  app.add_option("--emulator", session.emulator, "dosbox (the default) or dosbox-x")
      ->transform(CLI::CheckedTransformer(dosbox::emulator_names()));
  CLI11_PARSE(app, argc, argv);
  const std::string emulator = dosbox::emulator_label(session.emulator);

  const std::vector<dosbox::Program> programs = {{"FIRST", writes_handle2, "", "COM"},
                                                 {"SECOND", writes_handle2, "", "COM"},
                                                 {"LOOP", never_ends, "", "COM"}};
  const dosbox::BatchResult batch = dosbox::run_batch(session, programs);
  std::printf("%s: %.2f s, \"%s\"\n", emulator.c_str(), batch.seconds, batch.error.c_str());
  int passed = 0, failed = 0;
  auto check = [&](bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok    " : "FAILED", what.c_str());
    ++(ok ? passed : failed);
  };
  check(batch.outcomes.size() == programs.size(), "an outcome for every program");
  if (batch.outcomes.size() == programs.size()) {
    for (size_t i = 0; i < 2; ++i) {
      const dosbox::Outcome& o = batch.outcomes[i];
      check(o.finished && o.exit_code == 3 && o.handle2 == "two\r\n",
            programs[i].name + ": return code 3 and \"two\\r\\n\" on handle 2 (got " +
                (o.exit_code ? std::to_string(*o.exit_code) : "none") + ", \"" +
                dosbox::visible(o.handle2) + "\")");
    }
    check(!batch.outcomes[2].finished, "LOOP: not finished");
  }
  const std::string limit_error =
      emulator + " did not finish within " + std::to_string(session.time_limit_seconds) + " s";
  check(batch.error == limit_error, "the batch stopped at the limit: \"" + limit_error + "\"");
  if (failed == 0)
    dosbox::remove_dir(batch);
  else
    std::printf("files left in %s\n", batch.dir.c_str());
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
