// dosbox_run, the DOS runner, as its users run it: the program's exit code passed on,
// keys typed once the picture is complete, the runner's own exit codes, the screenshot
// against picexe extract's picture of the same file, and no temporary directory left
// behind, not even when the runner is stopped by a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/payload_format.h"
#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/fixtures.h"
#include "builder/image.h"
#include "builder/line_coded.h"
#include "builder/line_fit.h"
#include "builder/picture_file.h"
#include "builder/planar.h"
#include "builder/quantise.h"
#include "tests/support/photo_like.h"

namespace {

namespace fs = std::filesystem;

// A 16-colour picture executable of bands and blocks in every colour: mode 12h with the
// shipped pictures' DAC table and registers, or mode 10h with its palette alone, as an
// EGA shows it.
std::vector<uint8_t> picture(uint8_t mode_number) {
  const builder::PlanarMode& mode = *builder::find_planar_mode(mode_number);
  const builder::IndexedImage pixels =
      builder::fixture::pattern_pixels(mode.width, mode.height, 16, mode_number);
  builder::PictureColours colours = builder::fixture::shipped_colours(mode_number);
  if (mode_number != 0x12) {
    colours.dac_table.reset();
    colours.registers.reset();
  }
  return builder::wrap_payload(
      builder::assemble_payload(builder::planar_payload(mode, pixels, colours)));
}

// A line-coded picture of bands and blocks (not aligned to bytes of planes) as a capture
// on `chipset` stores it.
std::vector<uint8_t> line_picture(int width, int height, int colours, uint8_t chipset) {
  builder::LineCodedMode mode;
  mode.width = width;
  mode.height = height;
  mode.colours = colours;
  builder::PictureColours c;
  for (unsigned i = 0; i < 16; ++i) c.attribute_palette[i] = uint8_t((11 * i + 5) & 0x3F);
  c.dac_table = builder::fixture::shipped_dac_table();
  c.registers = builder::line_coded_registers(mode);
  const builder::IndexedImage pixels = builder::fixture::pattern_pixels(width, height, colours, 7);
  return builder::wrap_payload(
      builder::assemble_payload(builder::line_coded_payload(mode, chipset, pixels, c)));
}

std::vector<uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Ended {
  int exit_code = -1;  // -1 when it ended by a signal
  int signal = 0;
  std::string err;
};

class DosboxRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = fs::temp_directory_path() / ("dosbox_run_test_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tmp");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }

  // Starts the runner with TMPDIR in the test's own directory and its standard error
  // going to a file.
  pid_t start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {DOSBOX_RUN_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string err = (dir_ / "stderr").string(), tmp = (dir_ / "tmp").string();
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("TMPDIR", tmp.c_str(), 1);
      if (!freopen(err.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(126);
      std::vector<char*> p;
      for (std::string& a : argv) p.push_back(a.data());
      p.push_back(nullptr);
      execv(p[0], p.data());
      _exit(127);
    }
    return pid;
  }

  Ended wait_for(pid_t pid) {
    int status = 0;
    Ended e;
    if (waitpid(pid, &status, 0) != pid) return e;
    if (WIFEXITED(status)) e.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    const std::vector<uint8_t> err = read_bytes(dir_ / "stderr");
    e.err.assign(err.begin(), err.end());
    return e;
  }

  Ended run(const std::vector<std::string>& args) { return wait_for(start(args)); }

  // What the runner left in the temporary directory it was given.
  std::vector<std::string> left_behind() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "tmp"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path dir_;
};

struct RunCase {
  const char* name;
  const char* machine;
  std::vector<std::string> options;  // the runner's options, then the tail after "--"
  int exit_code;
  const char* stderr_holds;  // "" for nothing in particular
  int limit = 20;            // seconds of DOSBox
};

std::ostream& operator<<(std::ostream& os, const RunCase& c) { return os << c.name; }

class DosboxRunExit : public DosboxRun, public ::testing::WithParamInterface<RunCase> {};

TEST_P(DosboxRunExit, EndsWithTheProgramsCodeAndLeavesNothing) {
  const RunCase& c = GetParam();
  const fs::path file = write("PIC12.EXE", picture(0x12));
  std::vector<std::string> args = {c.machine, file.string(), "--limit", std::to_string(c.limit)};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const Ended e = run(args);
  EXPECT_EQ(e.exit_code, c.exit_code) << e.err;
  EXPECT_NE(e.err.find(c.stderr_holds), std::string::npos) << e.err;
  EXPECT_TRUE(left_behind().empty()) << left_behind().front();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DosboxRunExit,
    ::testing::Values(
        // Without /T the wait ends with the Esc typed once the picture is complete.
        RunCase{"no_limit", "vgaonly", {}, 0, ""}, RunCase{"time_limit", "vgaonly", {"/T1"}, 0, ""},
        RunCase{"key_list_n", "vgaonly", {"--keys", "N", "--", "/KYN"}, 2, ""},
        RunCase{"key_list_after_ignored_keys", "svga_et4000", {"--keys", "x Esc y", "/KYN"}, 1, ""},
        RunCase{"ctrl_c", "vgaonly", {"--keys", "Ctrl-C", "/T5"}, 255, ""},
        // Refusals: the viewer's message on standard error and its code 255.
        RunCase{"refused_no_vga", "ega", {}, 255, "VGA required.\r\n"},
        RunCase{"refused_timer", "vgaonly", {"/T0"}, 255, "Timer value out of range"},
        // The runner's own outcomes.
        RunCase{"unknown_machine", "vga", {}, 250, "vga"},
        RunCase{"unknown_key", "vgaonly", {"--keys", "Hyper"}, 250, "Hyper"},
        RunCase{"screenshot_nowhere", "vgaonly", {"--screenshot", "/nonexistent/s.png"}, 252, ""},
        // A key list that the Esc does not end: DOSBox is stopped at the limit.
        RunCase{"key_list_without_keys", "vgaonly", {"/KYN"}, 253, "--keys", 4}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(DosboxRun, UnreadableFileIsTheRunnersOwnCode) {
  const Ended e = run({"vgaonly", (dir_ / "MISSING.EXE").string()});
  EXPECT_EQ(e.exit_code, 251) << e.err;
  EXPECT_TRUE(left_behind().empty());
}

struct ShotCase {
  const char* name;
  const char* machine;
  std::vector<uint8_t> (*file)();
};

namespace chip = format::chipset;

std::ostream& operator<<(std::ostream& os, const ShotCase& c) { return os << c.name; }

class DosboxRunScreenshot : public DosboxRun, public ::testing::WithParamInterface<ShotCase> {};

// The screenshot shows what extract decodes from the file, pixel for pixel and colour for
// colour: the VGA's through the DAC it holds, the EGA's through its 64 colours.
TEST_P(DosboxRunScreenshot, EqualsExtractsPicture) {
  const ShotCase& c = GetParam();
  const std::vector<uint8_t> file = c.file();
  const fs::path path = write("PIC.EXE", file);
  const fs::path shot = dir_ / "shot.png";
  const Ended e =
      run({c.machine, path.string(), "--screenshot", shot.string(), "/KYN", "--keys", "Y"});
  ASSERT_EQ(e.exit_code, 1) << e.err;
  const builder::RgbImage seen = builder::read_png(read_bytes(shot));
  const builder::RgbImage want = builder::extract_picture(file, builder::inspect(file)).shown;
  ASSERT_EQ(seen.width, want.width);
  ASSERT_EQ(seen.height, want.height);
  size_t differ = 0;
  for (size_t i = 0; i < want.rgb.size(); ++i) differ += seen.rgb[i] != want.rgb[i];
  EXPECT_EQ(differ, 0u) << "of " << want.rgb.size() << " colour bytes";
  EXPECT_TRUE(left_behind().empty());
}

// Planar pictures read back as VGA or EGA planes; 256-colour and super-VGA ones as the
// window at A000h, through the chipset's banks, or as planes past 64K.
INSTANTIATE_TEST_SUITE_P(
    Machines, DosboxRunScreenshot,
    ::testing::Values(ShotCase{"vga_12h", "vgaonly", [] { return picture(0x12); }},
                      ShotCase{"et4000_12h", "svga_et4000", [] { return picture(0x12); }},
                      ShotCase{"ega_10h", "ega", [] { return picture(0x10); }},
                      ShotCase{"vga_320x200x256", "vgaonly",
                               [] { return line_picture(320, 200, 256, chip::none); }},
                      ShotCase{"et4000_640x480x256", "svga_et4000",
                               [] { return line_picture(640, 480, 256, chip::et4000); }},
                      ShotCase{"paradise_640x480x256", "svga_paradise",
                               [] { return line_picture(640, 480, 256, chip::trident); }},
                      ShotCase{"et4000_800x600x16", "svga_et4000",
                               [] { return line_picture(800, 600, 16, chip::et4000); }},
                      ShotCase{"paradise_800x600x16", "svga_paradise",
                               [] { return line_picture(800, 600, 16, chip::et4000); }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A detailed 1024x768 picture in 256 colours on the ET4000, fitted as build fits it to
// the memory a limit leaves.
std::vector<uint8_t> fitted_picture(unsigned limit_k) {
  const builder::LineCodedMode mode{1024, 768, 256};
  const builder::RgbImage screen = photo_test::photo_like(mode.width, mode.height);
  builder::QuantisedPicture q =
      builder::quantise_line_coded(mode, screen, {builder::Dither::diffusion});
  const auto f = builder::fit_line_coded_file(mode, chip::et4000, screen, q, limit_k * 1024u);
  if (!f) return {};
  return f->file;
}

// Near the limit, a fitted picture shows on the ET4000 what extract decodes. (The screen
// dump program stays resident below the picture it runs and takes DOS memory of its own:
// with it, DOSBox leaves too little for a picture fitted to the full 600K, which runs
// alone.)
TEST_F(DosboxRun, PictureFittedNearTheMemoryLimit) {
  const std::vector<uint8_t> file = fitted_picture(590);
  ASSERT_GT(builder::dos_memory_needed(file.size(), 1024), 585u * 1024);
  ASSERT_LE(builder::dos_memory_needed(file.size(), 1024), 590u * 1024);
  const fs::path shot = dir_ / "shot.png";
  const Ended e = run({"svga_et4000", write("PIC.EXE", file).string(), "--screenshot",
                       shot.string(), "--limit", "100"});
  ASSERT_EQ(e.exit_code, 0) << e.err;
  const builder::RgbImage seen = builder::read_png(read_bytes(shot));
  const builder::RgbImage want = builder::extract_picture(file, builder::inspect(file)).shown;
  ASSERT_EQ(seen.width, want.width);
  ASSERT_EQ(seen.height, want.height);
  EXPECT_TRUE(seen.rgb == want.rgb);
  EXPECT_TRUE(left_behind().empty());
}

// No screenshot, said so, and no file: a refused picture, which shows nothing (the
// program's own code), and a 16-colour picture whose planes pass the 64K window that its
// mode maps on this machine, which cannot be read back (the runner's code).
struct NoShotCase {
  const char* name;
  const char* machine;
  std::vector<uint8_t> (*file)();
  int exit_code;
};

std::ostream& operator<<(std::ostream& os, const NoShotCase& c) { return os << c.name; }

class DosboxRunNoScreenshot : public DosboxRun, public ::testing::WithParamInterface<NoShotCase> {};

TEST_P(DosboxRunNoScreenshot, SaysSoAndWritesNothing) {
  const NoShotCase& c = GetParam();
  const fs::path path = write("PIC.EXE", c.file());
  const fs::path shot = dir_ / "shot.png";
  const Ended e = run({c.machine, path.string(), "--screenshot", shot.string()});
  EXPECT_EQ(e.exit_code, c.exit_code) << e.err;
  EXPECT_NE(e.err.find("no screenshot"), std::string::npos) << e.err;
  EXPECT_FALSE(fs::exists(shot));
  EXPECT_TRUE(left_behind().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, DosboxRunNoScreenshot,
    ::testing::Values(NoShotCase{"refused", "ega", [] { return picture(0x12); }, 255},
                      NoShotCase{"planes_past_the_window", "svga_et4000",
                                 [] { return line_picture(1024, 768, 16, chip::trident); }, 252}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Stopped while DOSBox runs (a key list waits for its key): DOSBox ends, the runner
// removes its directory and ends by the same signal.
TEST_F(DosboxRun, SignalStopsDosboxAndLeavesNothing) {
  const fs::path path = write("PIC.EXE", picture(0x12));
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    const pid_t pid = start({"vgaonly", path.string(), "--limit", "60", "/KYN"});
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (left_behind().empty() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(left_behind().empty()) << "the runner made no directory";
    std::this_thread::sleep_for(std::chrono::seconds(1));  // DOSBox is running now
    const auto sent = std::chrono::steady_clock::now();
    kill(pid, sig);
    const Ended e = wait_for(pid);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_EQ(e.signal, sig) << "exit code " << e.exit_code << ": " << e.err;
    EXPECT_LT(seconds, 50.0);  // DOSBox stopped, not waited out to its limit of 60 s
    EXPECT_TRUE(left_behind().empty()) << left_behind().front();
  }
}

}  // namespace
