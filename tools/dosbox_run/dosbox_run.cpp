// Runs a picture executable with the real viewer stub under DOSBox, headless.
//
//   dosbox_run MACHINE FILE.EXE [TAIL...]  prints what it wrote to handle 2 and its exit
//                                          code
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/dosbox_run/dosbox_session.h"

namespace {

std::string describe_failure(const dosbox::Outcome& o) {
  if (o.exec_error)
    return "DOS could not start it (EXEC error " + std::to_string(*o.exec_error) + ")";
  return "it did not finish (no return code written)";
}

int run_one(const dosbox::Session& session, const std::string& file,
            const std::vector<std::string>& tail_words) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return 2;
  }
  dosbox::Program p;
  p.name = "PICTURE";
  p.file.assign(std::istreambuf_iterator<char>(in), {});
  for (const std::string& w : tail_words) p.tail += (p.tail.empty() ? "" : " ") + w;

  const dosbox::BatchResult batch = dosbox::run_batch(session, {p});
  if (batch.outcomes.empty()) {
    std::printf("DOSBox: %s\n", batch.error.c_str());
    return 1;
  }
  std::printf("DOSBox, machine %s: %.2f s\n", session.machine.c_str(), batch.seconds);
  if (!batch.error.empty()) std::printf("DOSBox: %s\n", batch.error.c_str());
  const dosbox::Outcome o = batch.outcomes.empty() ? dosbox::Outcome{} : batch.outcomes[0];
  std::printf("handle 2:  \"%s\"\n", dosbox::visible(o.handle2).c_str());
  if (o.exit_code) {
    std::printf("exit code: %d\n", *o.exit_code);
    dosbox::remove_dir(batch);
    return 0;
  }
  std::printf("%s; files left in %s\n", describe_failure(o).c_str(), batch.dir.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs a picture executable with the real viewer stub under DOSBox"};
  dosbox::Session session;
  session.dosrun_com = DOSRUN_COM_PATH;
  std::string file;
  std::vector<std::string> tail;
  app.add_option("machine", session.machine, "DOSBox machine type: cga, hercules, ega, vgaonly")
      ->required();
  app.add_option("file", file, "the picture executable")->required();
  app.add_option("tail", tail, "its command tail");
  app.add_option("--limit", session.time_limit_seconds, "seconds before DOSBox is stopped")
      ->check(CLI::PositiveNumber);
  app.add_option("--dosbox", session.dosbox, "the DOSBox program");
  app.add_option("--dosrun", session.dosrun_com, "DOSRUN.COM");
  CLI11_PARSE(app, argc, argv);

  try {
    return run_one(session, file, tail);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dosbox_run: %s\n", e.what());
    return 2;
  }
}
