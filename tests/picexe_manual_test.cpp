// The manual of picexe: help for the tool and for every subcommand, and the manual page
// that the build puts beside the binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/support/picexe_tool.h"
#include "tools/player/machines.h"

namespace {

using namespace picexe_test;

// The subcommands that `picexe help` lists: the first word of each line under
// "Subcommands:" up to the next empty line.
std::vector<std::string> listed_subcommands(const std::string& help) {
  std::vector<std::string> names;
  bool in_list = false;
  for (const std::string& line : lines_of(help)) {
    if (line == "Subcommands:") {
      in_list = true;
    } else if (in_list) {
      if (line.empty()) break;
      const size_t begin = line.find_first_not_of(' ');
      if (begin == std::string::npos || begin > 4) continue;  // a wrapped description
      names.push_back(line.substr(begin, line.find(' ', begin) - begin));
    }
  }
  return names;
}

class PicexeManual : public PicexeTool {
 protected:
  std::vector<std::string> subcommands() {
    const ToolRun r = run({"help"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return listed_subcommands(r.out);
  }
};

TEST_F(PicexeManual, HelpListsTheSubcommandsAndTheExitCodes) {
  const ToolRun r = run({"help"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, run({"--help"}).out);
  const auto names = listed_subcommands(r.out);
  for (const char* name : {"build", "extract", "wrap", "info", "restub", "check", "help"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << "\n" << r.out;
  EXPECT_NE(r.out.find("Exit codes: 0 success; 1 a damaged or unusable picture file; 2 a usage"),
            std::string::npos)
      << r.out;
}

// Every subcommand: the same help from "help NAME" and "NAME --help", with its usage, an
// example and its exit codes.
TEST_F(PicexeManual, EverySubcommandHasHelpWithAnExample) {
  for (const std::string& name : subcommands()) {
    SCOPED_TRACE(name);
    const ToolRun h = run({"help", name});
    EXPECT_EQ(h.exit_code, 0) << h.err;
    const ToolRun flag = run({name, "--help"});
    EXPECT_EQ(flag.exit_code, 0) << flag.err;
    EXPECT_EQ(h.out, flag.out);
    EXPECT_NE(h.out.find("Usage: picexe " + name + " "), std::string::npos) << h.out;
    EXPECT_NE(h.out.find("\n  picexe " + name), std::string::npos) << "no example\n" << h.out;
    if (name != "help") {
      EXPECT_NE(h.out.find("Exit codes: 0 "), std::string::npos) << h.out;
    }
  }
}

TEST_F(PicexeManual, HelpOfAnUnknownSubcommand) {
  const ToolRun r = run({"help", "unpack"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find("no subcommand unpack; there are wrap, "), std::string::npos) << r.err;
}

// The manual page: beside the binary, free of roff warnings, with a section, an example
// and the options of each subcommand (play as well, which the page describes from its
// options), and the exit codes.
TEST_F(PicexeManual, ManualPage) {
  const fs::path page = tool_.parent_path() / "picexe.1";
  ASSERT_TRUE(fs::exists(page)) << page;
  const std::string roff = slurp(page);

  const fs::path warnings = dir_ / "groff.txt";
  const std::string lint =
      "groff -man -ww -z " + shell_quoted(page.string()) + " 2>" + shell_quoted(warnings.string());
  ASSERT_EQ(std::system(lint.c_str()), 0) << "groff failed (is groff-base installed?)";
  EXPECT_EQ(slurp(warnings), "");

  std::set<std::string> names;
  for (const std::string& n : subcommands()) names.insert(n);
  names.insert("play");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const size_t section = roff.find("\n.SS \"" + name);
    ASSERT_NE(section, std::string::npos) << "no section for " << name;
    const size_t end = roff.find("\n.S", section + 1);
    const std::string text = roff.substr(section, end - section);
    EXPECT_NE(text.find(".EX\npicexe " + name), std::string::npos) << "no example\n" << text;
    if (name == "help") continue;
    // Every option the tool's help lists is in the section.
    const std::string help = run({"help", name}).out;
    for (const std::string& line : lines_of(help)) {
      const size_t dash = line.find("--");
      if (line.rfind("  -", 0) != 0 || dash == std::string::npos ||
          line.find("--help") != std::string::npos)
        continue;
      const std::string option = line.substr(dash, line.find_first_of(" ,", dash) - dash);
      std::string escaped;
      for (char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_NE(text.find(escaped), std::string::npos) << option << " missing from the page";
    }
  }
  for (const char* play_option :
       {"\\-\\-machine", "\\-\\-keys", "\\-\\-snapshot", "\\-\\-headless"})
    EXPECT_NE(roff.find(play_option), std::string::npos) << play_option;
  // Every machine play takes, with its description, in play's section.
  const size_t play = roff.find("\n.SS \"play");
  const std::string play_text = roff.substr(play, roff.find("\n.SS", play + 1) - play);
  for (const player::MachineChoice& m : player::machine_choices()) {
    std::string row = std::string("\n.B ") + m.name + "\n" + m.description + "\n";
    for (size_t at = row.find('-'); at != std::string::npos; at = row.find('-', at + 2))
      row.replace(at, 1, "\\-");
    EXPECT_NE(play_text.find(row), std::string::npos) << m.name << " missing from play's section";
  }
  const size_t exit_status = roff.find("\n.SH EXIT STATUS");
  ASSERT_NE(exit_status, std::string::npos);
  for (const char* code : {"\n.B 0\n", "\n.B 1\n", "\n.B 2\n"})
    EXPECT_NE(roff.find(code, exit_status), std::string::npos) << code;
}

// A command line picexe cannot parse: one line that names the subcommand and its help.
TEST_F(PicexeManual, UsageErrorsAreOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* line_begins;
  };
  const Case cases[] = {
      {{"info"},
       "picexe info: no FILE given: the picture executables, - for standard input (picexe help "
       "info shows the usage)"},
      // The choices by name, not CLI11's map of them.
      {{"build", "x.png", "-o", "X.EXE", "--fit", "zoom"},
       "picexe build: --fit: zoom is not a choice; give auto, fit, fill, stretch or crop "
       "(picexe help build shows the usage)"},
      // A value is never taken from the next word unless it is one.
      {{"build", "--dither", "x.png", "-o", "X.EXE"},
       "picexe build: --dither: x.png is not a choice; give best, fs or none"},
      {{"build", "x.png", "-o", "X.EXE", "--dither"},
       "picexe build: --dither needs a value: best, fs or none"},
      {{"build", "x.png"}, "picexe build: --output (-o) OUT.EXE is required: the picture"},
      {{"build", "x.png", "y.png", "-o", "X.EXE"}, "picexe build: unexpected argument y.png"},
      {{"check", "--frobnicate", "X.EXE"}, "picexe check: --frobnicate is not an option of check"},
      {{"check", "--jsno", "X.EXE"},
       "picexe check: --jsno is not an option of check; did you mean --json?"},
      {{"extract", "X.EXE", "--output"}, "picexe extract: --output (-o) needs a value: OUT.PNG"},
      {{"extract", "X.EXE", "-q", "-v", "-o", "X.PNG"},
       "picexe extract: --quiet excludes --verbose"},
      // A misspelt subcommand, in the order it was typed.
      {{"biuld", "x.png", "-o", "X.EXE"},
       "picexe: biuld is not a subcommand; did you mean build? (picexe help shows the usage)"},
      {{"unpack"}, "picexe: unpack is not a subcommand; the subcommands are wrap, info, build, "},
      {{}, "picexe: a subcommand is required: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line_begins);
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_code, 2);
    ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind(c.line_begins, 0), 0u) << r.err;
  }
}

}  // namespace
