// The thumbnailer: picexe thumbnail at the sizes file managers ask for, and the MIME type
// and thumbnailer entry that cmake --install puts where the desktop looks, run as a file
// manager runs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/image.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "testing/fixtures.h"
#include "tests/support/picexe_tool.h"

namespace {

using namespace picexe_test;

// Builds small two-colour pictures with picexe build, runs picexe thumbnail on them, and judges
// each run by its exit code, its messages and the PNG it leaves. picture() makes the input in the
// scratch directory and expect_red_over_black() checks that the thumbnail shows it the right way
// up. The last test installs into a scratch prefix and goes through the shell instead: it fills in
// the installed entry's command line, then has the MIME database compiled before asking it for
// types.
class PicexeThumbnail : public PicexeTool {
 protected:
  // A picture executable of `mode` whose top half is red and bottom half black.
  fs::path picture(const std::string& name, const char* mode, int width, int height) {
    builder::RgbImage image(width, height);
    for (int y = 0; y < height / 2; ++y)
      for (int x = 0; x < width; ++x) image.at(x, y)[0] = 255;
    // The name is fixed, so each call overwrites the last PNG. OutputsAndRefusals later uses the
    // one left here as its file that is no picture executable.
    const fs::path png = write("IN.PNG", builder::write_png(image));
    fs::path exe = dir_ / name;
    // EXPECT, because gtest's ASSERT macros need a function returning void; after a failed build
    // the path still comes back. Without dithering each half stays one flat colour, so a single
    // pixel can stand for it.
    EXPECT_EQ(run({"build", png.string(), "-o", exe.string(), "--mode", mode, "--dither", "none"})
                  .exit_code,
              0);
    return exe;
  }
  // Samples the middle column at a quarter and three quarters of the height, for 256x192 the
  // points (128,48) and (128,144), well away from the edge where scaling may mix the colours.
  static void expect_red_over_black(const builder::RgbImage& t) {
    EXPECT_GT(t.at(t.width / 2, t.height / 4)[0], 150);  // EGA red is AAh
    EXPECT_LT(t.at(t.width / 2, t.height * 3 / 4)[0], 50);
  }
};

// N pixels wide, three quarters of it high, whatever the mode's pixel count.
TEST_F(PicexeThumbnail, SizesInTheDisplayedShape) {
  struct Case {
    const char* mode;
    int width, height;
    std::vector<std::string> options;
    int thumbnail_width, thumbnail_height;
  };
  // The height is width x 3 / 4 even for 640x200: 100 gives 75. The first row has no option and so
  // pins the default width of 256; the others cover the three spellings of the size option.
  const Case cases[] = {
      {"13h", 320, 200, {}, 256, 192},
      {"10h", 640, 350, {"--size", "128"}, 128, 96},
      {"12h", 640, 480, {"-s", "1024"}, 1024, 768},
      {"0Eh", 640, 200, {"--size=100"}, 100, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const fs::path exe = picture("P.EXE", c.mode, c.width, c.height);
    // Every row writes the same file, but no two rows expect the same width, so a thumbnail left
    // from the row before cannot pass.
    const fs::path out = dir_ / "T.png";
    std::vector<std::string> args = {"thumbnail", exe.string(), out.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun r = run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const auto t = builder::read_png(read_back(out));
    EXPECT_EQ(t.width, c.thumbnail_width);
    EXPECT_EQ(t.height, c.thumbnail_height);
    expect_red_over_black(t);
  }
}

TEST_F(PicexeThumbnail, OutputsAndRefusals) {
  const fs::path exe = picture("P.EXE", "12h", 640, 480);
  // With "-" as OUT the PNG itself is the standard output, so nothing else may be mixed into it.
  const ToolRun piped = run({"thumbnail", exe.string(), "-", "-q"});
  ASSERT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(builder::read_png(std::vector<uint8_t>(piped.out.begin(), piped.out.end())).width, 256);

  const auto bytes = read_back(exe);
  // Loses only its last 100 bytes, so the headers and most of the picture are still there to
  // decode.
  const fs::path cut = write("CUT.EXE", std::vector<uint8_t>(bytes.begin(), bytes.end() - 100));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    const char* in_stderr;
    // Whether T.png must exist after the run; a failing exit code does not rule it out, as the cut
    // file shows.
    bool written;
  };
  const std::string out = (dir_ / "T.png").string();
  // Exit code 2 goes with a command line that cannot be carried out, 1 with an input file that is
  // wrong or incomplete.
  const Case cases[] = {
      {"a name it does not write",
       {"thumbnail", exe.string(), (dir_ / "T.jpg").string()},
       2,
       "thumbnail writes PNG images, not .jpg",
       false},
      {"a size too small", {"thumbnail", exe.string(), out, "--size", "0"}, 2, "--size", false},
      {"no output", {"thumbnail", exe.string()}, 2, "no OUT given", false},
      {"not a picture executable",
       {"thumbnail", (dir_ / "IN.PNG").string(), out},
       1,
       "not a picture executable",
       false},
      {"a file cut short: what decodes", {"thumbnail", cut.string(), out}, 1, "incomplete", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this a thumbnail from an earlier case would satisfy or spoil the check for
    // existence. Removing a file that is not there is no error.
    fs::remove(out);
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
    // rfind from position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(r.err.rfind("picexe thumbnail: ", 0), 0u) << r.err;
    EXPECT_EQ(fs::exists(out), c.written);
  }
}

// As a file manager does it: the installed entry's command line, with its %s, %i and %o,
// for a file the installed MIME type names; the type told by the content, not the name.
TEST_F(PicexeThumbnail, InstalledEntryAndType) {
  const fs::path prefix = dir_ / "prefix";
  ASSERT_TRUE(install_into(prefix));
  const std::string entry = slurp(prefix / "share" / "thumbnailers" / "picexe.thumbnailer");
  ASSERT_EQ(entry.rfind("[Thumbnailer Entry]\n", 0), 0u) << entry;
  std::string exec, types;
  for (const std::string& line : lines_of(entry)) {
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    if (line.rfind("MimeType=", 0) == 0) types = line.substr(9);
  }
  ASSERT_FALSE(exec.empty() || types.empty()) << entry;
  // The key holds a list separated by semicolons; the first type is taken, or the whole value if
  // there is no semicolon.
  const std::string type = types.substr(0, types.find(';'));

  const fs::path exe = picture("PICTURE.EXE", "13h", 320, 200);
  // The space in the name makes the command fail unless the substituted path stays one argument.
  const fs::path out = dir_ / "thumbnail output.png";
  // Replaces the first occurrence of each two-character field. A field missing from the entry
  // makes find return npos, and replace then throws, which fails the test.
  for (const auto& [field, value] : std::vector<std::pair<std::string, std::string>>{
           {"%s", "128"}, {"%i", shell_quoted(exe.string())}, {"%o", shell_quoted(out.string())}})
    exec.replace(exec.find(field), 2, value);
  // The scratch bin directory comes first in PATH, so a bare program name in Exec finds the
  // installed copy before any other on the system.
  const std::string command =
      "PATH=" + shell_quoted((prefix / "bin").string()) + ":\"$PATH\" " + exec + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto t = builder::read_png(read_back(out));
  EXPECT_EQ(t.width, 128);
  EXPECT_EQ(t.height, 96);
  expect_red_over_black(t);

  // The MIME database with this type, asked as a file manager asks it.
  const fs::path share = prefix / "share";
  ASSERT_NE(slurp(share / "mime" / "packages" / "picexe.xml").find("type=\"" + type + "\""),
            std::string::npos);
  // The scratch share directory is searched first; /usr/share stays behind it so that the system's
  // ordinary types are known too.
  const std::string data_dirs = "XDG_DATA_DIRS=" + shell_quoted(share.string()) + ":/usr/share";
  const std::string update = data_dirs + " update-mime-database " +
                             shell_quoted((share / "mime").string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(update.c_str()), 0) << "is shared-mime-info installed?";
  // XDG_DATA_HOME points into the scratch directory to keep the user's own MIME settings out of
  // the answer. The reply goes through a file because std::system returns only a status.
  const auto type_of = [&](const fs::path& file) {
    const fs::path said = dir_ / "type";
    const std::string query = data_dirs +
                              " XDG_DATA_HOME=" + shell_quoted((dir_ / "home").string()) +
                              " gio info -a standard::content-type " + shell_quoted(file.string()) +
                              " >" + shell_quoted(said.string());
    EXPECT_EQ(std::system(query.c_str()), 0) << "is gio (libglib2.0-bin) installed?";
    const std::string line = line_with(slurp(said), "standard::content-type: ");
    return line.substr(line.find(": ") + 2);
  };
  // A DOS program that is no picture: MZ and a header, no banner or marker.
  std::vector<uint8_t> plain(3000, 0);
  // The header agrees with the file's size: 6 pages with 1B8h = 440 bytes in the last make 5 x 512
  // + 440 = 3000. The 2 at offset 8 is the header's length in paragraphs, 32 bytes.
  plain[0] = 'M';
  plain[1] = 'Z';
  plain[2] = 0xB8;
  plain[3] = 0x01;
  plain[4] = 6;
  plain[8] = 2;
  const fs::path plain_exe = write("PLAIN.EXE", plain);
  const fs::path renamed = write("picture.bin", read_back(exe));
  EXPECT_EQ(type_of(exe), type);
  EXPECT_EQ(type_of(renamed), type) << "told by the name";
  EXPECT_NE(type_of(plain_exe), type) << "told by the name alone";
  // An empty answer would also differ from the picture type, so the check above needs this one.
  EXPECT_FALSE(type_of(plain_exe).empty());
}

}  // namespace
