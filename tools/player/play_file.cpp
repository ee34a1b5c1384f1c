#include "tools/player/play_file.h"

#include <cctype>
#include <filesystem>
#include <numeric>
#include <span>
#include <stdexcept>

#include "builder/file_report.h"
#include "builder/picture_file.h"
#include "payload/layout.h"

namespace player {

// This viewer's layout as it is, and so is a stub of this
// viewer's size that differs from it (a damaged one, which the start-up check refuses
// as DOS would); a payload of the reference layout, or behind another stub that ends
// with this viewer's end marker at another place, behind this viewer's stub, since it
// is this viewer that runs. A page count that differs from the file's length is DOS's
// to take (a file cut short loads as far as it goes); a header that starts the program
// elsewhere, or none, is not this viewer.
bool playable_file(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& file,
                   std::string& why) {
  const builder::Report report = builder::inspect(bytes);
  const std::vector<std::string> start =
      report.exe_header && report.exe_header->signature == builder::mz::signature
          ? builder::start_field_problems(*report.exe_header)
          : std::vector<std::string>{report.condition(builder::Condition::exe_header).reason};
  if (!start.empty()) {
    why = "not a whole DOS executable: " +
          std::accumulate(std::next(start.begin()), start.end(), start.front(),
                          [](const std::string& a, const std::string& b) { return a + "; " + b; });
    return false;
  }
  switch (report.layout) {
    case builder::Layout::ours:
      file = bytes;
      return true;
    case builder::Layout::other_stub:
      if (*report.payload_offset == layout::payload_file_offset) {
        file = bytes;
        return true;
      }
      [[fallthrough]];
    case builder::Layout::reference:
      if (bytes.size() <= *report.payload_offset) break;
      try {
        file = builder::wrap_payload(std::span(bytes).subspan(size_t(*report.payload_offset)));
      } catch (const std::length_error& e) {
        why = std::string("its payload behind this viewer's stub: ") + e.what();
        return false;
      }
      return true;
    case builder::Layout::unknown:
      // This viewer's stub up to a damaged end marker.
      if (report.stub_differs_at &&
          *report.stub_differs_at >= layout::payload_file_offset - layout::end_marker_bytes &&
          bytes.size() >= layout::payload_file_offset) {
        file = bytes;
        return true;
      }
      break;
  }
  why = "not a picture executable: " + report.layout_reason;
  return false;
}

std::string dos_name(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

PlayOutcome play_outcome(const PlayResult& result, const std::string& name) {
  switch (result.end) {
    case PlayEnd::program_ended:
      return {result.exit_code, ""};
    case PlayEnd::window_closed:
      return {play_window_closed, ""};
    case PlayEnd::not_loaded:
      return {play_unreadable, "DOS does not load " + name + ": " + result.failure};
    case PlayEnd::failed:
      break;
  }
  return {play_emulation, name + ": " + result.failure};
}

}  // namespace player
