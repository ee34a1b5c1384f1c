// One picture executable run as an operator runs it, planned as a batch of DOS programs
// and read back from what they wrote: the program under OPRUN.COM with the operator's
// keys, its handle 2 and its exit code; if asked, a second run of the same file under
// VGADUMP.COM (16-colour EGA and VGA modes) or SVGADUMP.COM (256-colour and super-VGA
// modes), which give the viewer the quiet answer of a resident capture program so that
// the picture stays on the screen, and then dump the screen. The second run shows the
// same picture as the first: the answer changes only the wait and the end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/dosbox_run/dosbox_session.h"
#include "tools/dosbox_run/screen_dump.h"

namespace dosbox {

// The DOS programs a picture run needs, as their files hold them.
struct PictureRunTools {
  std::vector<uint8_t> oprun, vgadump, svgadump;
};

struct PictureRunRequest {
  std::vector<uint8_t> file;   // the picture executable
  std::string tail;            // its command tail, without the leading blank
  std::vector<uint16_t> keys;  // key words typed once the picture is complete
  bool screen = false;         // dump the screen of the completed picture too
  std::string screen_reading;  // "" with VGADUMP, else SVGADUMP's reading: screen_reading()
};

// How the screen that `file` shows on the DOSBox machine is read back: "" for VGADUMP
// (a planar picture in a 16-colour mode, or a file that shows none), else SVGADUMP's
// reading of the picture's screen memory: the window at A000h for 64K or less of 256
// colours (mode 13h among them), the ET4000's or Paradise's banks on their machines for
// more, the planes for 16 colours.
std::string screen_reading(std::span<const uint8_t> file, const std::string& machine);

struct PlannedBatch {
  std::vector<Program> programs;
  std::vector<File> files;
};

// The keys go into the BIOS keyboard buffer from the third timer tick of the viewer's
// own timer hook (installed when the picture is complete) on, one every other tick: the
// key phase of a run without a time limit empties the buffer at its start, after the
// first tick, and each key is read before the next one comes. Throws
// std::invalid_argument for more keys than OPRUN takes.
PlannedBatch plan_picture_run(const PictureRunRequest& request, const PictureRunTools& tools);

struct PictureRunResult {
  std::optional<int> exit_code;         // the program's own; none when it did not end
  std::string handle2;                  // what it wrote to handle 2
  std::string problem;                  // why there is no exit code
  std::optional<ScreenDump> screen;     // VGADUMP's
  std::optional<SvgaDump> svga_screen;  // SVGADUMP's
  std::string screen_problem;           // why there is no screen, when one was asked for
};

// What the programs of plan_picture_run wrote, from a finished batch.
PictureRunResult read_picture_run(const PictureRunRequest& request, const BatchResult& batch);

}  // namespace dosbox
