// What the host runners of the DOS benchmarks share: the DOS program wrapped with its
// payload like a picture executable, and the "name value" lines it writes to handle 2.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

std::vector<uint8_t> read_file(const std::string& path);

// The benchmark program's code segment with the payload behind it, wrapped like a
// picture executable (MZ header, banner, segment with the page count, payload).
std::vector<uint8_t> bench_executable(std::vector<uint8_t> segment,
                                      const std::vector<uint8_t>& payload);

// The figures of handle 2 by name; a line without a value maps to "".
std::map<std::string, std::string> figures(const std::string& text);

// Milliseconds of one BIOS tick (the timer's 65536 counts at 1193182 Hz): 54.9.
constexpr double tick_ms = 65536.0 * 1000.0 / 1193182.0;

}  // namespace bench
