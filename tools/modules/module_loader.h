// Parts of picexe that bring many libraries of their own (the window and SDL, the image
// library) are shared modules, loaded only by the runs that need them: every other run
// starts without those libraries.
#pragma once

#include <string>
#include <vector>

namespace modules {

// Where a module of this file name is looked for: beside the running program (the build
// tree), then in the library directory of an installed one.
std::vector<std::string> module_paths(const std::string& file_name);

// The module's entry `entry`, the module loaded first if need be; it stays loaded for the
// rest of the process. nullptr, with the reason in `why`, when it is missing or is not
// that module. `what` names it in the reason ("window module").
void* module_entry(const std::string& file_name, const char* entry, const std::string& what,
                   std::string& why);

}  // namespace modules
