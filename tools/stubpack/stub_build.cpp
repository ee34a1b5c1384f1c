#include "tools/stubpack/stub_build.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "payload/layout.h"
#include "tools/stubpack/lz.h"

namespace stubpack {

namespace {

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%Xh", unsigned(v));
  return b;
}

}  // namespace

std::optional<PackedStub> build_stub(const ElfFile& elf, uint32_t stub_bytes, std::string& why) {
  auto fail = [&](const std::string& reason) {
    why = reason;
    return std::nullopt;
  };
  for (const char* name : {".head", ".run", ".end_marker"})
    if (!elf.sections.count(name) || !elf.sections.at(name).has_bytes)
      return fail(std::string("no section ") + name + " with bytes");
  for (const char* name : {"__code_start", "__code_end", "__data_end", "__bss_end", "__stack_top",
                           "MIN_STACK", "packed_check"})
    if (!elf.symbols.count(name)) return fail(std::string("no symbol ") + name);
  const ElfSection& head = elf.sections.at(".head");
  const ElfSection& run = elf.sections.at(".run");
  const ElfSection& marker = elf.sections.at(".end_marker");
  const auto sym = [&](const char* name) { return elf.symbols.at(name); };

  if (head.address != 0 || head.size != sym("__code_start"))
    return fail(".head must run from 0 to __code_start");
  if (run.address != sym("__code_start") || run.address + run.size != sym("__data_end"))
    return fail(".run must run from __code_start to __data_end");
  if (marker.size != layout::end_marker_bytes)
    return fail(".end_marker must be " + std::to_string(layout::end_marker_bytes) + " bytes");
  const uint32_t check_at = sym("packed_check");
  if (check_at + 2 > head.size) return fail("packed_check must lie in the head");

  PackedStub out;
  StubFigures& f = out.figures;
  f.head = head.size;
  f.code = sym("__code_end") - sym("__code_start");
  f.data = sym("__data_end") - sym("__code_end");
  f.bss = sym("__bss_end") - sym("__data_end");
  f.stack = sym("__stack_top") - sym("__bss_end");
  f.min_stack = sym("MIN_STACK");
  f.stub = stub_bytes;

  const std::vector<uint8_t> packed = pack(run.bytes);
  f.packed = uint32_t(packed.size());
  const uint64_t needed = uint64_t(head.size) + packed.size() + marker.size;
  if (needed > stub_bytes)
    return fail("the packed stub needs " + std::to_string(needed) + " bytes, more than the " +
                std::to_string(stub_bytes) + " of STUB_CODE_BYTES (" + hex(stub_bytes) +
                ") in payload/layout_defs.h: raise it");
  const std::optional<std::vector<uint8_t>> back = unpack(packed, run.bytes.size());
  if (!back || *back != run.bytes) return fail("the packed program does not unpack to itself");
  f.spare = uint32_t(stub_bytes - needed);

  std::vector<uint8_t>& s = out.bytes;
  s = head.bytes;
  s.insert(s.end(), packed.begin(), packed.end());
  s.resize(stub_bytes - marker.size, 0x00);
  s.insert(s.end(), marker.bytes.begin(), marker.bytes.end());
  const uint16_t check = check_word(std::span(s).subspan(head.size));
  s[check_at] = uint8_t(check & 0xFF);
  s[check_at + 1] = uint8_t(check >> 8);
  return out;
}

std::vector<UnitSize> unit_sizes(std::string_view listing, uint32_t begin, uint32_t code_end,
                                 uint32_t data_end, std::string_view source_dir) {
  struct Symbol {
    uint32_t address;
    std::optional<uint32_t> size;
    std::string unit;
  };
  std::vector<Symbol> symbols;
  std::istringstream lines{std::string(listing)};
  for (std::string line; std::getline(lines, line);) {
    std::string unit = "(assembly)";
    if (const size_t tab = line.find('\t'); tab != std::string::npos) {
      unit = line.substr(tab + 1);
      if (const size_t colon = unit.rfind(':'); colon != std::string::npos) unit.resize(colon);
      if (unit.starts_with(source_dir)) unit.erase(0, source_dir.size());
      while (unit.starts_with("/")) unit.erase(0, 1);
      line.resize(tab);
    }
    std::istringstream fields(line);
    std::vector<std::string> w;
    for (std::string x; fields >> x;) w.push_back(x);
    if (w.size() < 3) continue;
    Symbol s;
    s.address = uint32_t(std::stoul(w[0], nullptr, 16));
    const std::string& type = w.size() >= 4 ? w[2] : w[1];
    if (type == "A" || type == "a") continue;
    if (w.size() >= 4) s.size = uint32_t(std::stoul(w[1], nullptr, 16));
    if (s.address < begin || s.address >= data_end) continue;
    if (w.back().starts_with("__")) continue;  // the linker script's own symbols
    s.unit = unit;
    symbols.push_back(s);
  }
  std::sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) {
    return a.address != b.address ? a.address < b.address : a.size.has_value() > b.size.has_value();
  });
  std::map<std::string, UnitSize> by_unit;
  for (size_t i = 0; i < symbols.size(); ++i) {
    const Symbol& s = symbols[i];
    if (i > 0 && symbols[i - 1].address == s.address) continue;  // an alias
    const uint32_t section_end = s.address < code_end ? code_end : data_end;
    uint32_t next = section_end;
    for (size_t j = i + 1; j < symbols.size(); ++j)
      if (symbols[j].address != s.address) {
        next = std::min(section_end, symbols[j].address);
        break;
      }
    const uint32_t size = s.size ? std::min(*s.size, next - s.address) : next - s.address;
    UnitSize& u = by_unit[s.unit];
    u.unit = s.unit;
    (s.address < code_end ? u.code : u.data) += size;
  }
  // Bytes that no symbol covers: string constants and the like.
  UnitSize rest{.unit = "(no symbol)", .code = code_end - begin, .data = data_end - code_end};
  for (auto& [name, u] : by_unit) {
    rest.code -= u.code;
    rest.data -= u.data;
  }
  if (rest.code + rest.data != 0) by_unit[rest.unit] = rest;
  std::vector<UnitSize> out;
  for (auto& [name, u] : by_unit) out.push_back(u);
  std::sort(out.begin(), out.end(), [](const UnitSize& a, const UnitSize& b) {
    return a.code + a.data != b.code + b.data ? a.code + a.data > b.code + b.data : a.unit < b.unit;
  });
  return out;
}

std::string size_report(const StubFigures& f, uint32_t payload_file_offset,
                        const std::vector<UnitSize>& units) {
  std::ostringstream o;
  const uint32_t unpacked = f.code + f.data;
  o << "viewer stub: code " << f.code << ", data " << f.data << ", bss " << f.bss << ", stack "
    << f.stack << " (at least " << f.min_stack << ")\n"
    << "  head " << f.head << " + packed " << f.packed << " (of " << unpacked << ", "
    << (unpacked ? f.packed * 100 / unpacked : 0) << "%) + spare " << f.spare << " + end marker "
    << layout::end_marker_bytes << " = stub " << f.stub << "; payload at file offset "
    << payload_file_offset << " (" << hex(payload_file_offset) << ")\n";
  char row[128];
  std::snprintf(row, sizeof row, "  %-36s %6s %6s\n", "unit", "code", "data");
  o << row;
  for (const UnitSize& u : units) {
    std::snprintf(row, sizeof row, "  %-36s %6u %6u\n", u.unit.c_str(), unsigned(u.code),
                  unsigned(u.data));
    o << row;
  }
  return o.str();
}

}  // namespace stubpack
