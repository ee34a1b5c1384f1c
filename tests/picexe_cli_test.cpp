// The command line that every subcommand shares: the version, standard input and output
// as "-", status lines on standard error only, -q, -v and -n, several files for info,
// JSON for scripts, the names extract writes, and the shell completion.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "builder/image.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "testing/fixtures.h"
#include "tests/support/picexe_tool.h"

namespace {

using namespace picexe_test;

// Runs the built picexe tool with chosen arguments and checks the exit code, standard output and
// standard error that come back in a ToolRun, along with the files left in dir_. PicexeCli makes
// its input files afresh in SetUp for each test, and paths() turns their short names into full
// paths before run() gets them. Tests that loop over a table of cases share dir_ between passes,
// so they overwrite or remove outputs as they go. PicexeCompletion needs none of these inputs: it
// sources the completion script in bash and compares the words it offers, then checks an installed
// copy.
class PicexeCli : public PicexeTool {
 protected:
  // GOOD.EXE, CUT.EXE (damaged), GOOD.BIN (its payload), GOOD.PNG (a small image).
  void SetUp() override {
    // The base class goes first, because write() and dir_, used below, belong to it.
    PicexeTool::SetUp();
    // The Json test expects these numbers back: mode 0x12, 400 bytes a plane, four streams. The
    // status line of extract, 640x480 in mode 12h, rests on the same mode, so a change here must
    // be carried into those tests.
    const auto payload = builder::assemble_payload(fixture::planar_parts(0x12, 400, true));
    const auto exe = builder::wrap_payload(payload);
    good_ = write("GOOD.EXE", exe);
    // The bytes go from the end, so the loss falls on the stream data: Json expects
    // streams_decode_exactly to fail for this file.
    cut_ = write("CUT.EXE", std::vector<uint8_t>(exe.begin(), exe.end() - 9));
    write("GOOD.BIN", payload);
    png_ = write("GOOD.PNG", builder::write_png(fixture::photo_like_image(64, 40)));
  }
  // A name in the test's directory for an argument: GOOD.*, CUT.EXE, OUT*.
  std::vector<std::string> paths(const std::vector<std::string>& args) {
    // rfind(prefix, 0) can match only at position 0, so it tests how the argument begins. GOOD.PNG
    // becomes a path in dir_, while "-", the options and NOSUCH.EXE pass through unchanged. A new
    // input file needs a name that fits these rules, or its full path spelled out.
    std::vector<std::string> out;
    for (const std::string& a : args)
      out.push_back(a.rfind("GOOD.", 0) == 0 || a.rfind("OUT", 0) == 0 || a == "CUT.EXE"
                        ? (dir_ / a).string()
                        : a);
    return out;
  }
  // Full paths for tests that need them outside paths(), as in shell redirects and expected
  // messages. GOOD.BIN has no field, since it is used only by name.
  fs::path good_, cut_, png_;
};

TEST_F(PicexeCli, VersionOnStandardOutput) {
  const ToolRun flag = run({"--version"});
  EXPECT_EQ(flag.exit_code, 0) << flag.err;
  EXPECT_EQ(flag.err, "");
  // Must hold before the next line, since substr(7) throws on output shorter than the seven
  // characters of "picexe ".
  ASSERT_EQ(flag.out.rfind("picexe ", 0), 0u) << flag.out;
  // Drops the seven characters in front and the newline at the end, eight in all: "picexe 1.2"
  // with its newline is 11 long, which leaves the 3 characters "1.2".
  const std::string number = flag.out.substr(7, flag.out.size() - 8);
  EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << flag.out;
  EXPECT_EQ(flag.out.back(), '\n');
  const ToolRun word = run({"version"});
  EXPECT_EQ(word.exit_code, 0) << word.err;
  EXPECT_EQ(word.out, flag.out);
}

// "-" as the input of build and the output of extract and build: the same bytes as
// through files, and standard output holds nothing but them.
TEST_F(PicexeCli, DashIsStandardInputAndOutput) {
  // The later builds repeat these options, so that their executables can be compared with OUT1.EXE
  // byte for byte.
  const ToolRun file = run(paths({"build", "GOOD.PNG", "-o", "OUT1.EXE", "--dither", "none"}));
  ASSERT_EQ(file.exit_code, 0) << file.err;
  EXPECT_EQ(file.out, "");
  // A redirect from a regular file, in shell text, hence the quoting; the run fed by cat below
  // covers a real pipe.
  const std::string from_pipe = "<" + shell_quoted(png_.string());
  const ToolRun in = run(paths({"build", "-", "-o", "OUT2.EXE", "--dither", "none"}),
                         Setup{"", "", 0, false, from_pipe});
  ASSERT_EQ(in.exit_code, 0) << in.err;
  EXPECT_EQ(read_back(dir_ / "OUT2.EXE"), read_back(dir_ / "OUT1.EXE"));
  // Through a real pipe too, which a file name may not be.
  const ToolRun piped = run(paths({"build", "-", "-o", "-", "--dither", "none"}),
                            Setup{"", "", 0, false, "", "cat " + shell_quoted(png_.string())});
  ASSERT_EQ(piped.exit_code, 0) << piped.err;
  // Compared whole, so a single status line mixed into standard output would fail here.
  EXPECT_EQ(piped.out, slurp(dir_ / "OUT1.EXE"));
  EXPECT_NE(piped.err.find("picexe build: wrote standard output: "), std::string::npos)
      << piped.err;

  ASSERT_EQ(run(paths({"extract", "GOOD.EXE", "-o", "OUT.png"})).exit_code, 0);
  const ToolRun x = run(paths({"extract", "GOOD.EXE", "-o", "-"}));
  ASSERT_EQ(x.exit_code, 0) << x.err;
  EXPECT_EQ(x.out, slurp(dir_ / "OUT.png"));
  // Equality, not a search: the status line must be all that standard error holds.
  EXPECT_EQ(x.err, "picexe extract: wrote standard output: 640x480, mode 12h\n");
  // With no file name to report, check calls its input "standard input".
  const ToolRun info =
      run({"check", "-"}, Setup{"", "", 0, false, "<" + shell_quoted(good_.string())});
  EXPECT_EQ(info.exit_code, 0) << info.err;
  EXPECT_EQ(info.out.rfind("standard input: well formed", 0), 0u) << info.out;
}

// -q leaves errors only, -v adds what was read and how long it took; on every
// subcommand, and never on standard output.
TEST_F(PicexeCli, QuietAndVerbose) {
  struct Case {
    std::vector<std::string> args;
    const char* verbose_says;  // besides "done in"
  };
  const Case cases[] = {
      {{"build", "GOOD.PNG", "-o", "OUT.EXE", "--dither", "none"}, "reduced to"},
      {{"extract", "GOOD.EXE", "-o", "OUT.png"}, "read "},
      {{"extract", "GOOD.EXE", "-d", "OUT"}, "read "},
      {{"wrap", "GOOD.BIN", "-o", "OUT.EXE"}, "read "},
      {{"restub", "GOOD.EXE", "-o", "OUT.EXE"}, "read "},
      {{"info", "GOOD.EXE"}, "read "},
      {{"check", "GOOD.EXE"}, "read "},
  };
  for (const Case& c : cases) {
    // The last argument tells apart the two extract cases, which become "extract OUT.png" and
    // "extract OUT".
    const std::string name = c.args[0] + " " + c.args[c.args.size() - 1];
    SCOPED_TRACE(name);
    std::vector<std::string> quiet = c.args;
    quiet.push_back("-q");
    const ToolRun q = run(paths(quiet));
    EXPECT_EQ(q.exit_code, 0) << q.err;
    EXPECT_EQ(q.err, "");
    // info and check put their findings on standard output, so their quiet output is tested after
    // the loop instead.
    if (c.args[0] != "info" && c.args[0] != "check") {
      EXPECT_EQ(q.out, "");
    }
    // The quiet run's output is still there, so this run also has to overwrite it without
    // complaint.
    std::vector<std::string> verbose = c.args;
    verbose.push_back("--verbose");
    const ToolRun v = run(paths(verbose));
    EXPECT_EQ(v.exit_code, 0) << v.err;
    EXPECT_NE(v.err.find(c.verbose_says), std::string::npos) << v.err;
    EXPECT_NE(v.err.find("picexe " + c.args[0] + ": done in "), std::string::npos) << v.err;
    for (const std::string& line : lines_of(v.err))
      EXPECT_EQ(line.rfind("picexe " + c.args[0] + ": ", 0), 0u) << line;
    // Clears the directory that extract -d made; for the other cases there is nothing of that name
    // and the call does nothing.
    fs::remove_all(dir_ / "OUT");
  }
  // Under -q, check and info report only the files that are not well formed.
  const ToolRun check = run(paths({"check", "-q", "GOOD.EXE", "CUT.EXE"}));
  // The 1 comes from CUT.EXE alone, which also gives the only line; GOOD.EXE passes in silence.
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_EQ(lines_of(check.out).size(), 1u) << check.out;
  EXPECT_NE(check.out.find("CUT.EXE: damaged"), std::string::npos) << check.out;
  const ToolRun info = run(paths({"info", "-q", "GOOD.EXE"}));
  EXPECT_EQ(info.exit_code, 0);
  EXPECT_EQ(info.out, "");
}

// -n leaves an output that exists as it is, says so and ends with 2; without the file
// it writes as usual.
TEST_F(PicexeCli, NoClobber) {
  struct Case {
    std::vector<std::string> args;
    const char* existing;  // the output that is there already
    // A field because play ends with 252 where the other subcommands end with 2.
    int exit_code;
  };
  const Case cases[] = {
      {{"build", "GOOD.PNG", "-o", "OUT.EXE", "--dither", "none", "-n"}, "OUT.EXE", 2},
      {{"extract", "GOOD.EXE", "-o", "OUT.png", "--no-clobber"}, "OUT.png", 2},
      {{"extract", "GOOD.EXE", "-d", "OUT", "-n"}, "OUT/GOOD.png", 2},
      {{"wrap", "GOOD.BIN", "-o", "OUT.EXE", "-n"}, "OUT.EXE", 2},
      {{"restub", "GOOD.EXE", "-o", "OUT.EXE", "-n"}, "OUT.EXE", 2},
      {{"play", "GOOD.EXE", "--headless", "--snapshot", "OUT.png", "-n", "--", "/T1"},
       "OUT.png",
       252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.existing);
    const fs::path existing = dir_ / c.existing;
    // Needed for OUT/GOOD.png, whose directory does not exist yet; for the other cases the parent
    // is dir_ itself.
    fs::create_directories(existing.parent_path());
    // Four known bytes: the refused run must leave them as they are, and the later run must give a
    // file larger than 4 bytes.
    write(c.existing, {'k', 'e', 'e', 'p'});
    const ToolRun r = run(paths(c.args));
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(existing.string() + " exists: not overwritten (--no-clobber)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(slurp(existing), "keep");
    std::vector<std::string> leftovers;
    // A refused run must not leave a partly written .part file beside the output either.
    for (const auto& e : fs::directory_iterator(existing.parent_path()))
      if (e.path().extension() == ".part") leftovers.push_back(e.path().string());
    // The message is evaluated only on failure, when the list has an element, so front() is valid
    // there.
    EXPECT_TRUE(leftovers.empty()) << leftovers.front();

    // The same arguments, still with -n, must succeed once the file is gone.
    fs::remove(existing);
    const ToolRun fresh = run(paths(c.args));
    EXPECT_EQ(fresh.exit_code, 0) << fresh.err;
    EXPECT_GT(fs::file_size(existing), 4u);
    fs::remove_all(dir_ / "OUT");
  }
}

// info takes several files; the exit code is the worst of them.
TEST_F(PicexeCli, InfoOfSeveralFiles) {
  const ToolRun r = run(paths({"info", "GOOD.EXE", "CUT.EXE", "GOOD.EXE"}));
  // The damaged file stands between two good ones, so neither the first nor the last file's code
  // would give 1.
  EXPECT_EQ(r.exit_code, 1);
  size_t reports = 0;
  // The comparison counts as 0 or 1, so this adds up the lines that begin a report.
  for (const std::string& line : lines_of(r.out)) reports += line.rfind("file:", 0) == 0;
  EXPECT_EQ(reports, 3u) << r.out;
  EXPECT_NE(r.out.find("\n\nfile:"), std::string::npos) << "no blank line between reports";
  EXPECT_NE(r.err.find("picexe info: " + cut_.string() + " is not a well-formed"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(run(paths({"info", "GOOD.EXE", "NOSUCH.EXE"})).exit_code, 2);
}

// One JSON object a line per file, the conditions by name; also for a file that cannot
// be read, and for a name that is no UTF-8.
TEST_F(PicexeCli, Json) {
  // The byte 0xFF occurs nowhere in valid UTF-8, and the JSON parser rejects strings that are not
  // UTF-8, so parsing this file's line below shows that the name was made representable. The dot
  // ends the hex escape; a hex digit there would be taken into it.
  const fs::path odd = write("ODD\xFF.EXE", read_back(good_));
  const ToolRun r = run({"info", "--json", good_.string(), cut_.string(), odd.string(),
                         (dir_ / "NOSUCH.EXE").string()});
  // The four files give 0, 1, 0 and 2, and the worst is reported.
  EXPECT_EQ(r.exit_code, 2) << r.err;
  const auto lines = lines_of(r.out);
  // Stops the test here, since the lines are indexed up to 3 below.
  ASSERT_EQ(lines.size(), 4u) << r.out;
  const auto good = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(good["file"], good_.string());
  EXPECT_EQ(good["well_formed"], true);
  EXPECT_EQ(good["exit_code"], 0);
  EXPECT_EQ(good["layout"], "this viewer stub");
  EXPECT_EQ(good["picture"]["mode"], 0x12);
  EXPECT_EQ(good["picture"]["plane_byte_count"], 400);
  EXPECT_EQ(good["picture"]["streams"].size(), 4u);
  EXPECT_EQ(good["length"], fs::file_size(good_));
  for (const char* key : {"executable_header", "image_pages", "banner_stub_end_marker",
                          "dac_table_register_block", "streams_decode_exactly"})
    EXPECT_EQ(good["conditions"][key]["verdict"], "pass") << key;
  const auto cut = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(cut["well_formed"], false);
  EXPECT_EQ(cut["exit_code"], 1);
  EXPECT_EQ(cut["conditions"]["streams_decode_exactly"]["verdict"], "fail");
  // Name and number are both held, so renumbering the conditions fails here.
  EXPECT_EQ(cut["conditions"]["streams_decode_exactly"]["number"], 5);
  EXPECT_EQ(nlohmann::json::parse(lines[2])["well_formed"], true);
  const auto missing = nlohmann::json::parse(lines[3]);
  EXPECT_EQ(missing["exit_code"], 2);
  EXPECT_NE(missing["error"].get<std::string>().find("cannot read"), std::string::npos);

  // One file for each verdict, in the order of the two arrays below. The PNG can be read but is no
  // picture executable, so it gets 1 like the damaged file, not the 2 of a file that cannot be
  // read.
  const ToolRun c = run({"check", "--json", good_.string(), cut_.string(), png_.string(),
                         (dir_ / "NOSUCH.EXE").string()});
  EXPECT_EQ(c.exit_code, 2);
  const auto verdicts = lines_of(c.out);
  ASSERT_EQ(verdicts.size(), 4u) << c.out;
  const char* expected[] = {"well formed", "damaged", "not a picture executable", "unreadable"};
  const int codes[] = {0, 1, 1, 2};
  for (size_t k = 0; k < 4; ++k) {
    const auto j = nlohmann::json::parse(verdicts[k]);
    EXPECT_EQ(j["verdict"], expected[k]) << verdicts[k];
    EXPECT_EQ(j["exit_code"], codes[k]) << verdicts[k];
  }
  EXPECT_EQ(nlohmann::json::parse(verdicts[1])["conditions"]["streams_decode_exactly"]["verdict"],
            "fail");
  // On this non-const temporary, [] yields null for a missing key, so an absent field passes as
  // well as a null one.
  EXPECT_TRUE(nlohmann::json::parse(verdicts[3])["conditions"].is_null());
}

// extract writes PNG: a name that says otherwise is refused before anything is done.
TEST_F(PicexeCli, ExtractOutputNames) {
  struct Case {
    const char* output;
    bool written;
  };
  // Only the last extension counts, so OUT.png.bak is refused; its case does not matter, and a
  // name without one is used as it stands.
  const Case cases[] = {{"OUT.EXE", false}, {"OUT.jpg", false}, {"OUT.png.bak", false},
                        {"OUT.png", true},  {"OUT.PNG", true},  {"OUT", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const ToolRun r = run(paths({"extract", "GOOD.EXE", "-o", c.output}));
    EXPECT_EQ(r.exit_code, c.written ? 0 : 2) << r.err;
    EXPECT_EQ(fs::exists(dir_ / c.output), c.written);
    if (!c.written) {
      EXPECT_NE(r.err.find("extract writes PNG images"), std::string::npos) << r.err;
    }
    fs::remove(dir_ / c.output);
  }
}

// --aspect: the picture in the monitor's 4:3 shape, its width kept.
TEST_F(PicexeCli, ExtractAspect) {
  // shown_height is width * 3 / 4: 320 gives 240 and 640 gives 480. Mode 12h has that height
  // already.
  struct Case {
    const char* mode;
    int width, height, shown_height;
  };
  const Case cases[] = {{"13h", 320, 200, 240}, {"10h", 640, 350, 480}, {"12h", 640, 480, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Stripes across: resampling keeps their order from the top.
    builder::RgbImage image(c.width, c.height);
    // The first channel is 255 in the upper half and 0 in the lower: for 200 rows, 0 to 99 and 100
    // to 199.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) image.at(x, y)[0] = y < c.height / 2 ? 255 : 0;
    write("IN.PNG", builder::write_png(image));
    ASSERT_EQ(run({"build", (dir_ / "IN.PNG").string(), "-o", (dir_ / "P.EXE").string(), "--mode",
                   c.mode, "--dither", "none"})
                  .exit_code,
              0);
    // The picture without --aspect, to compare with when no reshaping is due.
    const ToolRun plain = run({"extract", (dir_ / "P.EXE").string(), "-o", "-"});
    const ToolRun r = run({"extract", (dir_ / "P.EXE").string(), "-o", "-", "--aspect"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto shown = builder::read_png(std::vector<uint8_t>(r.out.begin(), r.out.end()));
    EXPECT_EQ(shown.width, c.width);
    EXPECT_EQ(shown.height, c.shown_height);
    if (c.shown_height == c.height) {
      EXPECT_EQ(r.out, plain.out) << "a square-pixel picture is written as it is";
      continue;
    }
    EXPECT_NE(r.err.find("in its displayed shape"), std::string::npos) << r.err;
    // Samples the middle of each half, far from the edge where resampling blends rows: of 240
    // rows, 60 and 180, with the edge at 120. Limits instead of exact values leave room for colour
    // reduction.
    EXPECT_GT(shown.at(c.width / 2, c.shown_height / 4)[0], 200);
    EXPECT_LT(shown.at(c.width / 2, c.shown_height * 3 / 4)[0], 50);
  }
}

// The completion script that the build made, sourced in bash and asked as bash asks it.
class PicexeCompletion : public PicexeTool {
 protected:
  // Returns the words offered for the last word of `line`. "--dither=f" is split into "--dither",
  // "=" and "f". read drops a trailing blank, so an empty word is added for a line that ends in
  // one, meaning that a new word is being started. COMP_CWORD is then the index of the last word:
  // 4 for "picexe build --dither=f".
  std::vector<std::string> complete(const std::string& line) {
    const fs::path script = tool_.parent_path() / "picexe.bash";
    EXPECT_TRUE(fs::exists(script)) << script;
    const fs::path out = dir_ / "words";
    // COMP_WORDS as bash splits the line: at blanks, and "=" a word of its own.
    const std::string command =
        "bash -c " +
        shell_quoted("source " + shell_quoted(script.string()) + " && line=" + shell_quoted(line) +
                     " && line=${line//=/ = } && read -ra COMP_WORDS <<<\"$line\" && "
                     "[[ $line == *' ' ]] && COMP_WORDS+=(''); COMP_CWORD=$((${#COMP_WORDS[@]} - "
                     "1)); _picexe && printf '%s\\n' \"${COMPREPLY[@]}\"") +
        " >" + shell_quoted(out.string());
    // The semicolon after the trailing-blank test matters: that test fails for a line without the
    // blank, and the rest must still run. The status seen here is that of _picexe and printf.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return lines_of(slurp(out));
  }
};

TEST_F(PicexeCompletion, OffersSubcommandsOptionsAndValues) {
  struct Case {
    const char* line;
    // The complete list, not a sample: a new subcommand, option or value must be added to the
    // cases that offer it.
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {"picexe ",
       {"wrap", "info", "build", "extract", "thumbnail", "restub", "check", "modes", "play",
        "version", "completion", "help", "--help", "--version"}},
      {"picexe ex", {"extract"}},
      {"picexe build --chipset ",
       {"none", "ati", "everex", "trident", "video7", "paradise", "chips", "et3000", "et4000",
        "aheada", "aheadb", "oak"}},
      {"picexe build photo.png --chipset et", {"et3000", "et4000"}},
      {"picexe modes --chipset a", {"ati", "aheada", "aheadb"}},
      {"picexe build --dither=", {"best", "fs", "none"}},
      {"picexe build --dither=f", {"fs"}},
      {"picexe build --fit ", {"auto", "fit", "fill", "stretch", "crop"}},
      {"picexe build --mode 1024", {"1024x768x16", "1024x768x256"}},
      {"picexe build --di", {"--dither"}},
      {"picexe extract -",
       {"-h", "--help", "-o", "--output", "-d", "--directory", "--aspect", "--rgb", "-j", "--jobs",
        "-q", "--quiet", "-v", "--verbose", "-n", "--no-clobber"}},
      {"picexe play --machine e", {"ega", "ega-mono", "everex", "et3000", "et4000"}},
      {"picexe play --scale ", {"smooth", "nearest"}},
      {"picexe help b", {"build"}},
      {"picexe completion ", {"bash"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Both lists are sorted below, so order is free, but a missing, extra or repeated word fails.
    std::vector<std::string> got = complete(c.line), want = c.offered;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

// cmake --install puts the completion where bash-completion looks, with the manual page.
TEST_F(PicexeCompletion, InstalledWithTheTool) {
  const fs::path prefix = dir_ / "prefix";
  ASSERT_TRUE(install_into(prefix));
  // bash-completion loads a script by the name of the command, hence no .bash ending here.
  const fs::path installed = prefix / "share" / "bash-completion" / "completions" / "picexe";
  ASSERT_TRUE(fs::exists(installed));
  // Ties the installed file to what the tool itself prints, so the two cannot drift apart.
  EXPECT_EQ(slurp(installed), run({"completion", "bash"}).out);
  EXPECT_TRUE(fs::exists(prefix / "share" / "man" / "man1" / "picexe.1"));
  EXPECT_TRUE(fs::exists(prefix / "bin" / "picexe"));
}

}  // namespace
