// How picexe prints the names of files: as they are, unless a name holds what would
// break a line or reach the terminal as a control (a line end, an escape sequence, a
// byte that is no UTF-8), which is printed quoted, as a shell's $'...' writes it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "builder/payload.h"
#include "builder/picture_file.h"
#include "testing/fixtures.h"
#include "tests/support/picexe_tool.h"

namespace {

using namespace picexe_test;

struct NameCase {
  const char* name;
  std::string file;     // the file's name
  std::string printed;  // how every message prints it
};

const NameCase name_cases[] = {
    {"Plain", "GOOD.EXE", "GOOD.EXE"},
    {"BlanksQuotesAndUtf8StayPlain", "it's my pict\xC3\xBCre.exe", "it's my pict\xC3\xBCre.exe"},
    {"LineEnd", "a\nb.exe", "$'a\\nb.exe'"},
    {"TabAndCarriageReturn", "a\tb\rc.exe", "$'a\\tb\\rc.exe'"},
    {"EscapeSequence", "\x1b[2J\x1b[31mred.exe", "$'\\x1B[2J\\x1B[31mred.exe'"},
    {"Delete", "a\x7f.exe", "$'a\\x7F.exe'"},
    {"ByteThatIsNoUtf8", "\xFF\xC3.exe", "$'\\xFF\\xC3.exe'"},
    {"OverlongUtf8", "\xC0\xAF.exe", "$'\\xC0\\xAF.exe'"},
    {"Utf8C1Control",
     "\xC2\x9B"
     "2J.exe",
     "$'\\xC2\\x9B2J.exe'"},
    {"QuoteAndBackslashInAQuotedName", "it's\\\x07.exe", "$'it\\'s\\\\\\x07.exe'"},
    {"BeginsLikeAQuotedName", "$'x'.exe", "$'$\\'x\\'.exe'"},
};

// check prints one line per file, and each name in it as the table says.
class PicexeNames : public PicexeTool {};

TEST_F(PicexeNames, CheckPrintsOneLinePerFileWithItsName) {
  const auto exe =
      builder::wrap_payload(builder::assemble_payload(fixture::planar_parts(0x12, 400, true)));
  std::vector<std::string> args = {"check"};
  for (const NameCase& c : name_cases) {
    write(c.file, exe);
    args.push_back(c.file);
  }
  const ToolRun r = run(args, Setup{"", "", 0, true});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), std::size(name_cases)) << r.out;
  for (size_t k = 0; k < lines.size(); ++k) {
    const NameCase& c = name_cases[k];
    EXPECT_EQ(lines[k], c.printed + ": well formed, mode 12h, planar, 4 streams") << c.name;
  }
}

struct MessageCase {
  const char* name;
  // Run in the test's directory. "NAME": a picture executable with a hostile name;
  // "NAME.png": an output beside it; "NONE": a missing file of another hostile name.
  std::vector<std::string> args;
  std::string printed;  // what must be printed, the quoted name in it
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class PicexeNameMessages : public PicexeTool, public testing::WithParamInterface<MessageCase> {};

// Every message that names a file quotes a hostile name: no raw control reaches the
// terminal, and each message stays on its line.
TEST_P(PicexeNameMessages, QuoteAHostileName) {
  const MessageCase& c = GetParam();
  const std::string hostile = "\x1b]0;x\x07\nA.EXE";
  write(hostile,
        builder::wrap_payload(builder::assemble_payload(fixture::planar_parts(0x12, 400, true))));
  std::vector<std::string> args;
  for (const std::string& a : c.args)
    args.push_back(a == "NAME"       ? hostile
                   : a == "NAME.png" ? hostile + ".png"
                   : a == "NONE"     ? "\x1b[2J" + hostile
                                     : a);
  const ToolRun r = run(args, Setup{"", "", 0, true});
  const std::string all = r.out + r.err;
  EXPECT_NE(all.find(c.printed), std::string::npos) << all;
  for (char ch : all)
    EXPECT_FALSE((static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == 0x7F)
        << "a raw control " << int(ch) << " in: " << all;
}

// The two names as printed, the first without its closing quote, so that a suffix can
// follow inside it.
const std::string hostile_shown = "$'\\x1B]0;x\\x07\\nA.EXE";
const std::string missing_shown = "$'\\x1B[2J\\x1B]0;x\\x07\\nA.EXE'";

const MessageCase message_cases[] = {
    {"InfoFileLine", {"info", "NAME"}, "file:                          " + hostile_shown + "'\n"},
    {"InfoOfAMissingFile",
     {"info", "NONE"},
     "picexe info: cannot read " + missing_shown + ": No such file"},
    {"CheckOfAMissingFile", {"check", "NONE"}, missing_shown + ": cannot be read: No such file"},
    {"ExtractWrote",
     {"extract", "NAME", "-o", "NAME.png"},
     "wrote " + hostile_shown + ".png': 640x480"},
    {"ExtractBatchWrote", {"extract", "NAME", "-d", "OUT"}, "wrote $'OUT/\\x1B]0;x\\x07\\nA.png'"},
    {"ExtractOfAMissingFile",
     {"extract", "NONE", "-o", "NAME.png"},
     "cannot read " + missing_shown},
    {"ExtractToAnExeName",
     {"extract", "NAME", "-o", "NAME"},
     "-o " + hostile_shown + "': extract writes PNG images, not .EXE"},
    {"RestubWrote", {"restub", "NAME", "-o", "NAME.png"}, " bytes from file offset "},
    {"WrapOfAMissingFile", {"wrap", "NONE", "-o", "NAME.png"}, "cannot read " + missing_shown},
    {"BuildOfAnExe",
     {"build", "NAME", "-o", "NAME.png"},
     "picexe build: " + hostile_shown + "': not an image of a format read here ("},
    {"PlayOfAMissingFile",
     {"play", "NONE", "--headless"},
     "picexe play: cannot read " + missing_shown},
    {"PlaySnapshotOverItsInput",
     {"play", "NAME", "--headless", "--snapshot", "NAME"},
     "will not write " + hostile_shown + "'"},
    {"UsageErrorNamingAFile", {"info", "NAME", "NAME"}, "A.EXE"},
};

INSTANTIATE_TEST_SUITE_P(Subcommands, PicexeNameMessages, testing::ValuesIn(message_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
