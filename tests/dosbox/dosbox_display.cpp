// What the screen holds under DOSBox, read back with VGADUMP.COM and compared byte for
// byte with what the host computes: first a screen of known contents (VGAFILL.COM) and
// the quiet answer that VGADUMP gives the program it runs, so that the dump tool itself
// is known to be right; then pictures shown by the real viewer stub, each compared with
// the host's decode of the same file, and one cut short with the emulated PC's screen: the
// picture's mode, every plane byte (zero beyond the plane byte count), and on a VGA the attribute
// palette, overscan and DAC table.
//
//   dosbox_display MACHINE     ega or vgaonly; exit 0 when every case passes
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "builder/file_report.h"
#include "builder/picture_file.h"
#include "builder/planar.h"
#include "emupc/machine.h"
#include "emupc/vga/core.h"
#include "testing/fixtures.h"
#include "tools/dosbox_run/dosbox_session.h"
#include "tools/dosbox_run/screen_dump.h"
#include "viewer_host/run_viewer.h"

namespace {

std::vector<uint8_t> read_tool(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  if (bytes.empty()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

// What a dump must show. Planes are whole 64K windows; the registers are read on a VGA.
struct ExpectedScreen {
  uint8_t mode = 0;
  std::array<std::vector<uint8_t>, 4> planes;
  std::array<uint8_t, 16> attribute_palette{};  // attribute controller 00h-0Fh
  uint8_t overscan = 0;                         // attribute controller 11h
  std::array<uint8_t, dosbox::dump_dac_bytes> dac{};
};

// One DOSBox run of VGADUMP: it runs `tail`'s program, then dumps the screen.
struct ScreenCase {
  std::string name;                      // DOS base name; the dump is NAME.DMP
  std::vector<dosbox::File> files;       // what the program needs beside VGADUMP.COM
  std::string command;                   // the program VGADUMP runs, with its tail
  int program_code = 0;                  // its expected return code
  std::optional<ExpectedScreen> screen;  // none: the screen is not compared
};

// VGAFILL's screen, as its own description gives it.
ExpectedScreen filled_screen(uint8_t mode) {
  ExpectedScreen e;
  e.mode = mode;
  for (unsigned k = 0; k < 4; ++k) {
    e.planes[k].resize(dosbox::dump_plane_bytes);
    for (unsigned i = 0; i < dosbox::dump_plane_bytes; ++i)
      e.planes[k][i] = uint8_t(uint8_t(i * (2 * k + 3)) ^ uint8_t(i >> 8) ^ uint8_t(0x55 * k));
  }
  for (unsigned i = 0; i < 16; ++i) e.attribute_palette[i] = uint8_t((7 * i + 3) & 0x3F);
  e.overscan = 0x2A;
  for (unsigned n = 0; n < e.dac.size(); ++n) e.dac[n] = uint8_t((5 * n + 7) & 0x3F);
  return e;
}

// The screen a picture executable should leave, from the host's reading of the file:
// the inspector places the streams, the host decoder decodes them.
ExpectedScreen picture_screen(const std::vector<uint8_t>& file) {
  const builder::Report report = builder::inspect(file);
  if (!report.well_formed() || !report.picture || report.picture->streams.size() != 4)
    throw std::runtime_error("fixture is not a well-formed four-plane picture");
  const builder::PictureInfo& p = *report.picture;
  ExpectedScreen e;
  e.mode = p.header.mode();
  for (size_t k = 0; k < 4; ++k) {
    const builder::StreamExtent& s = p.streams[k];
    const auto stream = std::span<const uint8_t>(file).subspan(size_t(s.file_offset), *s.size);
    const builder::PlaneDecode d = builder::decode_plane_stream(stream, p.header.plane_byte_count);
    e.planes[k] = d.plane;
    e.planes[k].resize(dosbox::dump_plane_bytes, 0x00);  // the mode set cleared the rest
  }
  for (size_t i = 0; i < 16; ++i) e.attribute_palette[i] = p.header.attribute_palette[i] & 0x3F;
  e.overscan = p.header.overscan;
  const auto dac =
      std::span<const uint8_t>(file).subspan(size_t(p.dac_table_offset), format::dac_table_bytes);
  std::copy(dac.begin(), dac.end(), e.dac.begin());
  return e;
}

// The screen that the emulated PC's viewer leaves, the quiet answer keeping the picture:
// the same run as VGADUMP's, on a freshly started PC.
ExpectedScreen emulated_screen(const std::vector<uint8_t>& file) {
  host::ViewerRunOptions o;
  o.machine.adapter = emupc::AdapterKind::vga;
  o.machine.resident.mode = emupc::ResidentMode::quiet;
  const host::ViewerRun run = host::run_viewer(file, o);
  if (run.exit_code != 0)
    throw std::runtime_error("the emulated PC's viewer did not show the picture: " +
                             run.guard_violation + run.wait_expired + run.stderr_bytes);
  emupc::VgaCore& vga = *run.machine->vga();
  ExpectedScreen e;
  e.mode = run.machine->memory().read8(0x449);
  for (unsigned k = 0; k < 4; ++k)
    for (uint32_t i = 0; i < dosbox::dump_plane_bytes; ++i)
      e.planes[k].push_back(vga.memory().peek(k, i));
  for (uint8_t i = 0; i < 16; ++i) e.attribute_palette[i] = vga.attribute().palette(i);
  e.overscan = vga.attribute().peek(emupc::VgaAttributeController::overscan_index);
  for (unsigned n = 0; n < 256; ++n) {
    const emupc::DacColour& c = vga.dac().colour(n);
    e.dac[3 * n] = c.r;
    e.dac[3 * n + 1] = c.g;
    e.dac[3 * n + 2] = c.b;
  }
  return e;
}

// Colours other than the shipped ones: attribute values with bits 6 and 7 set (loaded
// without them), an overscan value with bit 7 set (loaded as it is), and a DAC table in
// which all 256 colours differ from black and from their neighbours.
builder::PictureColours unusual_colours(uint8_t mode) {
  builder::PictureColours c = fixture::shipped_colours(mode);
  for (size_t i = 0; i < 16; ++i) c.attribute_palette[i] = uint8_t(0xC0 | (5 * i + 1));
  c.overscan = 0x9C;
  builder::DacTable dac{};
  for (size_t n = 0; n < dac.size(); ++n) dac[n] = uint8_t((37 * n + n / 64 + 5) & 0x3F);
  c.dac_table = dac;
  return c;
}

struct Picture {
  const char* name;  // DOS base name of the run; the picture is PIC + its mode
  uint8_t mode;
  bool noisy;  // pseudo-random pixels: the streams together pass 64K of the load image
  bool vga_only;
};

constexpr Picture pictures[] = {
    {"SHOW10", 0x10, false, false},
    {"SHOW12", 0x12, false, true},
    {"NOISE10", 0x10, true, false},
    {"NOISE12", 0x12, true, true},
};

std::vector<uint8_t> picture_file(const Picture& pic) {
  const builder::PlanarMode& mode = *builder::find_planar_mode(pic.mode);
  const builder::IndexedImage pixels = fixture::pixels_for_mode(mode, pic.noisy);
  builder::PayloadParts parts =
      pic.noisy ? builder::planar_payload(mode, pixels, unusual_colours(pic.mode))
                : fixture::shipped_style_parts(pic.mode, pixels);
  // Like two streams of a shipped picture: a byte behind the last item that decoding
  // never reads, so the next stream begins one byte after decoding stopped.
  if (!pic.noisy) fixture::add_trailing_bytes(parts, 1, 1);
  return builder::wrap_payload(builder::assemble_payload(parts));
}

struct Tools {
  std::vector<uint8_t> vgadump, vgafill, askquiet;
};

// A noise picture in mode 12h cut to 60 % of its length, inside the stream of plane 2:
// planes 0 and 1 whole, plane 2 as far as the file holds it, plane 3 from memory that
// the file did not fill. DOS loads what the file holds; compared with the emulated PC's
// screen (extract writes the same picture: tests/picexe_play_test.cpp).
std::vector<uint8_t> cut_picture_file() {
  std::vector<uint8_t> file = picture_file({"CUT12", 0x12, true, true});
  const builder::Report whole = builder::inspect(file);
  file.resize(file.size() * 6 / 10);
  const builder::StreamExtent& s2 = whole.picture->streams[2];
  if (file.size() <= s2.file_offset || file.size() >= s2.file_offset + *s2.size)
    throw std::runtime_error("the cut does not lie inside the stream of plane 2");
  return file;
}

std::vector<ScreenCase> cases_for(const std::string& machine, const Tools& tools) {
  const bool vga = machine == "vgaonly";
  std::vector<ScreenCase> cases;
  // First, while the memory behind the cut file's end is as DOSBox started it.
  if (vga) {
    const std::vector<uint8_t> cut = cut_picture_file();
    cases.push_back({"CUT12", {{"CUT12.EXE", cut}}, "CUT12.EXE", 0, emulated_screen(cut)});
  }
  const dosbox::File fill{"VGAFILL.COM", tools.vgafill};
  cases.push_back({"FILL10", {fill}, "VGAFILL.COM 10", 0, filled_screen(0x10)});
  if (vga) cases.push_back({"FILL12", {fill}, "VGAFILL.COM 12", 0, filled_screen(0x12)});
  // The first request gets the quiet answer, the palette handshake none: return code 0.
  cases.push_back({"QUIET", {{"ASKQUIET.COM", tools.askquiet}}, "ASKQUIET.COM", 0, std::nullopt});
  for (const Picture& pic : pictures) {
    if (pic.vga_only && !vga) continue;
    const std::string file_name =
        std::string(pic.noisy ? "NPIC" : "PIC") + (pic.mode == 0x10 ? "10" : "12") + ".EXE";
    const std::vector<uint8_t> file = picture_file(pic);
    cases.push_back({pic.name, {{file_name, file}}, file_name, 0, picture_screen(file)});
  }
  return cases;
}

std::string hex2(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", v);
  return text;
}

// Everything in which the dump differs from the expectation, one line each.
std::vector<std::string> compare(const ExpectedScreen& e, const dosbox::ScreenDump& d, bool vga) {
  std::vector<std::string> problems;
  if (d.mode != e.mode) problems.push_back("mode " + hex2(d.mode) + ", expected " + hex2(e.mode));
  for (size_t k = 0; k < 4; ++k) {
    const std::string diff = dosbox::describe_difference(e.planes[k], d.planes[k]);
    if (!diff.empty()) problems.push_back("plane " + std::to_string(k) + ": " + diff);
  }
  if (d.vga != vga) {
    problems.push_back(vga ? "no VGA registers in the dump of a VGA"
                           : "VGA registers in the dump of an EGA");
    return problems;
  }
  if (!vga) return problems;
  const std::string palette = dosbox::describe_difference(
      e.attribute_palette, std::span<const uint8_t>(d.attribute).first(16));
  if (!palette.empty()) problems.push_back("attribute palette: " + palette);
  if (d.attribute[0x11] != e.overscan)
    problems.push_back("overscan " + hex2(d.attribute[0x11]) + ", expected " + hex2(e.overscan));
  const std::string dac = dosbox::describe_difference(e.dac, d.dac);
  if (!dac.empty()) problems.push_back("DAC: " + dac);
  return problems;
}

int run(const dosbox::Session& session, const Tools& tools) {
  const std::string emulator = dosbox::emulator_label(session.emulator);
  const std::vector<ScreenCase> cases = cases_for(session.machine, tools);
  std::vector<dosbox::Program> programs;
  std::vector<dosbox::File> files;
  for (const ScreenCase& c : cases) {
    programs.push_back({c.name, tools.vgadump, c.name + ".DMP " + c.command, "COM"});
    for (const dosbox::File& f : c.files) {
      bool known = false;
      for (const dosbox::File& g : files) known = known || g.name == f.name;
      if (!known) files.push_back(f);
    }
  }
  const dosbox::BatchResult batch = dosbox::run_batch(session, programs, files);
  if (batch.outcomes.empty()) {
    std::printf("%s: %s\n", emulator.c_str(), batch.error.c_str());
    return 1;
  }
  std::printf("%s, machine %s: %zu runs in %.2f s\n", emulator.c_str(), session.machine.c_str(),
              cases.size(), batch.seconds);
  if (!batch.error.empty()) std::printf("%s: %s\n", emulator.c_str(), batch.error.c_str());

  const bool vga = session.machine == "vgaonly";
  int failed = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const ScreenCase& c = cases[i];
    const dosbox::Outcome& o = batch.outcomes[i];
    std::vector<std::string> problems;
    if (!o.exit_code)
      problems.push_back("VGADUMP did not finish");
    else if (*o.exit_code != 0)
      problems.push_back("VGADUMP ended with " + std::to_string(*o.exit_code) +
                         " (2: cannot write the dump, 3: cannot run the program)");
    if (!o.handle2.empty())
      problems.push_back("handle 2: \"" + dosbox::visible(o.handle2) + "\", expected nothing");
    const auto bytes = dosbox::read_result_file(batch, c.name + ".DMP");
    if (o.exit_code == 0 && !bytes) problems.push_back("no dump file");
    if (bytes) {
      try {
        const dosbox::ScreenDump d = dosbox::parse_screen_dump(*bytes);
        if (!d.program_code)
          problems.push_back("the dump says that no program ran");
        else if (*d.program_code != c.program_code)
          problems.push_back("return code " + std::to_string(*d.program_code) + ", expected " +
                             std::to_string(c.program_code));
        if (c.screen) {
          const auto more = compare(*c.screen, d, vga);
          problems.insert(problems.end(), more.begin(), more.end());
        }
      } catch (const std::exception& e) {
        problems.push_back(e.what());
      }
    }
    if (problems.empty()) {
      std::printf("ok     %s\n", c.name.c_str());
      continue;
    }
    ++failed;
    std::printf("FAILED %s (VGADUMP %s.DMP %s)\n", c.name.c_str(), c.name.c_str(),
                c.command.c_str());
    for (const std::string& p : problems) std::printf("  %s\n", p.c_str());
  }
  if (failed == 0 && batch.error.empty())
    dosbox::remove_dir(batch);
  else
    std::printf("files left in %s\n", batch.dir.c_str());
  std::printf("%s: %zu passed, %d failed\n", session.machine.c_str(), cases.size() - size_t(failed),
              failed);
  return failed == 0 && batch.error.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Compares the screen under DOSBox with the host's decode of the same pictures"};
  dosbox::Session session;
  session.dosrun_com = DOSRUN_COM_PATH;
  app.add_option("machine", session.machine, "DOSBox machine type")
      ->required()
      ->check(CLI::IsMember({"ega", "vgaonly"}));
  app.add_option("--limit", session.time_limit_seconds, "seconds before DOSBox is stopped")
      ->check(CLI::PositiveNumber);
  app.add_option("--dosbox", session.dosbox, "the DOSBox program");
  app.add_option("--emulator", session.emulator, "dosbox (the default) or dosbox-x")
      ->transform(CLI::CheckedTransformer(dosbox::emulator_names()));
  CLI11_PARSE(app, argc, argv);

  try {
    const Tools tools{read_tool(VGADUMP_COM_PATH), read_tool(VGAFILL_COM_PATH),
                      read_tool(ASKQUIET_COM_PATH)};
    return run(session, tools);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dosbox_display: %s\n", e.what());
    return 2;
  }
}
