/*
 * Turns the linked stub program into a binary of fixed length and works out where its bytes went.
 * build_stub checks the layout, packs the part of .run behind the page count, unpacks it again as
 * a test, then joins head, packed program, zero padding and end marker and writes the check word
 * last. For the report, code_addresses lists the addresses to look up, unit_sizes takes the
 * answers back in that same order, and size_report prints the units beside the figures of
 * build_stub. The functions share no state and pass everything through arguments and results.
 */
#include "tools/stubpack/stub_build.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "payload/layout.h"
#include "payload/stub_check.h"
#include "tools/stubpack/lz.h"

namespace stubpack {

namespace {

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%Xh", unsigned(v));
  return b;
}

}  // namespace

// Each failed test returns nothing and sets `why`; on success `why` is left as it was.
std::optional<PackedStub> build_stub(const ElfFile& elf, uint32_t stub_bytes, std::string& why) {
  auto fail = [&](const std::string& reason) {
    why = reason;
    return std::nullopt;
  };
  // Sections and symbols are all looked up here first, because the at() calls further down would
  // throw on a missing name instead of filling `why`.
  for (const char* name : {".head", ".run", ".end_marker"})
    if (!elf.sections.count(name) || !elf.sections.at(name).has_bytes)
      return fail(std::string("no section ") + name + " with bytes");
  for (const char* name :
       {"__head_end", "__unpack_start", "__code_start", "__code_end", "__data_end", "__bss_end",
        "__stack_top", "MIN_STACK", "stub_check_word"})
    if (!elf.symbols.count(name)) return fail(std::string("no symbol ") + name);
  const ElfSection& head = elf.sections.at(".head");
  const ElfSection& run = elf.sections.at(".run");
  const ElfSection& marker = elf.sections.at(".end_marker");
  const auto sym = [&](const char* name) { return elf.symbols.at(name); };

  if (head.address != 0 || head.size != sym("__head_end"))
    return fail(".head must run from 0 to __head_end");
  // With .run starting at 0, a symbol's value is also its offset into run.bytes, which the subspan
  // below relies on.
  if (run.address != 0 || run.size != sym("__data_end"))
    return fail(".run must run from 0 to __data_end");
  const uint32_t unpack_start = sym("__unpack_start");
  // The page count takes the record's first two bytes and stays in the head, so with the record at
  // offset 3 the packed part begins at 5.
  if (unpack_start != layout::state_offset + 2 || sym("__code_start") < unpack_start)
    return fail("the unpacked program must begin behind the state record's page count");
  if (marker.size != layout::end_marker_bytes)
    return fail(".end_marker must be " + std::to_string(layout::end_marker_bytes) + " bytes");
  if (sym("stub_check_word") != layout::check_word_offset)
    return fail("stub_check_word must lie at CHECK_WORD_OFFSET");

  PackedStub out;
  StubFigures& f = out.figures;
  f.head = head.size;
  // Counts the whole record, including the two page count bytes that `head` also contains;
  // size_report takes them off again for the unpacked size.
  f.state = sym("__code_start") - layout::state_offset;
  f.code = sym("__code_end") - sym("__code_start");
  f.data = sym("__data_end") - sym("__code_end");
  f.bss = sym("__bss_end") - sym("__data_end");
  f.stack = sym("__stack_top") - sym("__bss_end");
  f.min_stack = sym("MIN_STACK");
  f.stub = stub_bytes;

  const std::span<const uint8_t> program = std::span(run.bytes).subspan(unpack_start);
  const std::vector<uint8_t> packed = pack(program);
  f.packed = uint32_t(packed.size());
  // Summed in 64 bits so that the total cannot wrap round and pass the size test.
  const uint64_t needed = uint64_t(head.size) + packed.size() + marker.size;
  if (needed > stub_bytes)
    return fail("the packed stub needs " + std::to_string(needed) + " bytes, more than the " +
                std::to_string(stub_bytes) + " of STUB_CODE_BYTES (" + hex(stub_bytes) +
                ") in payload/layout_defs.h: raise it");
  // The four-iterator comparison also fails on a difference in length.
  const std::optional<std::vector<uint8_t>> back = unpack(packed, program.size());
  if (!back || !std::equal(back->begin(), back->end(), program.begin(), program.end()))
    return fail("the packed program does not unpack to itself");
  f.spare = uint32_t(stub_bytes - needed);

  std::vector<uint8_t>& s = out.bytes;
  s = head.bytes;
  s.insert(s.end(), packed.begin(), packed.end());
  // This can only lengthen the vector: the size test above left room for the marker, so no packed
  // byte is cut off.
  s.resize(stub_bytes - marker.size, 0x00);
  s.insert(s.end(), marker.bytes.begin(), marker.bytes.end());
  // Computed once the padding and marker are in place, and stored low byte first: 1234h becomes
  // 34h, 12h.
  const uint16_t check = stub_check::check_word(s);
  s[layout::check_word_offset] = uint8_t(check & 0xFF);
  s[layout::check_word_offset + 1] = uint8_t(check >> 8);
  return out;
}

namespace {

std::string unit_of(std::string file, std::string_view source_dir) {
  if (const size_t colon = file.rfind(':'); colon != std::string::npos) file.resize(colon);
  if (file.empty() || file.starts_with("??") || file.ends_with(".o")) return "(assembly)";
  if (file.ends_with("<artificial>")) return "(compiler)";
  if (file.starts_with(source_dir)) file.erase(0, source_dir.size());
  while (file.starts_with("/")) file.erase(0, 1);
  return file;
}

}  // namespace

// `code_end` itself is not listed, so an empty range gives an empty string.
std::string code_addresses(uint32_t begin, uint32_t code_end) {
  std::string out;
  char line[16];
  for (uint32_t a = begin; a < code_end; ++a) {
    std::snprintf(line, sizeof line, "%X\n", unsigned(a));
    out += line;
  }
  return out;
}

std::vector<UnitSize> unit_sizes(std::string_view symbols, std::string_view code_lines,
                                 uint32_t begin, uint32_t code_end, uint32_t data_end,
                                 std::string_view source_dir) {
  std::map<std::string, UnitSize> by_unit;
  // Creates the unit's entry with zero counts on first use, so callers can add to it directly.
  auto unit = [&](const std::string& name) -> UnitSize& {
    UnitSize& u = by_unit[name];
    u.unit = name;
    return u;
  };

  std::istringstream code{std::string(code_lines)};
  uint32_t address = begin;
  // Each line stands for one byte of code, matched by position alone; lines beyond `code_end` are
  // ignored.
  for (std::string line; address < code_end && std::getline(code, line); ++address) {
    line = line.substr(0, line.find(' '));  // drop " (discriminator N)"
    ++unit(unit_of(line, source_dir)).code;
  }
  // Bytes left without a line go to assembly, so the code column still adds up to the whole range.
  if (address < code_end) unit("(assembly)").code += code_end - address;

  struct Object {
    uint32_t address;
    // Empty when the listing gives no size; the object then reaches to the next address.
    std::optional<uint32_t> size;
    std::string unit;
  };
  std::vector<Object> objects;
  std::istringstream lines{std::string(symbols)};
  for (std::string line; std::getline(lines, line);) {
    std::string file;
    if (const size_t tab = line.find('\t'); tab != std::string::npos) {
      file = line.substr(tab + 1);
      line.resize(tab);
    }
    std::istringstream fields(line);
    std::vector<std::string> w;
    for (std::string x; fields >> x;) w.push_back(x);
    if (w.size() < 3) continue;
    // Four fields are address, size, type and name; with three the size is missing and the type
    // moves up one place.
    const std::string& type = w.size() >= 4 ? w[2] : w[1];
    // Absolute symbols and names with two leading underscores are left out, since an entry at
    // their address would cut short the object around it.
    if (type == "A" || type == "a" || w.back().starts_with("__")) continue;
    Object o{uint32_t(std::stoul(w[0], nullptr, 16)), std::nullopt, unit_of(file, source_dir)};
    if (w.size() >= 4) o.size = uint32_t(std::stoul(w[1], nullptr, 16));
    if (o.address < code_end || o.address >= data_end) continue;
    objects.push_back(o);
  }
  std::sort(objects.begin(), objects.end(), [](const Object& a, const Object& b) {
    // At equal addresses a symbol with a size sorts first, so the alias test below keeps that one.
    return a.address != b.address ? a.address < b.address : a.size.has_value() > b.size.has_value();
  });
  uint32_t covered = 0;
  for (size_t i = 0; i < objects.size(); ++i) {
    const Object& o = objects[i];
    if (i > 0 && objects[i - 1].address == o.address) continue;  // an alias
    uint32_t next = data_end;
    for (size_t j = i + 1; j < objects.size(); ++j)
      if (objects[j].address != o.address) {
        next = objects[j].address;
        break;
      }
    // Clipped at the next distinct address so that overlapping objects are not counted twice: 20h
    // bytes at 100h count as 10h if another object starts at 110h.
    const uint32_t size = o.size ? std::min(*o.size, next - o.address) : next - o.address;
    unit(o.unit).data += size;
    covered += size;
  }
  // What remains is gaps between objects, such as alignment padding.
  if (covered < data_end - code_end) unit("(no symbol)").data += data_end - code_end - covered;

  std::vector<UnitSize> out;
  for (auto& [name, u] : by_unit) out.push_back(u);
  std::sort(out.begin(), out.end(), [](const UnitSize& a, const UnitSize& b) {
    // Equal totals are ordered by name, which keeps the report the same from run to run.
    return a.code + a.data != b.code + b.data ? a.code + a.data > b.code + b.data : a.unit < b.unit;
  });
  return out;
}

std::string size_report(const StubFigures& f, uint32_t payload_file_offset,
                        const std::vector<UnitSize>& units) {
  std::ostringstream o;
  const uint32_t unpacked = f.state - 2 + f.code + f.data;
  o << "viewer stub: state " << f.state << ", code " << f.code << ", data " << f.data << ", bss "
    << f.bss << ", stack " << f.stack << " (at least " << f.min_stack << ")\n"
    << "  head " << f.head << " + packed " << f.packed << " (of " << unpacked << ", "
    << (unpacked ? f.packed * 100 / unpacked : 0) << "%) + spare " << f.spare << " + end marker "
    << layout::end_marker_bytes << " = stub " << f.stub << "; payload at file offset "
    << payload_file_offset << " (" << hex(payload_file_offset) << ")\n";
  char row[128];
  std::snprintf(row, sizeof row, "  %-36s %6s %6s\n", "unit", "code", "data");
  o << row;
  UnitSize rest;
  unsigned folded = 0;
  for (const UnitSize& u : units) {
    // Code and data count together: 30 + 9 is folded, 30 + 10 keeps its own row.
    if (u.code + u.data < small_unit_bytes) {
      rest.code += u.code;
      rest.data += u.data;
      ++folded;
      continue;
    }
    std::snprintf(row, sizeof row, "  %-36s %6u %6u\n", u.unit.c_str(), unsigned(u.code),
                  unsigned(u.data));
    o << row;
  }
  if (folded != 0) {
    const std::string name = std::to_string(folded) + " units of less than " +
                             std::to_string(small_unit_bytes) + " bytes each";
    std::snprintf(row, sizeof row, "  %-36s %6u %6u\n", name.c_str(), unsigned(rest.code),
                  unsigned(rest.data));
    o << row;
  }
  return o.str();
}

}  // namespace stubpack
