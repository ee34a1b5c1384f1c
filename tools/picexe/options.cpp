/*
 * Gives the subcommands one shared way to take flags, print messages and explain mistakes, and
 * writes the bash completion script. The flags are bound straight to a single settings record, so
 * the message printers obey them once CLI11 has parsed. Word lists are registered per option and
 * read back both by the error texts and by the completion script, so they have to be registered
 * before either is made. Misspelt subcommands and options go through the same search for a near
 * name.
 */
#include "options.h"

#include <algorithm>
#include <iostream>
#include <set>

#include "file_io.h"

namespace picexe {

namespace {

// Created on first use and kept for the whole run. The key is the option's address, so an entry is
// meant to be looked up only while its option lives.
std::map<const CLI::Option*, std::vector<std::string>>& words_of_options() {
  static std::map<const CLI::Option*, std::vector<std::string>> words;
  return words;
}

// The number of one-character edits (insert, delete, replace, swap two neighbours) that
// turn `a` into `b`.
size_t edits(const std::string& a, const std::string& b) {
  // d[i][j] is the cost of turning the first i letters of a into the first j letters of b, so the
  // answer ends up in the last cell.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  // Against an empty text the cost is plain: i deletions one way, j insertions the other.
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      // In order: drop a letter of a, add a letter of b, or go on from both, which is free when
      // the two letters agree.
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Swapped neighbours cost one edit instead of two replacements: "biuld" is 1 away from
      // "build". The tests of i and j keep the indexes two back from going below zero.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The one of `names` nearest to `word` when it is near: at most two edits, and fewer
// than half its letters; the first of equals.
std::optional<std::string> nearest(const std::string& word, const std::vector<std::string>& names) {
  std::optional<std::string> best;
  // An exclusive bound. A word of 4 letters gives min(3, 2) = 2, so one edit passes; from 5
  // letters on it is 3, so two pass; 1 or 2 letters need an exact match. The dashes of an option
  // count as letters here.
  size_t best_edits = std::min<size_t>(3, (word.size() + 1) / 2);
  for (const std::string& n : names) {
    // Only the typed word is lowered; a capital in a name would count as an edit.
    const size_t e = edits(CLI::detail::to_lower(word), n);
    if (e < best_edits) {
      best_edits = e;
      best = n;
    }
  }
  return best;
}

// With a filter CLI11 goes through the subcommands defined on app; without one it returns only
// those that the parse selected, as usage_error_line needs.
std::vector<std::string> subcommand_names(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* s : app.get_subcommands([](const CLI::App*) { return true; }))
    names.push_back(s->get_name());
  return names;
}

// CLI11 keeps long names without their dashes; they are put back so that the names compare
// directly with a word as typed.
std::vector<std::string> long_option_names(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* o : app.get_options())
    for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
  return names;
}

// An option as the user gave it in a message: "--output (-o)".
std::string option_words(const CLI::Option& o) {
  if (o.get_positional()) return o.get_name();
  // Without a long name the first short one stands alone, so an option that is not positional
  // needs at least one name of either kind.
  std::string s =
      o.get_lnames().empty() ? "-" + o.get_snames().front() : "--" + o.get_lnames().front();
  if (!o.get_lnames().empty() && !o.get_snames().empty()) s += " (-" + o.get_snames().front() + ")";
  return s;
}

// The option of `app` that CLI11 names `name` in a message ("-o,--output", "--dither",
// "file"), or none.
const CLI::Option* option_named(const CLI::App& app, const std::string& name) {
  // The three tests take the short form of the name, the full list of names, and the part before
  // the first comma: "-o,--output" is looked up as "-o". Without a comma the whole name is tried.
  for (const CLI::Option* o : app.get_options())
    if (o->get_name() == name || o->get_name(false, true) == name ||
        o->check_name(name.substr(0, name.find(','))))
      return o;
  return nullptr;
}

// Words registered only for completion do not make a closed list. The type name must also hold a
// "|", as add_choice_option gives it; otherwise the plain type name is shown.
std::string value_words(const CLI::Option& o) {
  if (const auto* words = completion_words(&o);
      words && o.get_type_name().find('|') != std::string::npos)
    return alternatives(*words);
  return o.get_type_name();
}

// The error of `e` in this tool's words, without the lead.
std::string error_text(const CLI::App& app, const CLI::Error& e) {
  // A branch below that cannot find its option or its leftover words falls through, and CLI11's
  // own text is returned in the end.
  std::string what = e.what();
  const std::string name = what.substr(0, what.find(':'));
  if (dynamic_cast<const CLI::RequiredError*>(&e)) {
    // "file is required" leaves "file". The search runs from the end, so only the last such phrase
    // is cut.
    const std::string missing = what.substr(0, what.rfind(" is required"));
    if (const CLI::Option* o = option_named(app, missing)) {
      if (o->get_positional()) return "no " + o->get_name() + " given: " + o->get_description();
      return option_words(*o) + " " + o->get_type_name() + " is required: " + o->get_description();
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
    if (const CLI::Option* o = option_named(app, name)) {
      if (o->get_positional()) return "no " + o->get_name() + " given: " + o->get_description();
      return option_words(*o) + " needs a value: " + value_words(*o);
    }
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
    const std::vector<std::string> extra = app.remaining();
    if (!extra.empty()) {
      const std::string& first = extra.front();
      // A lone "-" is treated as an argument, not as an option.
      if (first.size() > 1 && first[0] == '-') {
        // The value is cut off before the search: "--ouput=x.exe" is compared as "--ouput", or the
        // letters of the value would count as edits.
        const std::string word = first.substr(0, first.find('='));
        std::string text = word + " is not an option of " + app.get_name();
        if (const auto near = nearest(word, long_option_names(app)))
          text += "; did you mean " + *near + "?";
        return text;
      }
      // Only the first leftover is shown; three of them give "(and 2 more)".
      return "unexpected argument " + first +
             (extra.size() > 1 ? " (and " + std::to_string(extra.size() - 1) + " more)" : "");
    }
  }
  // If the message holds no colon, name is the whole of it and there is nothing to put after the
  // option, so the size test leaves such a message as it is.
  if (dynamic_cast<const CLI::ConversionError*>(&e) ||
      dynamic_cast<const CLI::ValidationError*>(&e)) {
    // CLI11 says "NAME: what"; the option is put as the user wrote it.
    if (const CLI::Option* o = option_named(app, name); o && name.size() < what.size())
      return option_words(*o) + what.substr(name.size());
  }
  return what;
}

}  // namespace

// Commas separate the words except before the last, which gets " or ". The test for the first word
// comes first, so a single word stands alone; an empty list gives an empty text.
std::string alternatives(const std::vector<std::string>& words) {
  std::string list;
  for (size_t k = 0; k < words.size(); ++k)
    list += (k == 0 ? "" : k + 1 == words.size() ? " or " : ", ") + words[k];
  return list;
}

// The record lives until the program ends, so flags may be bound to its fields by reference from
// any CLI::App.
Settings& settings() {
  static Settings s;
  return s;
}

// Read afresh for each message, so the subcommand shows up as soon as settings().command is set.
std::string lead() {
  return settings().command.empty() ? "picexe: " : "picexe " + settings().command + ": ";
}

// Goes to standard error, so that redirected standard output holds none of it.
void status(const std::string& line) {
  if (!settings().quiet) std::cerr << lead() << line << "\n";
}

void warning(const std::string& line) {
  if (!settings().quiet) std::cerr << lead() << "warning: " << line << "\n";
}

void error(const std::string& line) { std::cerr << lead() << line << "\n"; }

// Looks at verbose alone: add_common_options makes CLI11 refuse it together with quiet.
void detail(const std::string& line) {
  if (settings().verbose) std::cerr << lead() << line << "\n";
}

void add_common_options(CLI::App& app, bool writes) {
  Settings& s = settings();
  CLI::Option* quiet =
      app.add_flag("-q,--quiet", s.quiet, "print nothing but errors: no status lines, no warnings");
  CLI::Option* verbose = app.add_flag("-v,--verbose", s.verbose,
                                      "say what was read, each step, and how long the run took");
  // CLI11 records the exclusion on both options, so giving the two together is a usage error in
  // either order.
  quiet->excludes(verbose);
  // Without this flag no_clobber keeps its default, false.
  if (writes)
    app.add_flag("-n,--no-clobber", s.no_clobber,
                 "leave an output that exists alone: nothing written, exit code 2");
}

// A second call for the same option replaces its words.
void set_completion_words(const CLI::Option* option, std::vector<std::string> words) {
  words_of_options()[option] = std::move(words);
}

// Null means that no words were registered. The pointer leads into the map, whose entries do not
// move when others are added, but a new list for the same option changes what it shows.
const std::vector<std::string>* completion_words(const CLI::Option* option) {
  const auto it = words_of_options().find(option);
  return it == words_of_options().end() ? nullptr : &it->second;
}

std::string usage_error_line(const CLI::App* app, const CLI::Error& e) {
  const CLI::App* where = app;
  std::string path = "picexe";
  for (const CLI::App* s = app; s;) {
    // Follows the selected subcommands down to the innermost one, because the option and the
    // leftover words of the error are looked up there.
    const auto selected = s->get_subcommands();
    if (selected.empty()) break;
    s = selected.front();
    where = s;
    path += " " + s->get_name();
  }
  // Dropping the 6 letters of "picexe" turns "picexe build" into " build", and so into "picexe
  // help build".
  const std::string hint = path == "picexe" ? "picexe help" : "picexe help" + path.substr(6);
  // The message may repeat a word of the command line.
  return path + ": " + quoted_name(error_text(*where, e)) + " (" + hint + " shows the usage)\n";
}

std::optional<std::string> unknown_subcommand(const CLI::App& root, int argc,
                                              const char* const* argv) {
  // Starts at 1 to skip the program's name. The first word without a leading dash decides the
  // result, whatever follows it; if there is none, nothing is reported.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.starts_with("-")) continue;
    const std::vector<std::string> names = subcommand_names(root);
    if (std::find(names.begin(), names.end(), word) != names.end()) return std::nullopt;
    std::string line = "picexe: " + quoted_name(word) + " is not a subcommand";
    if (const auto near = nearest(word, names))
      line += "; did you mean " + *near + "?";
    else
      line += "; the subcommands are " + CLI::detail::join(names, ", ");
    return line + " (picexe help shows the usage)";
  }
  return std::nullopt;
}

namespace {

// The result lands between double quotes in the script and compgen splits it at blanks, so the
// words must hold no blanks, quotes or dollar signs.
std::string shell_words(const std::vector<std::string>& words) {
  return CLI::detail::join(words, " ");
}

// The completion of one subcommand's words: the values of its options, then its
// option names, then files.
void completion_case(std::string& script, const std::string& name, const CLI::App& app) {
  // Builds one arm of the script's "case $sub". Names are sorted into three uses: all of them for
  // a word that begins with a dash, those with registered words, and those whose value is
  // completed as a file name.
  std::vector<std::string> options;
  std::string values;
  std::vector<std::string> taking_value;
  for (const CLI::Option* o : app.get_options()) {
    if (o->get_positional()) continue;
    std::vector<std::string> names;
    for (const std::string& n : o->get_snames()) names.push_back("-" + n);
    for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
    options.insert(options.end(), names.begin(), names.end());
    // A flag is offered by name but gets no arm under $prev, since the word after it is not its
    // value.
    if (o->get_items_expected_max() == 0) continue;  // a flag
    // Each such arm ends in return, so the general completion further down does not overwrite
    // COMPREPLY.
    if (const auto* words = completion_words(o))
      values += "        " + CLI::detail::join(names, "|") + ") COMPREPLY=($(compgen -W \"" +
                shell_words(*words) + "\" -- \"$cur\")); return ;;\n";
    else
      taking_value.insert(taking_value.end(), names.begin(), names.end());
  }
  script += "    " + name + ")\n      case $prev in\n" + values;
  // With no names the arm would have an empty pattern, which is a syntax error in bash.
  if (!taking_value.empty())
    script += "        " + CLI::detail::join(taking_value, "|") +
              ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
  script += "      esac\n      if [[ $cur == -* ]]; then\n        COMPREPLY=($(compgen -W \"" +
            shell_words(options) + "\" -- \"$cur\"))\n      else\n";
  // Takes the words of the first positional that has any; they are then offered at every position.
  // Without them file names are offered.
  const std::vector<std::string>* positional_words = nullptr;
  for (const CLI::Option* o : app.get_options())
    if (o->get_positional() && !positional_words) positional_words = completion_words(o);
  if (positional_words)
    script += "        COMPREPLY=($(compgen -W \"" + shell_words(*positional_words) +
              "\" -- \"$cur\"))\n";
  else
    script += "        COMPREPLY=($(compgen -f -- \"$cur\"))\n";
  script += "      fi ;;\n";
}

}  // namespace

std::string bash_completion(const CLI::App& root,
                            const std::map<std::string, const CLI::App*>& extra) {
  const std::vector<std::string> names = subcommand_names(root);
  // Bash normally splits "--scale=smooth" into three words. With the cursor on "=", cur is emptied
  // and prev is already the option; with it on the value, prev is "=" and the option is one word
  // further back. The loop takes the first word without a dash as the subcommand, the same rule as
  // in unknown_subcommand.
  std::string script =
      "# bash completion for picexe: its subcommands, their options, and the values of those\n"
      "# that take one of a list (chipsets, modes, dithering, fitting, machines).\n"
      "# Made by picexe completion bash.\n"
      "_picexe() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=\"\" sub=\"\" i\n"
      "  local subcommands=\"" +
      shell_words(names) +
      "\"\n"
      "  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
      "  # --option=value: bash splits the word at the equals sign.\n"
      "  if [[ $cur == = ]]; then\n"
      "    cur=\"\"\n"
      "  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
      "    prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
      "  fi\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    case ${COMP_WORDS[i]} in\n"
      "      -*) ;;\n"
      "      *) sub=${COMP_WORDS[i]}; break ;;\n"
      "    esac\n"
      "  done\n"
      "  COMPREPLY=()\n"
      "  case $sub in\n"
      "    \"\")\n"
      "      COMPREPLY=($(compgen -W \"$subcommands " +
      shell_words(long_option_names(root)) + "\" -- \"$cur\")) ;;\n";
  for (const CLI::App* s : root.get_subcommands([](const CLI::App*) { return true; })) {
    // A subcommand that parses its own command line has no options of its own on root, so the app
    // in extra stands in for it.
    const auto own = extra.find(s->get_name());
    completion_case(script, s->get_name(), own == extra.end() ? *s : *own->second);
  }
  // "filenames" lets readline treat the results as file names, with a slash after directories;
  // "bashdefault" falls back to bash's own completion when nothing matches.
  script +=
      "  esac\n"
      "}\n"
      "complete -o filenames -o bashdefault -F _picexe picexe\n";
  return script;
}

}  // namespace picexe
