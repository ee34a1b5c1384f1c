// Command lines for the shell that the tests and benchmarks build around paths and
// arguments of their own.
#pragma once

#include <string>

namespace fixture {

// `s` as one word for the shell, whatever it holds: in single quotes, each single quote
// in it closed, escaped and opened again.
inline std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace fixture
