// stubpack: makes the viewer stub binary that the builder embeds from the linked stub
// program, and prints its size report.
//
//   stubpack LINKED.ELF OUT.BIN [SYMBOLS.TXT SOURCE_DIR]
//
// SYMBOLS.TXT is the program's symbol listing as `nm -S -l --defined-only` prints it;
// with it the report has one row per source unit, their paths taken relative to
// SOURCE_DIR.
#include <fstream>
#include <iostream>
#include <iterator>

#include "payload/layout.h"
#include "tools/stubpack/stub_build.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::cerr << "usage: stubpack LINKED.ELF OUT.BIN [SYMBOLS.TXT SOURCE_DIR]\n";
    return 2;
  }
  std::string why;
  const auto elf = stubpack::read_elf(argv[1], why);
  if (!elf) {
    std::cerr << "stubpack: " << why << "\n";
    return 1;
  }
  const auto stub = stubpack::build_stub(*elf, layout::stub_code_bytes, why);
  if (!stub) {
    std::cerr << "stubpack: " << argv[1] << ": " << why << "\n";
    return 1;
  }
  std::vector<stubpack::UnitSize> units;
  if (argc == 5) {
    std::ifstream in(argv[3]);
    if (!in) {
      std::cerr << "stubpack: cannot read " << argv[3] << "\n";
      return 1;
    }
    const std::string listing(std::istreambuf_iterator<char>(in), {});
    const auto& s = elf->symbols;
    units = stubpack::unit_sizes(listing, s.at("__code_start"), s.at("__code_end"),
                                 s.at("__data_end"), argv[4]);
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
