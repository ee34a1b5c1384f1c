// Bad input to every subcommand of picexe: a file that is no picture executable or no
// PNG image, a cut one, huge sizes in a header, a directory, a pipe or a device, an
// output that cannot be written. Each gives one line on standard error that begins with
// "picexe" (info adds indented details), a non-zero exit code and no output file,
// half-written or whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "builder/image.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "testing/fixtures.h"
#include "tests/support/line_coded.h"
#include "tests/support/picexe_tool.h"

namespace {

using namespace picexe_test;

// Computes the CRC that PNG chunks carry, bit by bit without a table: the register starts with all
// bits set and is complemented at the end. No bytes at all give 0, and the nine ASCII digits
// "123456789" give CBF43926h.
uint32_t crc32(std::span<const uint8_t> bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : bytes) {
    c ^= b;
    // The low bit leaves first, so the polynomial is in its bit-reversed form and the register
    // shifts right. Shifting left or using the unreversed constant would give a different
    // checksum.
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

// Overwrites four bytes in place, highest first, as PNG stores its numbers: 20000 (4E20h) becomes
// 00 00 4E 20. The vector is not grown, so it must already hold at + 4 bytes.
void put32be(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A PNG image whose header claims `width` x `height` pixels; its data is of a 4x4 image.
std::vector<uint8_t> png_claiming(uint32_t width, uint32_t height) {
  // Starting from a real encoded image keeps every other chunk valid, so the claimed size is the
  // only thing wrong with the file.
  auto png = builder::write_png(builder::RgbImage(4, 4));
  // Signature (8), then the IHDR chunk: length (4), "IHDR" (4), width, height, ... and
  // its CRC over type and data (13 bytes).
  put32be(png, 16, width);
  put32be(png, 20, height);
  // This has to follow both size writes, since the sum covers them; a stale CRC could get the file
  // refused for its checksum instead of its size. The 17 bytes from offset 12 are the type (4) and
  // the data (13), and they end at 29, where the CRC is stored.
  put32be(png, 29, crc32(std::span(png).subspan(12, 17)));
  return png;
}

// The input files, made once per test in its directory.
struct Inputs {
  // Both initialisers use the parameter d because out is declared, and so initialised, before dir;
  // out(dir / "OUT") would read a path not yet constructed. The body then writes the files, while
  // out itself is only a name.
  explicit Inputs(const fs::path& d) : out(d / "OUT"), dir(d) {
    const auto parts = fixture::planar_parts(0x12, 400, true);
    const auto payload = builder::assemble_payload(parts);
    const auto exe = builder::wrap_payload(payload);
    good_exe = put(dir / "GOOD.EXE", exe);
    good_png = put(dir / "GOOD.PNG", builder::write_png(builder::RgbImage(8, 8)));
    good_payload = put(dir / "GOOD.BIN", payload);
    auto pages = exe;
    // Byte 4 is the low byte of the page count in the DOS EXE header. Flipping its lowest bit
    // moves the count by one page while the length of the file stays the same, so the two
    // disagree.
    pages[4] ^= 0x01;
    wrong_pages = put(dir / "PAGES.EXE", pages);
    // The iterator range needs the executable to hold at least 1000 bytes.
    cut_in_stub = put(dir / "INSTUB.EXE", std::vector<uint8_t>(exe.begin(), exe.begin() + 1000));
    cut_in_streams = put(dir / "CUT.EXE", std::vector<uint8_t>(exe.begin(), exe.end() - 9));
    auto huge_parts = parts;
    // The four slots now claim 4 * 65535 = 262140 stream bytes, while the streams copied from the
    // good parts are unchanged. The payload is kept both bare, for wrap, and wrapped, for info.
    huge_parts.header.stream_sizes = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    huge_payload = put(dir / "HUGE.BIN", builder::assemble_payload(huge_parts));
    huge_sizes =
        put(dir / "HUGE.EXE", builder::wrap_payload(builder::assemble_payload(huge_parts)));
    too_long = dir / "LONG.EXE";
    // resize_file needs an existing file, so one byte is written first; the temporary stream
    // closes at the end of this statement, before the resize. The rest of the file reads as zeros.
    std::ofstream(too_long).put('M');
    // One byte over the limit is the shortest length that must be refused. Widening before the
    // addition keeps the sum from wrapping should the constant have a narrower type.
    fs::resize_file(too_long, uint64_t(builder::max_file_length) + 1);
    cut_payload = put(dir / "CUT.BIN", std::vector<uint8_t>(payload.begin(), payload.begin() + 20));
    text_mode_payload =
        put(dir / "TEXT.BIN", builder::assemble_payload(fixture::planar_parts(0x03, 400, true)));
    line_coded_bit_7_clear_payload = put(
        dir / "LINE.BIN", builder::assemble_payload(line_test::without_extras(
                              line_test::built_capture({800, 600, 16}, format::chipset::et4000))));
    // A GIF signature (6 bytes) and a screen descriptor (7 bytes) for 1x1 pixels, with no image
    // behind them. The .PNG name is deliberate: the expected message speaks of a GIF, so the
    // format must be told from the content.
    gif = put(dir / "NOT.PNG", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
    const auto png = builder::write_png(builder::RgbImage(64, 64));
    // The signature and the IHDR chunk take 8 + 25 = 33 bytes, so a cut at 60 leaves the header
    // whole and damages what follows.
    cut_png = put(dir / "CUT.PNG", std::vector<uint8_t>(png.begin(), png.begin() + 60));
    huge_png = put(dir / "HUGE.PNG", png_claiming(20000, 20000));
    // An empty vector still creates the file, with a length of 0.
    empty = put(dir / "EMPTY.PNG", {});
    builder::PayloadParts lines;  // 320 pixels wide, no lines: well formed, nothing to show
    lines.header.plane_byte_count = format::line_coded_mark;
    lines.header.mode_byte = 0x13;
    lines.header.set_width(320);
    lines.dac_table = builder::DacTable{};
    lines.registers = builder::RegisterBlock{};
    lines.registers->graphics_mode = 0x40;
    builder::settle_layout_fields(lines);
    no_lines = put(dir / "NOLINES.EXE", builder::wrap_payload(builder::assemble_payload(lines)));
    pipe = dir / "PIPE.EXE";
    // No process opens this pipe for writing, so a plain blocking open for reading would hang.
    // That is what the pipe cases would run into if the tool did not look at the file type first.
    EXPECT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    fs::create_directory(dir / "ADIR");
    a_dir = dir / "ADIR";
    // Only a path; nothing is created here, and the test checks that the tool does not create it
    // either.
    missing = dir / "MISSING.EXE";
  }
  // Returns the path so that a member can be set in the same statement that writes its file. The
  // temporary stream is closed when its statement ends, so the bytes are in the file before the
  // tool runs.
  static fs::path put(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }

  fs::path out;  // the output each case names; it must not be there afterwards
  fs::path dir, good_exe, good_png, good_payload, wrong_pages, cut_in_stub, cut_in_streams,
      huge_payload, huge_sizes, too_long, cut_payload, text_mode_payload,
      line_coded_bit_7_clear_payload, gif, cut_png, huge_png, empty, no_lines, pipe, a_dir, missing;
};

// One run of the tool that has to fail, with the exit code and message expected of it.
struct BadInput {
  const char* name;
  // A function rather than a finished list, because the table is built before any test has its
  // directory; the paths are known only once Inputs exists.
  std::function<std::vector<std::string>(const Inputs&)> args;
  // In this table 1 stands for content that was read and refused, 2 for a path that cannot be read
  // or written; play gives 251 for its unreadable input.
  int exit_code;
  // Searched for in the whole of standard error, so it may also match an indented detail line.
  const char* in_stderr;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

using Args = std::vector<std::string>;
std::string s(const fs::path& p) { return p.string(); }

const BadInput bad_inputs[] = {
    // Picture executables that are not, or are damaged.
    {"info_of_a_png",
     [](const Inputs& i) {
       return Args{"info", s(i.good_png)};
     },
     1, "not a well-formed"},
    {"info_cut_in_the_stub",
     [](const Inputs& i) {
       return Args{"info", s(i.cut_in_stub)};
     },
     1, "not a well-formed"},
    {"info_of_a_wrong_page_count",
     [](const Inputs& i) {
       return Args{"info", s(i.wrong_pages)};
     },
     1, "condition 1 failed: page count"},
    {"info_of_huge_size_slots",
     [](const Inputs& i) {
       return Args{"info", s(i.huge_sizes)};
     },
     1, "condition 4 failed"},
    {"info_of_a_file_too_long",
     [](const Inputs& i) {
       return Args{"info", s(i.too_long)};
     },
     1, "longer than"},
    {"info_of_a_directory",
     [](const Inputs& i) {
       return Args{"info", s(i.a_dir)};
     },
     2, "directory"},
    {"check_of_a_png",
     [](const Inputs& i) {
       return Args{"check", s(i.good_png)};
     },
     1, "not well formed"},
    {"check_of_a_file_too_long",
     [](const Inputs& i) {
       return Args{"check", s(i.too_long)};
     },
     1, "not well formed"},
    {"extract_of_a_png",
     [](const Inputs& i) {
       return Args{"extract", s(i.good_png), "-o", s(i.out)};
     },
     1, "cannot extract"},
    {"extract_cut_in_the_stub",
     [](const Inputs& i) {
       return Args{"extract", s(i.cut_in_stub), "-o", s(i.out)};
     },
     1, "cannot extract"},
    {"extract_of_a_picture_of_no_lines",
     [](const Inputs& i) {
       return Args{"extract", s(i.no_lines), "-o", s(i.out)};
     },
     1, "a line-coded picture of 320x0 pixels: no image to write"},
    {"extract_of_a_file_too_long",
     [](const Inputs& i) {
       return Args{"extract", s(i.too_long), "-o", s(i.out)};
     },
     1, "longer than"},
    {"extract_of_a_directory",
     [](const Inputs& i) {
       return Args{"extract", s(i.a_dir), "-o", s(i.out)};
     },
     2, "directory"},
    {"restub_of_a_png",
     [](const Inputs& i) {
       return Args{"restub", s(i.good_png), "-o", s(i.out)};
     },
     1, "not a picture executable"},
    {"restub_cut_in_the_streams",
     [](const Inputs& i) {
       return Args{"restub", s(i.cut_in_streams), "-o", s(i.out)};
     },
     1, "damaged"},
    // Images that are not PNG images, or claim too much.
    {"build_of_a_gif",
     [](const Inputs& i) {
       return Args{"build", s(i.gif), "-o", s(i.out)};
     },
     1, "NOT.PNG: the GIF image is damaged or cut short ("},
    {"build_of_a_cut_png",
     [](const Inputs& i) {
       return Args{"build", s(i.cut_png), "-o", s(i.out)};
     },
     1, "PNG"},
    {"build_of_a_png_of_20000x20000",
     [](const Inputs& i) {
       // 20000 * 20000 = 400000000 pixels are claimed by a file that holds only 4x4, so the
       // refusal has to come from the header's numbers.
       return Args{"build", s(i.huge_png), "-o", s(i.out)};
     },
     1, "20000x20000, 400000000 pixels, more than the 67108864"},
    {"build_of_an_empty_file",
     [](const Inputs& i) {
       return Args{"build", s(i.empty), "-o", s(i.out)};
     },
     1, "EMPTY.PNG: the file is empty, not an image"},
    {"build_of_an_exe",
     [](const Inputs& i) {
       // A sound file of the wrong kind: here the format is not recognised at all, unlike the GIF
       // above, which is recognised and found damaged.
       return Args{"build", s(i.good_exe), "-o", s(i.out)};
     },
     1, "not an image of a format read here (JPEG, PNG, GIF, BMP, WebP or TIFF)"},
    {"build_of_a_directory",
     [](const Inputs& i) {
       return Args{"build", s(i.a_dir), "-o", s(i.out)};
     },
     2, "directory"},
    // Payloads that do not make a picture executable.
    {"wrap_of_a_cut_payload",
     [](const Inputs& i) {
       return Args{"wrap", s(i.cut_payload), "-o", s(i.out)};
     },
     1, "does not make a well-formed"},
    {"wrap_of_huge_size_slots",
     [](const Inputs& i) {
       return Args{"wrap", s(i.huge_payload), "-o", s(i.out)};
     },
     1, "does not make a well-formed"},
    {"wrap_of_a_planar_picture_in_a_text_mode",
     [](const Inputs& i) {
       return Args{"wrap", s(i.text_mode_payload), "-o", s(i.out)};
     },
     1, "condition 4: no planar picture is shown in mode 03h"},
    {"wrap_of_a_line_coded_picture_without_its_register_block",
     [](const Inputs& i) {
       return Args{"wrap", s(i.line_coded_bit_7_clear_payload), "-o", s(i.out)};
     },
     1, "condition 4: bit 7 of the mode byte is clear"},
    {"wrap_of_a_payload_too_long",
     [](const Inputs& i) {
       return Args{"wrap", s(i.too_long), "-o", s(i.out)};
     },
     1, "too long to wrap"},
    {"wrap_of_an_exe_as_payload",
     [](const Inputs& i) {
       return Args{"wrap", s(i.good_exe), "-o", s(i.out)};
     },
     1, "does not make a well-formed"},
    {"wrap_of_a_directory",
     [](const Inputs& i) {
       return Args{"wrap", s(i.a_dir), "-o", s(i.out)};
     },
     2, "directory"},
    // Inputs that are no regular file: a pipe waits for a writer, a device may never end.
    {"info_of_a_pipe",
     [](const Inputs& i) {
       return Args{"info", s(i.pipe)};
     },
     2, "PIPE.EXE: it is a pipe, not a regular file"},
    {"info_of_a_device",
     [](const Inputs&) {
       return Args{"info", "/dev/zero"};
     },
     2, "cannot read /dev/zero: it is a character device, not a regular file"},
    {"check_of_a_pipe",
     [](const Inputs& i) {
       return Args{"check", s(i.pipe)};
     },
     2, "(1 could not be read)"},
    {"extract_of_a_pipe",
     [](const Inputs& i) {
       return Args{"extract", s(i.pipe), "-o", s(i.out)};
     },
     2, "PIPE.EXE: it is a pipe, not a regular file"},
    {"restub_of_a_pipe",
     [](const Inputs& i) {
       return Args{"restub", s(i.pipe), "-o", s(i.out)};
     },
     2, "PIPE.EXE: it is a pipe, not a regular file"},
    {"build_of_a_pipe",
     [](const Inputs& i) {
       return Args{"build", s(i.pipe), "-o", s(i.out)};
     },
     2, "PIPE.EXE: it is a pipe, not a regular file"},
    {"wrap_of_a_pipe",
     [](const Inputs& i) {
       return Args{"wrap", s(i.pipe), "-o", s(i.out)};
     },
     2, "PIPE.EXE: it is a pipe, not a regular file"},
    {"play_of_a_pipe",
     [](const Inputs& i) {
       return Args{"play", s(i.pipe), "--headless", "--", "/T1"};
     },
     251, "PIPE.EXE: it is a pipe, not a regular file"},
    // Outputs that cannot be written: a directory, below a missing one, below a file.
    {"build_into_a_directory",
     [](const Inputs& i) {
       // The input is good in this group, so only the output can make the run fail. These cases do
       // not name out; the checks on a_dir and missing cover the places they aim at.
       return Args{"build", s(i.good_png), "-o", s(i.a_dir)};
     },
     2, "cannot write"},
    {"extract_below_a_missing_directory",
     [](const Inputs& i) {
       // The parent directory does not exist, and the tool must fail rather than create it.
       return Args{"extract", s(i.good_exe), "-o", s(i.missing / "X.PNG")};
     },
     2, "cannot write"},
    {"extract_into_a_directory_below_a_file",
     [](const Inputs& i) {
       // GOOD.PNG is a regular file, so no directory can be made below it.
       return Args{"extract", s(i.good_exe), "-d", s(i.good_png / "D")};
     },
     2, "cannot write into"},
    {"wrap_below_a_file",
     [](const Inputs& i) {
       return Args{"wrap", s(i.good_payload), "-o", s(i.good_png / "X")};
     },
     2, "cannot write"},
    {"restub_into_a_directory",
     [](const Inputs& i) {
       return Args{"restub", s(i.good_exe), "-o", s(i.a_dir)};
     },
     2, "cannot write"},
};

// PicexeTool already brings the GoogleTest fixture base, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test.
class PicexeBadInput : public PicexeTool, public ::testing::WithParamInterface<BadInput> {};

// Looks through subdirectories too, so leftovers beside an output in ADIR are found as well. Only
// the last suffix counts: X.PNG.part matches, X.part.PNG does not.
std::vector<fs::path> part_files(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().extension() == ".part") found.push_back(e.path());
  return found;
}

TEST_P(PicexeBadInput, OneLineAndNoOutput) {
  const BadInput& c = GetParam();
  const Inputs in(dir_);
  // Taken after Inputs has made the directory and before the tool runs, so that a later change can
  // only come from the run.
  const auto before = fs::last_write_time(in.a_dir);
  // A time limit, so that a file that blocks fails its case rather than the whole run.
  const ToolRun r = run(c.args(in), Setup{"", "", 120});
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
  const auto lines = lines_of(r.err);
  // Must stop the test here, since lines[0] below does not exist when standard error is empty.
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 can match only at the start of the string, which makes it a prefix test:
  // 0 if the line begins so, npos otherwise.
  EXPECT_EQ(lines[0].rfind("picexe", 0), 0u) << r.err;
  // Further lines are allowed only as details indented by two spaces; an unindented one counts as
  // a second message.
  for (size_t k = 1; k < lines.size(); ++k)
    EXPECT_EQ(lines[k].rfind("  ", 0), 0u) << "a second message: " << lines[k];
  EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(in.out));
  EXPECT_FALSE(fs::exists(in.missing));
  EXPECT_TRUE(part_files(dir_).empty());
  EXPECT_TRUE(fs::is_empty(in.a_dir));
  // Creating or removing an entry updates a directory's modification time, so this also notices a
  // temporary file that was made in ADIR and deleted again, which the emptiness check alone would
  // miss.
  EXPECT_EQ(fs::last_write_time(in.a_dir), before);
}

// The case names become test names, so they must be unique and consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EverySubcommand, PicexeBadInput, ::testing::ValuesIn(bad_inputs),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
