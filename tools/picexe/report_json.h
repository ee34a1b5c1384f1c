// The report of a picture executable as JSON, for scripts: `info --json` gives the
// whole report, `check --json` the verdict; both name the conditions.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "builder/file_report.h"

namespace picexe {

// The condition's key: its title in lower case, words joined by "_"
// ("banner_stub_end_marker").
std::string condition_key(size_t index);

// {"executable_header": {"number": 1, "title": ..., "verdict": "pass", "reason": ...}, ...}
nlohmann::json conditions_json(const builder::Report& report);

// Every field of the report.
nlohmann::json report_json(const builder::Report& report);

}  // namespace picexe
