// The viewer stub as every picture executable carries it, made from the linked program:
//
//   0 .. head                 the head, as linked: entry jump, the page count's place,
//                             the check word (written here), the start-up code with the
//                             check of the stub and the unpacker (never packed: it runs
//                             first)
//   head ..                   the program packed: the state record's initial values
//                             behind its page count, then the code and data
//   ..                        zero bytes up to the end marker
//   stub_bytes - 12           the end marker
//
// The start-up code unpacks into a run area of its own, where the program runs at the
// addresses it was linked for: the state record at offset 3, code and data behind it,
// then the zero-initialised data and the stack, which take no file bytes.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/stubpack/elf_file.h"

namespace stubpack {

struct StubFigures {
  uint32_t head = 0;   // jump, page count, check word and start-up code, stored as they are
  uint32_t state = 0;  // the state record, its page count in the head, the rest packed
  uint32_t code = 0;   // compiled and assembled code behind the state record
  uint32_t data = 0;   // constant and initialised data behind the code
  uint32_t bss = 0;    // zero-initialised data, cleared by the start-up code
  uint32_t stack = 0;  // from the end of the zero-initialised data to the run area's top
  uint32_t min_stack = 0;
  uint32_t packed = 0;  // the state record behind its page count, code and data, packed
  uint32_t spare = 0;   // zero bytes between the packed program and the end marker
  uint32_t stub = 0;    // the whole stub: head, packed program, spare, end marker
};

struct PackedStub {
  std::vector<uint8_t> bytes;
  StubFigures figures;
};

// The stub from the linked program (sections .head, .run and .end_marker, and the
// linker script's symbols), `stub_bytes` long, with its check word
// (payload/stub_check.h); nothing, with the reason in `why`, when the program does not
// fit or the file is not laid out as the linker script makes it.
std::optional<PackedStub> build_stub(const ElfFile& elf, uint32_t stub_bytes, std::string& why);

// Bytes of code and data of each source unit. Code comes byte by byte from `code_lines`,
// what `addr2line` says of each address from `begin` to `code_end` (one line each, in
// order): the file of the innermost inlined function, so that inlined code counts for
// the unit it comes from; a byte without a source line counts as "(assembly)". Data
// comes from `symbols`, the listing of `nm -S -l`: each object by the file that defines
// it, symbols without a size up to the next symbol, and bytes that no symbol covers as
// "(no symbol)".
struct UnitSize {
  std::string unit;
  uint32_t code = 0;
  uint32_t data = 0;
};
std::vector<UnitSize> unit_sizes(std::string_view symbols, std::string_view code_lines,
                                 uint32_t begin, uint32_t code_end, uint32_t data_end,
                                 std::string_view source_dir);

// The addresses whose source lines unit_sizes wants, one a line in hexadecimal.
std::string code_addresses(uint32_t begin, uint32_t code_end);

// The report printed after every link: the figures, then one row per unit, the
// largest first, the units of fewer than small_unit_bytes in one row at the end.
constexpr uint32_t small_unit_bytes = 40;
std::string size_report(const StubFigures& f, uint32_t payload_file_offset,
                        const std::vector<UnitSize>& units);

}  // namespace stubpack
