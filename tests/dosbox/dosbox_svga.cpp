// The shared table of line-coded pictures (tests/support/svga_cases.h) on the real stub
// under DOSBox, one DOSBox start per machine. Each case runs under SVGADUMP.COM, which
// gives the viewer the quiet answer and then reads the screen back: a shown picture's
// screen memory through the chipset's banks (256 colours) or as four planes (16
// colours; on the ET4000, whose modes map only the 64K at A000h, each plane's second 64K
// through its banks), compared byte for byte with the host's decode of the same lines, and the
// mode, attribute palette, DAC and the bank the viewer selected last, and pixel for
// pixel, colour number and shown colour, with the host's extract; for a refused
// picture the text screen, mode, cursor and palette from before the run and after it.
// First screens of known contents made by SVGAFILL.COM prove the dump tool's reading
// through the banks of the machine's chipset and through the planes.
//
//   dosbox_svga MACHINE     one of the table's machines; exit 0 when every case passes
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/mode_registers.h"
#include "builder/screen_view.h"
#include "testing/fixtures.h"
#include "tests/support/svga_cases.h"
#include "tools/dosbox_run/dosbox_session.h"
#include "tools/dosbox_run/screen_dump.h"

namespace {

using line_test::Bytes;
using svga::Outcome;
using svga::SvgaCase;

std::vector<uint8_t> read_tool(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  if (bytes.empty()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

std::string hex2(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", v);
  return text;
}

using dosbox::SvgaDump;
constexpr size_t window_bytes = dosbox::svga_window_bytes;

// --- What each case's run must show --------------------------------------------------

// How SVGADUMP reads the screen that the case leaves.
std::string how_for(const SvgaCase& c) {
  const svga::LinePicture& p = c.picture;
  if (c.outcome == Outcome::unsupported) return "T1";
  // Planes past 64K: through the ET4000's banks, whose modes map only the 64K at A000h.
  if (!p.colours_256) {
    if (uint32_t(p.width / 8u) * p.height <= window_bytes) return "V1";
    return c.present_id == svga::chipset::et4000 ? "Q2" : "V2";
  }
  if (c.present_id == svga::chipset::none) return "W1";
  const char letter = c.present_id == svga::chipset::et4000 ? 'E' : 'P';
  char how[8];
  std::snprintf(how, sizeof how, "%c%X", letter, svga::banks_of(p));
  return how;
}

// The bank that the line placement selects last: the bank of the last line's start,
// or the next one when that line reaches the end of its bank.
unsigned last_bank_selected(const svga::LinePicture& p) {
  const uint32_t start = uint32_t(p.height - 1u) * p.width;
  const uint32_t offset = start & 0xFFFF;
  return offset + p.width >= 0x10000 ? (start >> 16) + 1 : start >> 16;
}

// The bank register as the present chipset's bank routine leaves it for bank b.
uint8_t bank_register_for(uint8_t id, unsigned b) {
  if (id == svga::chipset::et4000) return uint8_t((b & 0x0F) << 4 | (b & 0x0F));
  return uint8_t(b << 4);  // Paradise: 4K units
}

void compare_memory(const std::string& what, std::span<const uint8_t> expected,
                    std::span<const uint8_t> got, std::vector<std::string>& problems) {
  const std::string diff = dosbox::describe_difference(expected, got);
  if (!diff.empty()) problems.push_back(what + ": " + diff);
}

// The dump's colour number of pixel (x, y): 256 colours, the byte at y * width + x of
// the banks; 16 colours, bit 7 - x mod 8 of byte y * width / 8 + x / 8 of plane k as
// bit k.
uint8_t dumped_pixel(const svga::LinePicture& p, const SvgaDump& d, unsigned x, unsigned y) {
  if (p.colours_256) return d.after.memory[size_t(y) * p.width + x];
  const size_t plane_bytes = d.after.memory.size() / 4;
  const size_t at = size_t(y) * (p.width / 8u) + x / 8;
  uint8_t n = 0;
  for (unsigned k = 0; k < 4; ++k)
    n = uint8_t(n | ((d.after.memory[k * plane_bytes + at] >> (7 - x % 8)) & 1) << k);
  return n;
}

// Pixel for pixel against the host's extract of the same file: the colour numbers, and
// the colours that the dumped DAC (and for 16 colours the attribute palette) gives them.
// Only the first `lines` lines are compared.
std::vector<std::string> compare_with_extract(const svga::LinePicture& p, const SvgaDump& d,
                                              std::span<const uint8_t> file, unsigned lines) {
  const builder::ExtractedPicture e = builder::extract_picture(file, builder::inspect(file));
  if (e.pixels.width != p.width || e.pixels.height != p.height)
    return {"extract gives " + std::to_string(e.pixels.width) + "x" +
            std::to_string(e.pixels.height)};
  builder::DacTable dac{};
  std::copy(d.after.registers.dac.begin(), d.after.registers.dac.end(), dac.begin());
  size_t numbers = 0, colours = 0;
  std::string first;
  for (unsigned y = 0; y < lines; ++y)
    for (unsigned x = 0; x < p.width; ++x) {
      const uint8_t n = dumped_pixel(p, d, x, y);
      const builder::Rgb8 rgb = builder::dac_colour(
          dac, p.colours_256 ? n : d.after.registers.attribute[n & 0x0F] & 0x3F);
      const uint8_t* want = e.shown.at(int(x), int(y));
      const bool number_ok = n == e.pixels.at(int(x), int(y));
      const bool colour_ok = rgb.r == want[0] && rgb.g == want[1] && rgb.b == want[2];
      numbers += !number_ok;
      colours += !colour_ok;
      if ((!number_ok || !colour_ok) && first.empty())
        first = " (the first at " + std::to_string(x) + "," + std::to_string(y) + ": colour " +
                std::to_string(n) + ", extract " + std::to_string(e.pixels.at(int(x), int(y))) +
                ")";
    }
  if (numbers == 0 && colours == 0) return {};
  return {"against extract: " + std::to_string(numbers) + " colour numbers and " +
          std::to_string(colours) + " shown colours differ" + first};
}

std::vector<std::string> check_shown(const SvgaCase& c, const SvgaDump& d,
                                     std::span<const uint8_t> file) {
  const svga::LinePicture& p = c.picture;
  std::vector<std::string> problems;
  if (d.mode_after != c.shown_mode)
    problems.push_back("mode " + hex2(d.mode_after) + ", expected " + hex2(c.shown_mode));
  if (p.colours_256) {
    const Bytes want = svga::expected_linear(p, d.after.memory.size());
    for (size_t bank = 0; bank * window_bytes < want.size(); ++bank)
      compare_memory("bank " + std::to_string(bank),
                     std::span(want).subspan(bank * window_bytes, window_bytes),
                     std::span(d.after.memory).subspan(bank * window_bytes, window_bytes),
                     problems);
    if (c.present_id != svga::chipset::none) {
      const uint8_t bank = bank_register_for(c.present_id, last_bank_selected(p));
      if (d.bank_register != bank)
        problems.push_back("bank register " + hex2(d.bank_register) + " after the run, expected " +
                           hex2(bank) + " (bank " + std::to_string(last_bank_selected(p)) + ")");
    }
  } else {
    const size_t plane_bytes = d.after.memory.size() / 4;
    for (unsigned k = 0; k < 4; ++k)
      compare_memory("plane " + std::to_string(k), svga::expected_plane(p, k, plane_bytes),
                     std::span(d.after.memory).subspan(k * plane_bytes, plane_bytes), problems);
  }
  std::array<uint8_t, 16> palette{};
  for (unsigned i = 0; i < 16; ++i) palette[i] = svga::attribute_value(i);
  compare_memory("attribute palette", palette, std::span(d.after.registers.attribute).first(16),
                 problems);
  const builder::DacTable dac = builder::ega_colours_dac_table();
  compare_memory("DAC", dac, d.after.registers.dac, problems);
  const auto more = compare_with_extract(p, d, file, p.height);
  problems.insert(problems.end(), more.begin(), more.end());
  return problems;
}

std::vector<std::string> check_untouched(const SvgaDump& d) {
  std::vector<std::string> problems;
  if (!d.before) return {"no snapshot from before the run"};
  if (d.mode_after != d.mode_before || d.cursor_after != d.cursor_before)
    problems.push_back("screen not left alone: mode " + hex2(d.mode_before) + " -> " +
                       hex2(d.mode_after) + ", cursor " + std::to_string(d.cursor_before) + " -> " +
                       std::to_string(d.cursor_after));
  compare_memory("text screen", d.before->memory, d.after.memory, problems);
  compare_memory("attribute registers", d.before->registers.attribute, d.after.registers.attribute,
                 problems);
  compare_memory("DAC", d.before->registers.dac, d.after.registers.dac, problems);
  return problems;
}

struct Tools {
  std::vector<uint8_t> svgadump, svgafill;
};

// --- The run ------------------------------------------------------------------------

// Where DOSBox-X's BIOS does not do what the chip's does: the case must end there as the
// viewer ends a picture whose mode the BIOS does not set. Its ET4000 (1 MB: 15 banks
// written and read back whole) answers the mode sets of 1024x768 with "Trying to set
// illegal mode" and leaves the text mode as it was.
struct EmulatorDifference {
  const char* machine;
  const char* case_name;
  Outcome outcome;
  const char* why;
};

constexpr EmulatorDifference dosbox_x_differences[] = {
    {"svga_et4000", "E1024", Outcome::unsupported, "its ET4000 BIOS refuses mode 38h"},
    {"svga_et4000", "E1024P", Outcome::unsupported, "its ET4000 BIOS refuses mode 37h"},
};

const EmulatorDifference* difference_for(const dosbox::Session& session, const SvgaCase& c) {
  if (session.emulator != dosbox::Emulator::dosbox_x) return nullptr;
  for (const EmulatorDifference& d : dosbox_x_differences)
    if (session.machine == d.machine && std::string(c.name) == d.case_name) return &d;
  return nullptr;
}

struct FillCase {
  std::string name;  // DOS base name; the dump is NAME.DMP
  std::string how;   // SVGADUMP's reading
  std::string tail;  // SVGAFILL's tail
  size_t bytes;      // bytes of known contents from address 0
};

// SVGAFILL's screen memory, as its own description gives it.
Bytes filled_memory(size_t bytes) {
  Bytes m(bytes);
  for (size_t a = 0; a < bytes; ++a)
    m[a] = uint8_t(uint8_t(a) ^ uint8_t(a >> 8) ^ uint8_t(a >> 16));
  return m;
}

// On each chipset's machine: banks of a 256-colour mode, and the planes of a 16-colour
// one, as SVGADUMP reads them for the pictures.
std::vector<FillCase> fill_cases_for(const std::string& machine) {
  if (machine == "svga_et4000")
    return {{"FILLE", "E8", "E 2E 8", 8 * window_bytes},
            {"FILLV", "V1", "V 29 4", 4 * window_bytes}};
  if (machine == "svga_paradise") return {{"FILLP", "P8", "P 5F 8", 8 * window_bytes}};
  return {};
}

int run(const dosbox::Session& session, const Tools& tools) {
  const std::string emulator = dosbox::emulator_label(session.emulator);
  std::vector<SvgaCase> on_machine;  // as the emulator must show them
  for (const SvgaCase& c : svga::svga_cases()) {
    if (c.machine != session.machine) continue;
    on_machine.push_back(c);
    if (const EmulatorDifference* d = difference_for(session, c))
      on_machine.back().outcome = d->outcome;
  }
  std::vector<const SvgaCase*> cases;
  for (const SvgaCase& c : on_machine) cases.push_back(&c);
  if (cases.empty()) {
    std::fprintf(stderr, "no cases for machine type '%s'\n", session.machine.c_str());
    return 2;
  }
  std::vector<dosbox::Program> programs;
  std::vector<dosbox::File> files;
  std::vector<Bytes> pictures;  // the cases' files, in their order
  pictures.reserve(cases.size());
  const std::vector<FillCase> fills = fill_cases_for(session.machine);
  if (!fills.empty()) files.push_back({"SVGAFILL.COM", tools.svgafill});
  for (const FillCase& f : fills)
    programs.push_back(
        {f.name, tools.svgadump, f.name + ".DMP " + f.how + " SVGAFILL.COM " + f.tail, "COM"});
  for (const SvgaCase* c : cases) {
    const std::string name = c->name;
    if (name.size() > 7) throw std::invalid_argument("case name too long: " + name);
    files.push_back({name + ".EXE", pictures.emplace_back(svga::picture_file(c->picture))});
    programs.push_back(
        {name + "D", tools.svgadump, name + ".DMP " + how_for(*c) + " " + name + ".EXE", "COM"});
  }

  std::printf("%s, machine %s: %zu cases\n", emulator.c_str(), session.machine.c_str(),
              cases.size());
  const dosbox::BatchResult batch = dosbox::run_batch(session, programs, files);
  if (batch.outcomes.empty()) {
    std::printf("%s: %s\n", emulator.c_str(), batch.error.c_str());
    return 1;
  }
  std::printf("%s ran for %.2f s\n", emulator.c_str(), batch.seconds);
  if (!batch.error.empty()) std::printf("%s: %s\n", emulator.c_str(), batch.error.c_str());

  int failed = 0;
  auto report = [&](const std::string& name, const std::string& what,
                    const std::vector<std::string>& problems) {
    if (problems.empty()) {
      std::printf("ok     %s: %s\n", name.c_str(), what.c_str());
      return;
    }
    ++failed;
    std::printf("FAILED %s: %s\n", name.c_str(), what.c_str());
    for (const std::string& m : problems) std::printf("  %s\n", m.c_str());
  };
  // The dump tool's own outcome and file, read for one run.
  auto dump_of = [&](size_t run, const std::string& name, std::vector<std::string>& problems,
                     std::optional<int> program_code, const std::string& handle2) {
    std::optional<SvgaDump> dump;
    const dosbox::Outcome& o = batch.outcomes[run];
    if (!o.exit_code)
      problems.push_back("SVGADUMP did not finish");
    else if (*o.exit_code != 0)
      problems.push_back("SVGADUMP ended with " + std::to_string(*o.exit_code) +
                         " (1: usage, 2: cannot write the dump, 3: cannot run the program)");
    if (o.handle2 != handle2)
      problems.push_back("handle 2: \"" + dosbox::visible(o.handle2) + "\", expected \"" +
                         dosbox::visible(handle2) + "\"");
    const auto bytes = dosbox::read_result_file(batch, name + ".DMP");
    if (!bytes) {
      if (o.exit_code == 0) problems.push_back("no dump file");
      return dump;
    }
    try {
      dump = dosbox::parse_svga_dump(*bytes);
      if (dump->program_code != program_code)
        problems.push_back("return code " +
                           (dump->program_code ? std::to_string(*dump->program_code) : "none") +
                           ", expected " + std::to_string(program_code.value_or(-1)));
    } catch (const std::exception& e) {
      problems.push_back(e.what());
      dump.reset();
    }
    return dump;
  };

  size_t run_index = 0;
  for (const FillCase& f : fills) {
    std::vector<std::string> problems;
    const auto dump = dump_of(run_index++, f.name, problems, 0, "");
    if (dump) compare_memory("screen memory", filled_memory(f.bytes), dump->after.memory, problems);
    report(f.name, "known contents (SVGAFILL " + f.tail + "), read as " + f.how, problems);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const SvgaCase* c = cases[i];
    std::vector<std::string> problems;
    const bool shown = c->outcome == Outcome::shown;
    const auto dump = dump_of(run_index++, c->name, problems, shown ? 0 : 255,
                              shown ? "" : "Unsupported video mode.\r\n");
    if (dump) {
      const auto more = shown ? check_shown(*c, *dump, pictures[i]) : check_untouched(*dump);
      problems.insert(problems.end(), more.begin(), more.end());
    }
    std::string what = svga::describe(c->picture);
    what += shown ? ", shown in mode " + hex2(c->shown_mode) : ", refused";
    if (dump) what += " (memory map " + hex2(dump->memory_map) + ")";
    const EmulatorDifference* difference = difference_for(session, *c);
    report(c->name, what, problems);
    if (difference)
      std::printf("       %s differs from the chip: %s\n", emulator.c_str(), difference->why);
    if (c->dosbox_differs)
      std::printf("       DOSBox differs from the chip: %s\n", c->dosbox_differs);
  }

  if (failed == 0 && batch.error.empty())
    dosbox::remove_dir(batch);
  else
    std::printf("files left in %s\n", batch.dir.c_str());
  const size_t total = cases.size() + fills.size();
  std::printf("%s: %zu passed, %d failed, %.2f s\n", session.machine.c_str(),
              total - size_t(failed), failed, batch.seconds);
  return failed == 0 && batch.error.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Shows line-coded pictures with the real viewer stub under DOSBox"};
  dosbox::Session session;
  session.dosrun_com = DOSRUN_COM_PATH;
  session.cycles = "max";  // a 1024x768 picture takes minutes at DOSBox's default cycles
  std::set<std::string> machines;
  for (const SvgaCase& c : svga::svga_cases()) machines.insert(c.machine);
  app.add_option("machine", session.machine, "DOSBox machine type")
      ->required()
      ->check(CLI::IsMember(machines));
  app.add_option("--limit", session.time_limit_seconds, "seconds before DOSBox is stopped")
      ->check(CLI::PositiveNumber);
  app.add_option("--cycles", session.cycles, "DOSBox cycles= value");
  app.add_option("--dosbox", session.dosbox, "the DOSBox program");
  app.add_option("--emulator", session.emulator, "dosbox (the default) or dosbox-x")
      ->transform(CLI::CheckedTransformer(dosbox::emulator_names()));
  CLI11_PARSE(app, argc, argv);

  try {
    const Tools tools{read_tool(SVGADUMP_COM_PATH), read_tool(SVGAFILL_COM_PATH)};
    return run(session, tools);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dosbox_svga: %s\n", e.what());
    return 2;
  }
}
