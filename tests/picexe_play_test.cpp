// picexe play, run as a program: the snapshot against extract's picture, the shared
// operator table through the tool, what a headless run presses for nobody, bad input,
// and the window under SDL's display-less video drivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/image.h"
#include "builder/mode_registers.h"
#include "builder/picture_file.h"
#include "builder/planar.h"
#include "payload/layout.h"
#include "testing/fixtures.h"
#include "tests/support/damaged_cases.h"
#include "tests/support/operator_cases.h"
#include "tests/support/picexe_tool.h"
#include "tools/player/key_names.h"

namespace {

namespace fs = std::filesystem;
using picexe_test::ToolRun;

// --- The snapshot is the picture extract makes -------------------------------------

struct SnapshotCase {
  const char* name;
  uint8_t mode;
  const char* machine;
  // A DAC table and register block: the shipped ones for 10h and 12h, the shipped DAC
  // table and an empty block for the other 16-colour modes.
  bool extras;
  // Why the monitor shows other colours than extract writes; nullptr when they agree.
  const char* known_difference = nullptr;
};

void PrintTo(const SnapshotCase& c, std::ostream* os) { *os << c.name; }

const SnapshotCase snapshot_cases[] = {
    // Without a DAC table a VGA shows a 200-line picture in the operator's DAC colours,
    // which extract does not know; an EGA shows it in the 200-line signal's.
    {"Mode0D", 0x0D, "vga", true},
    {"Mode0E", 0x0E, "vga", true},
    {"Mode10", 0x10, "vga", true},
    {"Mode10NoDac", 0x10, "vga", false},
    {"Mode11", 0x11, "vga", true,
     "mode 11h: a VGA shows a set pixel in the colour of every plane the display reads "
     "(attribute palette entry of the colour plane enable value), extract in entry 1"},
    {"Mode12", 0x12, "vga", true},
    {"Mode12NoDac", 0x12, "vga", false},
    {"Mode13", 0x13, "vga", true},
    {"Mode0FOnMonochromeEga", 0x0F, "ega-mono", false},
    {"Mode10OnEga", 0x10, "ega", true},
    {"Mode0DOnEga", 0x0D, "ega", false},
    {"Mode0EOnEga", 0x0E, "ega", false},
};

std::vector<uint8_t> snapshot_fixture(const SnapshotCase& c) {
  const builder::PlanarMode& mode = *builder::find_planar_mode(c.mode);
  builder::PictureColours colours;
  for (uint8_t i = 0; i < 16; ++i) colours.attribute_palette[i] = uint8_t(i * 4 + 3) & 0x3F;
  colours.overscan = 0x05;
  if (c.extras && (c.mode == 0x10 || c.mode == 0x12)) {
    colours = fixture::shipped_colours(c.mode);
  } else if (c.extras) {
    colours.dac_table = builder::ega_colours_dac_table();
    colours.registers = builder::RegisterBlock{};
  }
  if (c.mode == 0x13) {
    builder::DacTable dac{};
    for (size_t i = 0; i < dac.size(); ++i) dac[i] = uint8_t((i * 11) & 0x3F);
    colours.dac_table = dac;
    builder::RegisterBlock block;
    block.graphics_mode = 0x40;
    block.memory_mode = 0x0E;
    colours.registers = block;
  }
  const builder::IndexedImage pixels = fixture::pixels_for_mode(mode, false, c.mode);
  return builder::wrap_payload(
      builder::assemble_payload(builder::planar_payload(mode, pixels, colours)));
}

std::string rgb_text(const uint8_t* p) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X%02X%02Xh", p[0], p[1], p[2]);
  return text;
}

// Where two images differ: their sizes, or the first differing pixel and how many do.
std::string image_difference(const builder::RgbImage& got, const builder::RgbImage& want) {
  if (got.width != want.width || got.height != want.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", expected " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  size_t wrong = 0;
  std::string first;
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      if (!std::equal(got.at(x, y), got.at(x, y) + 3, want.at(x, y)) && wrong++ == 0)
        first = "first at (" + std::to_string(x) + ", " + std::to_string(y) +
                "): " + rgb_text(got.at(x, y)) + ", expected " + rgb_text(want.at(x, y));
  return wrong ? std::to_string(wrong) + " pixels differ, " + first : "";
}

class PlaySnapshot : public picexe_test::PicexeTool,
                     public testing::WithParamInterface<SnapshotCase> {
 protected:
  // Plays the fixture with a one-second limit and compares the snapshot with extract's.
  void check(const std::vector<std::string>& extra, const std::string& environment) {
    const SnapshotCase& c = GetParam();
    if (c.known_difference) GTEST_SKIP() << c.known_difference;
    const std::vector<uint8_t> file = snapshot_fixture(c);
    const fs::path exe = write("PIC.EXE", file), png = dir_ / "shot.png";
    std::vector<std::string> args = {"play",    exe.string(), "--machine",
                                     c.machine, "--snapshot", png.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"--", "/T1"});
    const ToolRun r = run(args, environment);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Only the status line, on standard error; standard output is the program's.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(picexe_test::lines_of(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("picexe play: wrote " + png.string() + ": ", 0), 0u) << r.err;
    ASSERT_TRUE(fs::exists(png)) << r.out << r.err;
    EXPECT_FALSE(fs::exists(png.string() + ".part"));
    const builder::ExtractedPicture want = builder::extract_picture(file, builder::inspect(file));
    const std::string s = picexe_test::slurp(png);
    const builder::RgbImage got = builder::read_png(std::vector<uint8_t>(s.begin(), s.end()));
    EXPECT_EQ(image_difference(got, want.shown), "");
  }
};

TEST_P(PlaySnapshot, HeadlessEqualsExtract) { check({"--headless"}, ""); }

// The same through the window, on a video driver that needs no display.
TEST_P(PlaySnapshot, WindowedEqualsExtract) { check({}, "SDL_VIDEODRIVER=dummy"); }

INSTANTIATE_TEST_SUITE_P(PlanarFixtures, PlaySnapshot, testing::ValuesIn(snapshot_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- The shared operator table, through the tool -------------------------------------

// The name --keys takes for a key word of the table.
std::string key_name(uint16_t word) {
  namespace k = cases::key;
  switch (word) {
    case k::escape:
      return "Esc";
    case k::enter:
      return "Enter";
    case k::ctrl_c:
      return "Ctrl-C";
    case k::ctrl_break:
      return "Ctrl-Break";
    case k::home:
      return "Home";
    case k::up:
      return "Up";
    case k::insert:
      return "Ins";
    default:
      break;
  }
  for (unsigned n = 1; n <= 12; ++n) {
    if (word != k::f(n)) continue;
    std::string name = "F";
    name += std::to_string(n);
    return name;
  }
  return std::string(1, char(word & 0xFF));
}

const char* player_machine(const std::string& dosbox_machine) {
  if (dosbox_machine == "vgaonly") return "vga";
  return dosbox_machine == "ega" ? "ega" : "cga";
}

// The rows the tool can express: no resident capture program (play loads none) and no
// key typed before the program starts (play types keys once the picture is complete,
// one a tick). Those rows stay with the emulated tests of the table.
struct ToolRow {
  cases::OperatorCase c;
};

void PrintTo(const ToolRow& r, std::ostream* os) { *os << r.c.name; }

std::vector<ToolRow> tool_rows() {
  std::vector<ToolRow> rows;
  for (const cases::OperatorCase& c : cases::operator_cases()) {
    if (c.resident != cases::Resident::absent) continue;
    if (std::any_of(c.keys.begin(), c.keys.end(), [](const auto& k) { return k.tick == 0; }))
      continue;
    rows.push_back({c});
  }
  return rows;
}

class PlayOperatorRow : public picexe_test::PicexeTool,
                        public testing::WithParamInterface<ToolRow> {};

TEST_P(PlayOperatorRow, ExitCodeAndHandle2AsTheTableSays) {
  const cases::OperatorCase& c = GetParam().c;
  const fs::path exe = write("PIC.EXE", cases::operator_picture_file(c.picture));
  std::string keys;
  for (const cases::OperatorKey& k : c.keys) {
    if (!keys.empty()) keys += ' ';
    keys += key_name(k.word);
  }
  std::vector<std::string> args = {"play", "--headless", exe.string(), "--machine",
                                   player_machine(c.machine)};
  if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
  args.insert(args.end(), {"--", c.tail});
  const ToolRun r = run(args);
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(r.err, c.handle2);
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(OperatorTable, PlayOperatorRow, testing::ValuesIn(tool_rows()),
                         [](const auto& p) { return std::string(p.param.c.name); });

// --- A headless wait that nobody would end ------------------------------------------

struct LoneWaitCase {
  const char* name;
  const char* tail;
  const char* keys;
  int exit_code;
  const char* err;
};

void PrintTo(const LoneWaitCase& c, std::ostream* os) { *os << c.name; }

#define PRESSED_ESC "picexe: the program waits for a key and none is left to type: pressed Esc\n"
#define PRESSED_BREAK "picexe: Esc is not one of the keys it waits for: pressed Ctrl-Break\n"

const LoneWaitCase lone_wait_cases[] = {
    // No time limit, no key: Escape ends the wait.
    {"NoKeys", "", "", 0, PRESSED_ESC},
    // A key list that Escape is not in: Ctrl-Break ends it.
    {"KeyListNoKeys", "/KYN", "", 255, PRESSED_ESC PRESSED_BREAK},
    {"KeyListWrongKeys", "/KYN", "x Esc", 255, PRESSED_ESC PRESSED_BREAK},
    // Keys that end the wait: nothing is pressed for nobody.
    {"KeyListRightKey", "/KYN", "x N", 2, ""},
    {"AnyKey", "", "q", 0, ""},
    // A time limit ends the wait by itself.
    {"TimeLimit", "/T2", "", 0, ""},
};

#undef PRESSED_BREAK
#undef PRESSED_ESC

class PlayLoneWait : public picexe_test::PicexeTool,
                     public testing::WithParamInterface<LoneWaitCase> {};

TEST_P(PlayLoneWait, EndsAndSaysWhatItPressed) {
  const LoneWaitCase& c = GetParam();
  const fs::path exe =
      write("PIC.EXE", cases::operator_picture_file(cases::OperatorPicture::small_12));
  std::vector<std::string> args = {"play", "--headless", exe.string()};
  if (*c.keys) args.insert(args.end(), {"--keys", c.keys});
  args.insert(args.end(), {"--", c.tail});
  const ToolRun r = run(args);
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Waits, PlayLoneWait, testing::ValuesIn(lone_wait_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Refusals and bad input ----------------------------------------------------------

class PlayTool : public picexe_test::PicexeTool {};

// A file whose stub differs from this one and ends with its end marker at another place
// plays its payload behind this viewer's stub, as a file of the reference layout does (a
// stub 64 bytes longer); a stub of this one's size with a byte changed is run as it is,
// and its own start-up check refuses it, as on DOS.
TEST_F(PlayTool, AnotherStubPlaysItsPayloadADamagedOneIsRefused) {
  const std::vector<uint8_t> good = snapshot_fixture(snapshot_cases[1]);
  const builder::ExtractedPicture want = builder::extract_picture(good, builder::inspect(good));
  const size_t code = layout::exe_header_bytes + layout::banner_bytes;
  auto changed = good;
  changed[code + 40] ^= 0x10;
  auto longer = good;
  longer.insert(longer.begin() + long(layout::payload_file_offset - layout::end_marker_bytes), 64,
                0x90);
  const auto pages = uint16_t(longer.size() / 512 + 1);
  for (size_t at : {size_t(4), size_t(code + layout::state_offset)}) {
    longer[at] = uint8_t(pages & 0xFF);
    longer[at + 1] = uint8_t(pages >> 8);
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool shown;
  };
  for (const Case& c : {Case{"changed", changed, false}, Case{"longer", longer, true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(builder::inspect(c.file).layout, builder::Layout::other_stub);
    const fs::path exe = write("PIC.EXE", c.file), png = dir_ / "shot.png";
    fs::remove(png);
    const ToolRun r =
        run({"play", exe.string(), "--headless", "--snapshot", png.string(), "--", "/T1"});
    if (!c.shown) {
      EXPECT_EQ(r.exit_code, 255) << r.err;
      EXPECT_NE(r.err.find("\r\nProgram file damaged.\r\n"), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(png));
      continue;
    }
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string shot = picexe_test::slurp(png);
    EXPECT_EQ(image_difference(builder::read_png(std::vector<uint8_t>(shot.begin(), shot.end())),
                               want.shown),
              "");
  }
}

// A refusal never changes the screen: no snapshot, and a line that says so after the
// program's own message.
TEST_F(PlayTool, RefusalWritesNoSnapshot) {
  const fs::path exe =
      write("PIC.EXE", cases::operator_picture_file(cases::OperatorPicture::small_12));
  for (const char* machine : {"vga", "cga", "mda", "hercules"}) {
    const fs::path png = dir_ / "shot.png";
    const std::string tail = std::string(machine) == "vga" ? "/F" : "/T1";
    const ToolRun r = run({"play", "--headless", exe.string(), "--machine", machine, "--snapshot",
                           png.string(), "--", tail});
    EXPECT_EQ(r.exit_code, 255) << machine;
    const std::string refusal =
        tail == "/F" ? "\r\n/F and /N switches not supported for graphics images.\r\n"
                     : "\r\nEGA required.\r\n";
    EXPECT_EQ(r.err, refusal + "picexe play: no snapshot written: the picture was never shown\n")
        << machine;
    EXPECT_FALSE(fs::exists(png)) << machine;
  }
}

// --- Files cut short: played and extracted as DOS runs them ------------------------

// A 12h picture of noise (four plane streams of about the same size) with its DAC table
// and register block, or a line-coded one, and ways of cutting it. DOS loads what the
// file holds and leaves the rest of the load image as memory was (zero on a freshly
// started PC): the viewer shows what the bytes decode to, and extract writes the same
// picture with a warning. A cut inside the stub is the start-up code's to refuse; a cut
// before its code leaves nothing of this viewer to run.
struct CutCase {
  const char* name;
  const std::vector<uint8_t>& (*picture)();
  std::function<void(std::vector<uint8_t>&)> damage;
  int play_code;
  const char* play_says;  // on standard error; "" for a picture shown
  const char* stops_in;   // where extract's warning says decoding stops; "" for no picture
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

const std::vector<uint8_t>& planar_12h() {
  static const std::vector<uint8_t> file = builder::wrap_payload(builder::assemble_payload(
      fixture::shipped_style_parts(0x12, fixture::noise_pixels(640, 480, 16, 18))));
  return file;
}

// 320x200 in 256 colours without a chipset: line streams, drawn through the BIOS.
const std::vector<uint8_t>& line_coded_320() {
  return damaged::valid_picture(damaged::Picture::line_coded_320).file;
}

void cut_to(std::vector<uint8_t>& f, size_t length) { f.resize(length); }

const CutCase cut_cases[] = {
    {"At60Percent", planar_12h, [](auto& f) { cut_to(f, f.size() * 6 / 10); }, 0, "",
     "decoding stops in the stream of plane 2 after"},
    {"NineBytesShort", planar_12h, [](auto& f) { cut_to(f, f.size() - 9); }, 0, "",
     "decoding stops in the stream of plane 3 after"},
    {"AtTheStartOfTheLastStream", planar_12h,
     [](auto& f) { cut_to(f, size_t(builder::inspect(f).picture->streams[3].file_offset)); }, 0, "",
     "decoding stops before the stream of plane 3, which begins at file offset"},
    // Not cut: size slots that place the last three streams past the end of the file,
    // which the viewer reads as memory that the file did not fill.
    {"SlotsPastTheEnd", planar_12h,
     [](auto& f) {
       for (unsigned k = 0; k < 4; ++k) {
         const size_t at = layout::payload_file_offset + format::header::stream_size_slot(k);
         f[at] = 0xFF;
         f[at + 1] = 0xFF;
       }
     },
     0, "", "decoding stops before the stream of plane"},
    {"InTheStub", planar_12h, [](auto& f) { cut_to(f, 3000); }, 255,
     "\r\nProgram file damaged.\r\n", ""},
    {"BeforeTheStubsCode", planar_12h, [](auto& f) { cut_to(f, 100); }, 251,
     "before the viewer stub's code at file offset 176", ""},
    {"LineCodedInItsLines", line_coded_320,
     [](auto& f) {
       const size_t lines = size_t(builder::inspect(f).picture->stream_start);
       cut_to(f, lines + (f.size() - lines) * 6 / 10);
     },
     0, "", "decoding stops in line"},
};

class PlayCutFile : public picexe_test::PicexeTool, public testing::WithParamInterface<CutCase> {};

TEST_P(PlayCutFile, PlaysAndExtractsAsDosRunsIt) {
  const CutCase& c = GetParam();
  std::vector<uint8_t> file = c.picture();
  c.damage(file);
  const fs::path exe = write("CUT.EXE", file), shot = dir_ / "shot.png", out = dir_ / "out.png";
  const ToolRun p =
      run({"play", exe.string(), "--headless", "--snapshot", shot.string(), "--", "/T1"});
  EXPECT_EQ(p.exit_code, c.play_code) << p.err;
  const ToolRun x = run({"extract", exe.string(), "-o", out.string()});
  EXPECT_EQ(x.exit_code, 1) << x.err;
  if (!*c.stops_in) {
    EXPECT_NE(p.err.find(c.play_says), std::string::npos) << p.err;
    EXPECT_FALSE(fs::exists(shot));
    EXPECT_NE(x.err.find("cannot extract"), std::string::npos) << x.err;
    EXPECT_FALSE(fs::exists(out));
    return;
  }
  EXPECT_EQ(picexe_test::lines_of(p.err).size(), 1u) << p.err;
  EXPECT_EQ(p.err.rfind("picexe play: wrote " + shot.string() + ": ", 0), 0u) << p.err;
  EXPECT_NE(x.err.find(exe.string() + ": incomplete picture: the file ends at file offset " +
                       std::to_string(file.size())),
            std::string::npos)
      << x.err;
  EXPECT_NE(x.err.find(c.stops_in), std::string::npos) << x.err;
  EXPECT_NE(x.err.find("wrote " + out.string()), std::string::npos) << x.err;
  // The emulated PC's screen is extract's picture, which is not the whole one.
  ASSERT_TRUE(fs::exists(shot) && fs::exists(out));
  const std::string shot_png = picexe_test::slurp(shot), out_png = picexe_test::slurp(out);
  const builder::RgbImage shown =
      builder::read_png(std::vector<uint8_t>(shot_png.begin(), shot_png.end()));
  const builder::RgbImage extracted =
      builder::read_png(std::vector<uint8_t>(out_png.begin(), out_png.end()));
  EXPECT_EQ(image_difference(shown, extracted), "");
  const auto& whole = c.picture();
  EXPECT_NE(
      image_difference(extracted, builder::extract_picture(whole, builder::inspect(whole)).shown),
      "");
}

INSTANTIATE_TEST_SUITE_P(Cuts, PlayCutFile, testing::ValuesIn(cut_cases),
                         [](const auto& p) { return std::string(p.param.name); });

struct BadInputCase {
  const char* name;
  enum class File { picture, png, text, truncated, directory, missing } file;
  std::vector<std::string> options;  // before the file; "@" stands for the scratch directory
  int exit_code;
  const char* says;  // part of the one line on standard error
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

using F = BadInputCase::File;
const BadInputCase bad_input_cases[] = {
    {"PngNotExe", F::png, {}, 251, "is not a whole DOS executable: bad signature"},
    {"TextNotExe", F::text, {}, 251, "is not a whole DOS executable"},
    {"CutInTheBanner", F::truncated, {}, 251, "before the viewer stub's code"},
    {"Directory", F::directory, {}, 251, "it is a directory"},
    {"Missing", F::missing, {}, 251, "cannot read"},
    {"SnapshotInMissingDirectory",
     F::picture,
     {"--snapshot", "@/no/such/dir/o.png"},
     252,
     "cannot write snapshot"},
    {"SnapshotIsADirectory", F::picture, {"--snapshot", "@"}, 252, "is a directory"},
    {"UnknownMachine", F::picture, {"--machine", "pcjr"}, 250, "no machine \"pcjr\""},
    {"UnknownKey", F::picture, {"--keys", "N Hyper"}, 250, "\"Hyper\" names no key"},
    {"UnknownOption", F::picture, {"--colour"}, 250, "--colour"},
    {"BadScale", F::picture, {"--scale", "bicubic"}, 250, "--scale"},
    {"NoFile", F::missing, {"--headless"}, 250, "file is required"},
};

class PlayBadInput : public picexe_test::PicexeTool,
                     public testing::WithParamInterface<BadInputCase> {};

TEST_P(PlayBadInput, OneLineAndItsExitCode) {
  const BadInputCase& c = GetParam();
  const std::vector<uint8_t> picture =
      cases::operator_picture_file(cases::OperatorPicture::small_12);
  fs::path file = dir_ / "IN.EXE";
  switch (c.file) {
    case F::picture:
      write("IN.EXE", picture);
      break;
    case F::png:
      write("IN.EXE", builder::write_png(builder::RgbImage(4, 4)));
      break;
    case F::text:
      write("IN.EXE", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
      break;
    case F::truncated:
      write("IN.EXE", std::vector<uint8_t>(picture.begin(), picture.begin() + 100));
      break;
    case F::directory:
      fs::create_directories(file);
      break;
    case F::missing:
      break;
  }
  std::vector<std::string> args = {"play"};
  for (std::string o : c.options) {
    if (const size_t at = o.find('@'); at != std::string::npos) o.replace(at, 1, dir_.string());
    args.push_back(o);
  }
  if (std::string(c.name) != "NoFile") args.push_back(file.string());
  args.push_back("--headless");
  if (std::find(args.begin(), args.end(), "--snapshot") == args.end())
    args.insert(args.end(), {"--snapshot", (dir_ / "shot.png").string()});
  if (std::string(c.name) != "NoFile") args.insert(args.end(), {"--", "/T1"});
  const ToolRun r = run(args);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  // No snapshot, whole or in part.
  for (const auto& entry : fs::recursive_directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".png"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Inputs, PlayBadInput, testing::ValuesIn(bad_input_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PlayTool, TailLongerThanDosPassesIsRefused) {
  const fs::path exe =
      write("PIC.EXE", cases::operator_picture_file(cases::OperatorPicture::small_12));
  const ToolRun r = run({"play", "--headless", exe.string(), "--", std::string(126, 'A')});
  EXPECT_EQ(r.exit_code, 250);
  EXPECT_NE(r.err.find("at most 125"), std::string::npos) << r.err;
}

// --- The window ------------------------------------------------------------------

struct VideoDriver {
  const char* name;
  // The offscreen driver's GL libraries leave memory behind at exit that LeakSanitizer
  // reports under a sanitised build; the dummy driver keeps leak checks on for play.
  const char* extra_environment;
};

void PrintTo(const VideoDriver& d, std::ostream* os) { *os << d.name; }

class PlayWindow : public picexe_test::PicexeTool,
                   public testing::WithParamInterface<VideoDriver> {};

// Under a driver that needs no display the window opens (no fallback line) and a short
// time limit ends the run as in DOS; --hold keeps no window open that nobody can see.
TEST_P(PlayWindow, RunsATimeLimitToItsEnd) {
  const fs::path exe =
      write("PIC.EXE", cases::operator_picture_file(cases::OperatorPicture::small_12));
  const ToolRun r = run({"play", exe.string(), "--hold", "--", "/T1"},
                        std::string("SDL_VIDEODRIVER=") + GetParam().name +
                            " SDL_AUDIODRIVER=dummy " + GetParam().extra_environment);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(VideoDrivers, PlayWindow,
                         testing::Values(VideoDriver{"dummy", ""},
                                         VideoDriver{"offscreen", "ASAN_OPTIONS=detect_leaks=0"}),
                         [](const auto& p) { return std::string(p.param.name); });

// Without a display to open, play says so in one line and the run goes on headless (its
// Esc rescue included): none named, or an X display that no server answers (SDL would
// fall back to its offscreen driver, a window nobody sees).
struct NoDisplayCase {
  const char* name;
  const char* environment;
  const char* line;
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }

class PlayWithoutDisplay : public picexe_test::PicexeTool,
                           public testing::WithParamInterface<NoDisplayCase> {};

TEST_P(PlayWithoutDisplay, SaysSoInOneLineAndRunsHeadless) {
  const fs::path exe =
      write("PIC.EXE", cases::operator_picture_file(cases::OperatorPicture::small_12));
  for (const auto& [keys, tail, code, note] :
       {std::tuple{"N", "/KYN", 2, ""},
        std::tuple{"", "", 0,
                   "picexe: the program waits for a key and none is left to type: pressed "
                   "Esc\n"}}) {
    SCOPED_TRACE(tail);
    std::vector<std::string> args = {"play", exe.string(), "--keys", keys};
    if (*tail) args.insert(args.end(), {"--", tail});
    const ToolRun r =
        run(args, std::string("-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ") + GetParam().environment);
    EXPECT_EQ(r.exit_code, code);
    EXPECT_EQ(r.err, std::string(GetParam().line) + note);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Displays, PlayWithoutDisplay,
    testing::Values(
        NoDisplayCase{"NoneNamed", "-u DISPLAY",
                      "picexe play: no window (neither DISPLAY nor WAYLAND_DISPLAY is set): the "
                      "run goes on headless\n"},
        // The D-Bus library that SDL starts for a display leaves memory behind at exit.
        NoDisplayCase{"NoServerAnswers", "DISPLAY=:99999 ASAN_OPTIONS=detect_leaks=0",
                      "picexe play: no window (cannot open X display :99999, and "
                      "WAYLAND_DISPLAY is not set): the run goes on headless\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// --- Key names ---------------------------------------------------------------------

TEST(PlayKeyNames, NameTheWordsTheBiosStores) {
  namespace k = cases::key;
  const std::pair<const char*, uint16_t> names[] = {
      {"Esc", k::escape},    {"escape", k::escape}, {"Enter", k::enter},  {"Ctrl-C", k::ctrl_c},
      {"ctrl-c", k::ctrl_c}, {"Home", k::home},     {"Up", k::up},        {"Ins", k::insert},
      {"F1", k::f(1)},       {"F10", k::f(10)},     {"F11", k::f(11)},    {"f12", k::f(12)},
      {"N", k::typed('N')},  {"n", k::typed('n')},  {"7", k::typed('7')},
  };
  for (const auto& [name, word] : names) {
    const auto key = player::key_by_name(name);
    ASSERT_TRUE(key.has_value()) << name;
    EXPECT_EQ(key->word, word) << name;
    EXPECT_FALSE(key->ctrl_break) << name;
  }
  const auto brk = player::key_by_name("Ctrl-Break");
  ASSERT_TRUE(brk.has_value());
  EXPECT_TRUE(brk->ctrl_break);
  for (const char* bad : {"F13", "F0", "Ctrl", "NN", "", "\x7f"})
    EXPECT_FALSE(player::key_by_name(bad).has_value()) << bad;
  const player::KeyList list = player::parse_key_list("  x  F2 Esc ");
  ASSERT_EQ(list.keys.size(), 3u);
  EXPECT_EQ(list.keys[1].word, k::f(2));
  EXPECT_EQ(player::parse_key_list("x F99").error, "F99");
}

}  // namespace
