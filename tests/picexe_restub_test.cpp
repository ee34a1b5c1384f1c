// picexe restub: the payload of a picture executable of either layout behind this viewer
// stub, with the page counts of the new file; and the files it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "builder/image.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "testing/fixtures.h"
#include "tests/support/picexe_tool.h"

namespace {

using namespace picexe_test;

// Payloads made by the fixtures are put behind the reference layout's stub, restub is run on the
// file, and the result must equal byte for byte what builder::wrap_payload makes of the same
// payload. The parameterised test does this for several kinds of payload and also compares the
// extracted pictures; the tests after it share one small payload and vary the file around it:
// wrong page counts, output over the input, damaged or unusable files, and --force. Damage is made
// in memory on a good file before it is written out.
struct RestubCase {
  const char* name;
  // A function rather than finished parts, so a payload is made when its test asks for it and not
  // while the table is initialised at program start.
  std::function<builder::PayloadParts()> parts;
};

void PrintTo(const RestubCase& c, std::ostream* os) { *os << c.name; }

// A named function, because the trailing byte is added to the parts in place after they are made.
builder::PayloadParts shipped_10h_with_trailing_byte() {
  auto parts = fixture::shipped_style_parts(0x10, fixture::pattern_pixels(640, 350, 16, 3));
  fixture::add_trailing_bytes(parts, 1, 1);
  return parts;
}

// In the planar rows the number is the bytes of one plane: 400 is five lines of 640 pixels at 80
// bytes each, 8000 a whole 320x200 screen. The noise row has 38,400 bytes in each of four planes,
// 153,600 in all, and noise leaves run coding little to save, hence a payload past 65,536 bytes.
const RestubCase restub_cases[] = {
    {"mode12h_with_dac_table_and_register_block",
     [] { return fixture::planar_parts(0x12, 400, true); }},
    {"mode0Dh_without_extras", [] { return fixture::planar_parts(0x0D, 8000, false); }},
    {"shipped_style_mode10h_with_a_trailing_byte", shipped_10h_with_trailing_byte},
    {"shipped_style_mode12h_noise_past_64K",
     [] { return fixture::shipped_style_parts(0x12, fixture::noise_pixels(640, 480, 16, 5)); }},
};

class PicexeRestub : public PicexeTool, public ::testing::WithParamInterface<RestubCase> {};

// A reference-layout file, restubbed: exactly this stub with the payload behind it, a
// file that check passes, and the same picture when extracted.
TEST_P(PicexeRestub, ReferenceLayoutFileKeepsItsPicture) {
  // One payload serves both sides: it goes into the old file here and into the expected new file
  // below.
  const std::vector<uint8_t> payload = builder::assemble_payload(GetParam().parts());
  const fs::path old_exe = write("OLD.EXE", fixture::reference_layout_file(payload));
  const std::string new_exe = (dir_ / "NEW.EXE").string();

  const ToolRun r = run({"restub", old_exe.string(), "-o", new_exe});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // restub reports on standard error, so standard output has to stay empty.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("reference layout"), std::string::npos) << r.err;
  EXPECT_EQ(read_back(new_exe), builder::wrap_payload(payload));

  const ToolRun c = run({"check", new_exe});
  EXPECT_EQ(c.exit_code, 0) << c.out << c.err;
  // rfind with position 0 matches only at the start, so the line must begin with the file's own
  // path.
  EXPECT_EQ(c.out.rfind(new_exe + ": well formed, mode", 0), 0u) << c.out;

  const std::string old_png = (dir_ / "OLD.PNG").string(), new_png = (dir_ / "NEW.PNG").string();
  ASSERT_EQ(run({"extract", old_exe.string(), "-o", old_png}).exit_code, 0);
  ASSERT_EQ(run({"extract", new_exe, "-o", new_png}).exit_code, 0);
  const auto before = builder::read_png(read_back(old_png));
  const auto after = builder::read_png(read_back(new_png));
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  EXPECT_TRUE(after.rgb == before.rgb) << "the restubbed file shows another picture";
}

INSTANTIATE_TEST_SUITE_P(Payloads, PicexeRestub, ::testing::ValuesIn(restub_cases),
                         [](const auto& p) { return std::string(p.param.name); });

std::vector<uint8_t> small_payload() {
  return builder::assemble_payload(fixture::planar_parts(0x12, 400, true));
}

// Stores a word low byte first, as the DOS executable header does: 3 becomes 03h 00h. The caller
// must leave room for both bytes, as the indexing is unchecked.
void put16(std::vector<uint8_t>& f, size_t at, uint16_t v) {
  f[at] = uint8_t(v & 0xFF);
  f[at + 1] = uint8_t(v >> 8);
}

// Wrong page counts in the old file, in its executable header and in its stub, are what
// restub puts right; it says what they were.
TEST_F(PicexeTool, RestubPutsThePageCountsRight) {
  auto old = fixture::reference_layout_file(small_payload());
  // Offset 4 of a DOS header holds the file's length in 512-byte pages, and 3 pages describe at
  // most 1,536 bytes. The second count gets another wrong value, 7, so that the two messages below
  // cannot be mistaken for each other.
  put16(old, 4, 3);
  put16(old, builder::image_pages_file_offset, 7);
  const fs::path old_exe = write("OLD.EXE", old);
  // check must refuse the old file first; otherwise its success on the new one would not show that
  // restub changed anything.
  ASSERT_EQ(run({"check", old_exe.string()}).exit_code, 1);

  const std::string new_exe = (dir_ / "NEW.EXE").string();
  const ToolRun r = run({"restub", old_exe.string(), "-o", new_exe});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("page count was 3"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("image_pages was 7"), std::string::npos) << r.err;
  EXPECT_EQ(read_back(new_exe), builder::wrap_payload(small_payload()));
  EXPECT_EQ(run({"check", new_exe}).exit_code, 0);
}

// A file of this stub comes out as it went in, also when it is written over itself.
TEST_F(PicexeTool, RestubOfThisStubInPlace) {
  // Input and output are one path here, so the old bytes must have been read before they are
  // replaced, and the ".part" file beside the output must be gone at the end.
  const auto file = builder::wrap_payload(small_payload());
  const fs::path exe = write("PIC.EXE", file);
  const ToolRun r = run({"restub", exe.string(), "-o", exe.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("this viewer stub"), std::string::npos) << r.err;
  EXPECT_EQ(read_back(exe), file);
  EXPECT_FALSE(fs::exists(exe.string() + ".part"));
}

// Files restub refuses, and outputs it cannot write: one line on standard error, exit 1
// for a file that is not a picture executable or holds a damaged payload, 2 for usage
// and I/O errors, and no output file.
TEST_F(PicexeTool, RestubRefusals) {
  const auto good = fixture::reference_layout_file(small_payload());
  const fs::path good_exe = write("GOOD.EXE", good);
  const fs::path png = write("PIC.PNG", builder::write_png(builder::RgbImage(4, 4)));
  const fs::path tiny = write("TINY.EXE", {'M', 'Z', 0, 0});
  // The first 3,000 bytes keep the DOS header but stop inside the stub, so no payload is there to
  // be found.
  const fs::path in_stub =
      write("INSTUB.EXE", std::vector<uint8_t>(good.begin(), good.begin() + 3000));
  // Twenty bytes past the start of the payload: the stub is whole, but the 36-byte picture header
  // is not.
  std::vector<uint8_t> header_cut(good.begin(),
                                  good.begin() + layout::reference_payload_file_offset + 20);
  const fs::path in_header = write("INHEADER.EXE", header_cut);
  std::vector<uint8_t> streams_cut(good.begin(), good.end() - 5);
  const fs::path cut = write("CUT.EXE", streams_cut);
  auto huge_parts = fixture::planar_parts(0x12, 400, true);
  // The four slots claim 4 x 65,535 = 262,140 bytes of streams, far more than follow the header.
  huge_parts.header.stream_sizes = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  const fs::path huge =
      write("HUGE.EXE", fixture::reference_layout_file(builder::assemble_payload(huge_parts)));
  const fs::path too_long = dir_ / "LONG.EXE";
  // resize_file needs an existing file, so one byte is written first; the temporary stream closes
  // at the end of the statement. The file then grows to one byte over the limit.
  std::ofstream(too_long).put('M');
  fs::resize_file(too_long, uint64_t(builder::max_file_length) + 1);
  const std::string out = (dir_ / "OUT.EXE").string();
  const fs::path out_dir = dir_ / "OUTDIR";
  fs::create_directory(out_dir);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    const char* in_stderr;
    std::string output;  // must not be there afterwards
  };
  // Rows with exit code 1 have an input that can be read but not used; those with 2 fail on the
  // arguments or on reading or writing. When the output is a directory, the path to watch is
  // OUTDIR.part, since OUTDIR itself is meant to stay.
  const Case cases[] = {
      {"a PNG image", {"restub", png.string(), "-o", out}, 1, "not a DOS program", out},
      {"four bytes", {"restub", tiny.string(), "-o", out}, 1, "shorter than the 48-byte", out},
      {"cut inside the stub", {"restub", in_stub.string(), "-o", out}, 1, "not a picture", out},
      {"cut inside the picture header",
       {"restub", in_header.string(), "-o", out},
       1,
       "36-byte picture header",
       out},
      {"streams cut short", {"restub", cut.string(), "-o", out}, 1, "is damaged", out},
      {"size slots of FFFFh", {"restub", huge.string(), "-o", out}, 1, "condition 4", out},
      {"longer than a page count describes",
       {"restub", too_long.string(), "-o", out},
       1,
       "longer than",
       out},
      {"a directory as input", {"restub", dir_.string(), "-o", out}, 2, "directory", out},
      {"a missing input", {"restub", (dir_ / "NO.EXE").string(), "-o", out}, 2, "cannot read", out},
      {"a directory as output",
       {"restub", good_exe.string(), "-o", out_dir.string()},
       2,
       "cannot write",
       out_dir.string() + ".part"},
      {"an output in a missing directory",
       {"restub", good_exe.string(), "-o", (dir_ / "no" / "X.EXE").string()},
       2,
       "cannot write",
       (dir_ / "no").string()},
      {"an output below a file",
       {"restub", good_exe.string(), "-o", (good_exe / "X.EXE").string()},
       2,
       "cannot write",
       (good_exe / "X.EXE").string()},
      {"no output", {"restub", good_exe.string()}, 2, "--output", out},
      {"no file", {"restub"}, 2, "no FILE given", out},
  };
  // The rows share OUT.EXE and nothing removes it between them, so a row that wrote it would also
  // fail the rows after it that watch that path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("picexe", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(c.output));
    EXPECT_FALSE(fs::exists(out + ".part"));
  }
  // The failed attempt to write onto the directory must leave it a directory.
  EXPECT_TRUE(fs::is_directory(out_dir));
}

// --force writes a damaged payload all the same, behind the new stub.
TEST_F(PicexeTool, RestubForceWritesADamagedPayload) {
  auto old = fixture::reference_layout_file(small_payload());
  old.resize(old.size() - 5);
  const fs::path old_exe = write("CUT.EXE", old);
  const std::string out = (dir_ / "OUT.EXE").string();
  const ToolRun r = run({"restub", old_exe.string(), "-o", out, "--force"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("written anyway"), std::string::npos) << r.err;
  // The expected payload is taken from the file after the cut, so --force must carry the damaged
  // bytes over unchanged, neither padded nor mended.
  const std::vector<uint8_t> payload(old.begin() + layout::reference_payload_file_offset,
                                     old.end());
  EXPECT_EQ(read_back(out), builder::wrap_payload(payload));
  // Writing it anyway does not make it well formed: check still refuses the result.
  EXPECT_EQ(run({"check", out}).exit_code, 1);
}

}  // namespace
