// stubpack: makes the viewer stub binary that the builder embeds from the linked stub
// program, and prints its size report.
//
//   stubpack LINKED.ELF OUT.BIN [SYMBOLS.TXT LINES.TXT SOURCE_DIR]
//   stubpack --code-addresses LINKED.ELF
//
// SYMBOLS.TXT is the program's symbol listing as `nm -S -l --defined-only` prints it,
// LINES.TXT what `addr2line` says of each address that --code-addresses prints; with
// them the report has one row per source unit, their paths taken relative to
// SOURCE_DIR.
#include <fstream>
#include <iostream>
#include <iterator>

#include "payload/layout.h"
#include "tools/stubpack/stub_build.h"

namespace {

bool read_text(const char* path, std::string& text) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "stubpack: cannot read " << path << "\n";
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool addresses = argc == 3 && std::string(argv[1]) == "--code-addresses";
  if (argc != 3 && argc != 6 && !addresses) {
    std::cerr << "usage: stubpack LINKED.ELF OUT.BIN [SYMBOLS.TXT LINES.TXT SOURCE_DIR]\n"
                 "       stubpack --code-addresses LINKED.ELF\n";
    return 2;
  }
  std::string why;
  const auto elf = stubpack::read_elf(argv[addresses ? 2 : 1], why);
  if (!elf) {
    std::cerr << "stubpack: " << why << "\n";
    return 1;
  }
  if (addresses) {
    if (!elf->symbols.count("__code_start") || !elf->symbols.count("__code_end")) {
      std::cerr << "stubpack: " << argv[2] << ": no __code_start or __code_end\n";
      return 1;
    }
    std::cout << stubpack::code_addresses(elf->symbols.at("__code_start"),
                                          elf->symbols.at("__code_end"));
    return 0;
  }
  const auto stub = stubpack::build_stub(*elf, layout::stub_code_bytes, why);
  if (!stub) {
    std::cerr << "stubpack: " << argv[1] << ": " << why << "\n";
    return 1;
  }
  std::vector<stubpack::UnitSize> units;
  if (argc == 6) {
    std::string symbols, lines;
    if (!read_text(argv[3], symbols) || !read_text(argv[4], lines)) return 1;
    const auto& s = elf->symbols;
    units = stubpack::unit_sizes(symbols, lines, s.at("__code_start"), s.at("__code_end"),
                                 s.at("__data_end"), argv[5]);
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(stub->bytes.data()), std::streamsize(stub->bytes.size()));
  if (!out.flush()) {
    std::cerr << "stubpack: cannot write " << argv[2] << "\n";
    return 1;
  }
  std::cout << stubpack::size_report(stub->figures, layout::payload_file_offset, units);
  return 0;
}
