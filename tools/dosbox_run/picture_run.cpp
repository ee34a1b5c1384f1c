#include "tools/dosbox_run/picture_run.h"

#include <stdexcept>

#include "tools/dosbox_run/operator_run.h"

namespace dosbox {

namespace {

constexpr uint16_t first_key_tick = 3;
constexpr uint16_t ticks_between_keys = 2;

const char* const picture_name = "PICTURE.EXE";
const char* const script_name = "PICTURE.OPS";
const char* const record_name = "PICTURE.REC";
const char* const dump_name = "SCREEN.DMP";

}  // namespace

PlannedBatch plan_picture_run(const PictureRunRequest& request, const PictureRunTools& tools) {
  OperatorScript script;
  for (size_t i = 0; i < request.keys.size(); ++i)
    script.keys.push_back({uint16_t(first_key_tick + ticks_between_keys * i), request.keys[i]});
  PlannedBatch b;
  b.files.push_back({picture_name, request.file});
  b.files.push_back({script_name, operator_script_bytes(script)});
  std::string tail = std::string(script_name) + " " + record_name + " " + picture_name;
  if (!request.tail.empty()) tail += " " + request.tail;
  b.programs.push_back({"OPRUN", tools.oprun, tail, "COM"});
  if (request.screen)
    b.programs.push_back(
        {"VGADUMP", tools.vgadump, std::string(dump_name) + " " + picture_name, "COM"});
  return b;
}

PictureRunResult read_picture_run(const PictureRunRequest& request, const BatchResult& batch) {
  PictureRunResult r;
  const Outcome run = batch.outcomes.empty() ? Outcome{} : batch.outcomes[0];
  r.handle2 = run.handle2;
  const auto record_bytes = read_result_file(batch, record_name);
  if (record_bytes) {
    try {
      const OperatorRecord record = parse_operator_record(*record_bytes);
      if (record.ran)
        r.exit_code = record.code;
      else
        r.problem = "DOS could not start it";
    } catch (const std::exception& e) {
      r.problem = e.what();
    }
  } else if (run.exec_error) {
    r.problem = "DOS could not start OPRUN.COM (error " + std::to_string(*run.exec_error) + ")";
  } else if (run.exit_code && *run.exit_code == 3) {
    r.problem = "DOS could not start it";
  } else {
    r.problem = "it did not end";
  }
  if (!request.screen) return r;

  const Outcome dump_run = batch.outcomes.size() > 1 ? batch.outcomes[1] : Outcome{};
  const auto dump_bytes = read_result_file(batch, dump_name);
  if (!dump_bytes) {
    r.screen_problem = dump_run.finished ? "VGADUMP.COM wrote no screen dump (return code " +
                                               std::to_string(dump_run.exit_code.value_or(-1)) + ")"
                                         : "the run for the screen did not end";
    return r;
  }
  try {
    ScreenDump d = parse_screen_dump(*dump_bytes);
    if (d.program_code && *d.program_code != 0)
      r.screen_problem = "no picture was shown (exit code " + std::to_string(*d.program_code) + ")";
    else
      r.screen = std::move(d);
  } catch (const std::exception& e) {
    r.screen_problem = e.what();
  }
  return r;
}

}  // namespace dosbox
