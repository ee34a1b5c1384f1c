// What a fuzz target does when it meets a fault that is no sanitizer's to see.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// Says what and stops the process, as a sanitizer report does, so that libFuzzer keeps
// the input.
[[noreturn]] inline void finding(const std::string& what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
