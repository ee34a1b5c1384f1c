/*
 * Finds a shared module by file name, loads it and looks up one entry in it.
 */
#include "tools/modules/module_loader.h"

#include <dlfcn.h>

#include <filesystem>

namespace modules {

namespace fs = std::filesystem;

std::vector<std::string> module_paths(const std::string& file_name) {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  // If the link cannot be read, the search starts from the current directory instead.
  const fs::path dir = ec ? fs::path(".") : program.parent_path();
  return {(dir / file_name).string(),
          (dir / MODULE_INSTALL_DIR / file_name).lexically_normal().string()};
}

void* module_entry(const std::string& file_name, const char* entry, const std::string& what,
                   std::string& why) {
  std::string tried;
  for (const std::string& path : module_paths(file_name)) {
    // Only a missing file moves the search on. The first file that exists decides: if it does not
    // load or lacks the entry, the next path is not tried, and `why` names that failure.
    if (!fs::exists(path)) {
      tried += (tried.empty() ? "" : ", ") + path;
      continue;
    }
    // The same path again gives the handle already loaded.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      why = "cannot load the " + what + ": " + ::dlerror();
      return nullptr;
    }
    void* found = ::dlsym(module, entry);
    if (!found) why = path + " is not the " + what + ": it has no " + entry;
    return found;
  }
  why = "no " + what + " (looked for " + tried + ")";
  return nullptr;
}

}  // namespace modules
