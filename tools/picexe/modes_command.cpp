// picexe modes [--chipset NAME]: the line-coded sizes each super-VGA chipset has a mode
// of, with the mode number a capture in it stores; the sizes whose mode the viewer on that
// chipset refuses are marked, with the reason, as build refuses them.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "builder/line_coded.h"
#include "commands.h"
#include "options.h"

namespace picexe {

namespace {

// Prints a heading with the chipset's key and name, then one row for each mode in its table.
void print_chipset(const builder::ChipsetName& chipset) {
  std::printf("%s (%s)\n", std::string(chipset.key).c_str(), std::string(chipset.name).c_str());
  for (const builder::ChipsetMode& m : builder::chipset_mode_numbers(chipset.id)) {
    // Pads the size to 13 columns so that the mode numbers line up; a longer text is not cut. The
    // number is printed as at least two upper-case hex digits: 46 comes out as 2Eh.
    std::printf("  %-13s %02Xh", m.mode.text().c_str(), m.number);
    if (m.refusal) std::printf("  not built: %s", m.refusal->c_str());
    std::printf("\n");
  }
}

// Without a key every chipset is listed; with one, only that chipset, or a usage error that names
// the choices.
int run_modes(const std::optional<std::string>& key) {
  if (!key) {
    for (const builder::ChipsetName& c : builder::chipset_names()) print_chipset(c);
    return exit_ok;
  }
  // Looked up in lower case, so ET4000 is searched for as et4000; `key` itself stays as typed for
  // the message below.
  std::string lower = *key;
  // Taking unsigned char matters: std::tolower is undefined for a negative value other than EOF,
  // which a byte above 7Fh would be where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (const builder::ChipsetName* chipset = builder::find_chipset(lower)) {
    print_chipset(*chipset);
    return exit_ok;
  }
  std::string names;
  for (const builder::ChipsetName& c : builder::chipset_names())
    names += (names.empty() ? "" : ", ") + std::string(c.key);
  std::cerr << lead() << "--chipset " << *key << " is not a chipset picexe knows; give one of "
            << names << "\n";
  return exit_usage;
}

}  // namespace

Command add_modes_command(CLI::App& parent) {
  // The optional tells an absent --chipset from a given one. The parser fills it in after this
  // function returns, so the closure shares its ownership.
  auto key = std::make_shared<std::optional<std::string>>();
  CLI::App* app = parent.add_subcommand(
      "modes",
      "List the line-coded picture sizes of each super-VGA chipset, as build --mode WxHxC "
      "--chipset NAME takes them, with the BIOS mode number a capture in each stores");
  CLI::Option* chipset =
      app->add_option("--chipset", *key, "only this chipset: a name as build --chipset takes it");
  chipset->type_name("NAME");
  // Taken from the same table that run_modes lists, so that the completion words follow it.
  std::vector<std::string> chipsets;
  for (const auto& c : builder::chipset_names()) chipsets.emplace_back(c.key);
  set_completion_words(chipset, chipsets);
  add_common_options(*app, false);
  app->footer(
      "Examples:\n  picexe modes\n  picexe modes --chipset et4000\n\n"
      "A size marked \"not built\" is in the chipset's mode table, but the viewer on that "
      "chipset refuses it with \"Unsupported video mode.\", and build does not write it.\n\n"
      "Exit codes: 0 listed; 2 usage error (a chipset picexe does not know).");
  return {app, [key] { return run_modes(*key); }};
}

}  // namespace picexe
