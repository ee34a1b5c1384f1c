/*
 * Plans a batch that runs a picture program under OPRUN.COM, and interprets what the batch left
 * behind. plan_picture_run lists the files and programs, and read_picture_run takes the finished
 * batch and fills in exit code, problems and screen. The two are tied together by the file names
 * below, by the order of the programs and by the request, which must be the same for both calls.
 * screen_reading derives the code that selects how SVGADUMP reads the screen.
 */
#include "tools/dosbox_run/picture_run.h"

#include <cstdio>
#include <stdexcept>

#include "builder/file_report.h"
#include "tools/dosbox_run/operator_run.h"

namespace dosbox {

namespace {

// Keys come at ticks 3, 5, 7 and so on; tick 0 would mean before the program starts.
constexpr uint16_t first_key_tick = 3;
constexpr uint16_t ticks_between_keys = 2;

const char* const picture_name = "PICTURE.EXE";
const char* const script_name = "PICTURE.OPS";
const char* const record_name = "PICTURE.REC";
const char* const dump_name = "SCREEN.DMP";

}  // namespace

// The result is a letter and one digit, or empty when there is no picture or when an uncoded one
// is not in mode 13h.
std::string screen_reading(std::span<const uint8_t> file, const std::string& machine) {
  const builder::Report report = builder::inspect(file);
  if (!report.picture) return "";
  const builder::PictureHeader& h = report.picture->header;
  if (!h.line_coded()) return h.mode() == 0x13 ? "W1" : "";
  const bool colours_256 = report.picture->registers && report.picture->registers->colours_256();
  const uint32_t pixels = uint32_t(h.width()) * h.height();
  char how[8];
  if (!colours_256) {
    std::snprintf(how, sizeof how, "V%u", pixels / 8 > svga_window_bytes ? 2u : 1u);
    return how;
  }
  // Rounds up to whole windows. If a window were 65536 bytes, 640 by 480 pixels at one byte each
  // would need 307200 bytes, hence 5 banks: "E5" on svga_et4000, "P5" on svga_paradise, "W1" on
  // other machines.
  const uint32_t banks = uint32_t((pixels + svga_window_bytes - 1) / svga_window_bytes);
  char letter = 'W';
  // The bank count is printed as one hexadecimal digit, so 15 (F) is the highest that fits; beyond
  // it the reading stays W1.
  if (banks > 1 && banks <= 15 && machine == "svga_et4000") letter = 'E';
  if (banks > 1 && banks <= 15 && machine == "svga_paradise") letter = 'P';
  std::snprintf(how, sizeof how, "%c%X", letter, letter == 'W' ? 1u : banks);
  return how;
}

PlannedBatch plan_picture_run(const PictureRunRequest& request, const PictureRunTools& tools) {
  OperatorScript script;
  for (size_t i = 0; i < request.keys.size(); ++i)
    script.keys.push_back({uint16_t(first_key_tick + ticks_between_keys * i), request.keys[i]});
  PlannedBatch b;
  b.files.push_back({picture_name, request.file});
  b.files.push_back({script_name, operator_script_bytes(script)});
  std::string tail = std::string(script_name) + " " + record_name + " " + picture_name;
  if (!request.tail.empty()) tail += " " + request.tail;
  // OPRUN has to come first and the dump program second, because read_picture_run picks the
  // outcomes by index.
  b.programs.push_back({"OPRUN", tools.oprun, tail, "COM"});
  if (request.screen && request.screen_reading.empty())
    b.programs.push_back(
        {"VGADUMP", tools.vgadump, std::string(dump_name) + " " + picture_name, "COM"});
  else if (request.screen)
    b.programs.push_back(
        {"SVGADUMP", tools.svgadump,
         std::string(dump_name) + " " + request.screen_reading + " " + picture_name, "COM"});
  return b;
}

PictureRunResult read_picture_run(const PictureRunRequest& request, const BatchResult& batch) {
  PictureRunResult r;
  // A batch that failed before its run has no outcomes; the default Outcome then leads to "it did
  // not end".
  const Outcome run = batch.outcomes.empty() ? Outcome{} : batch.outcomes[0];
  r.handle2 = run.handle2;
  const auto record_bytes = read_result_file(batch, record_name);
  // The record is the best evidence and is asked first. Only without one do DOSRUN's results for
  // OPRUN itself decide, down to the case where nothing was reported.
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
    // `finished` is also true when EXEC failed; exit_code is then unset and the message shows -1.
    r.screen_problem = dump_run.finished ? "the screen dump program wrote no dump (return code " +
                                               std::to_string(dump_run.exit_code.value_or(-1)) + ")"
                                         : "the run for the screen did not end";
    return r;
  }
  try {
    std::optional<uint8_t> code;
    // This must be the same choice that plan_picture_run made, since the two dump programs have
    // separate parsers.
    if (request.screen_reading.empty()) {
      r.screen = parse_screen_dump(*dump_bytes);
      code = r.screen->program_code;
    } else {
      r.svga_screen = parse_svga_dump(*dump_bytes);
      code = r.svga_screen->program_code;
    }
    // With a nonzero exit code the dump does not show the picture, so both screens are dropped and
    // only the problem is left.
    if (code && *code != 0) {
      r.screen_problem = "no picture was shown (exit code " + std::to_string(*code) + ")";
      r.screen.reset();
      r.svga_screen.reset();
    }
  } catch (const std::exception& e) {
    r.screen_problem = e.what();
  }
  return r;
}

}  // namespace dosbox
