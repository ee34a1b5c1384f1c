// The stub packer's code: every input comes back unpacked by the reference unpacker,
// which follows the stub's start-up code step for step, and damaged streams are not
// taken for whole ones.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "payload/layout.h"
#include "payload/stub_check.h"
#include "tools/stubpack/elf_file.h"
#include "tools/stubpack/lz.h"
#include "tools/stubpack/stub_build.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 r(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = uint8_t(r());
  return b;
}

// The program that the viewer stub carries packed: the linked .run section.
Bytes linked_program() {
  std::string why;
  const auto elf = stubpack::read_elf(VIEWER_STUB_ELF, why);
  if (!elf || !elf->sections.count(".run")) return {};
  return elf->sections.at(".run").bytes;
}

struct RoundTrip {
  const char* name;
  std::function<Bytes()> make;
  // Packed at most this share of the input, in per cent (0: no bound).
  unsigned at_most_percent = 0;
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

const RoundTrip round_trips[] = {
    {"empty", [] { return Bytes{}; }},
    {"one_byte", [] { return Bytes{0x5A}; }},
    {"two_equal_bytes",
     [] {
       return Bytes{7, 7};
     }},
    {"all_zeros", [] { return Bytes(20000, 0); }, 1},
    {"random", [] { return random_bytes(6000, 1); }, 101},
    {"long_runs",
     [] {
       Bytes b;
       for (unsigned k = 0; k < 40; ++k) b.insert(b.end(), 17 + k * 37, uint8_t(k * 11));
       return b;
     },
     5},
    // A block repeated at the far end of a 64K input: the offset's high part at its
    // largest (FFh), a match that reaches back across almost all of it.
    {"match_at_the_far_end",
     [] {
       Bytes b = random_bytes(300, 2);
       const Bytes filler = random_bytes(65535 - 600, 3);
       const Bytes block(b);
       b.insert(b.end(), filler.begin(), filler.end());
       b.insert(b.end(), block.begin(), block.end());
       return b;
     }},
    // Matches of every offset from 1 to 300 and lengths 2 to 9, between literals.
    {"every_short_offset",
     [] {
       Bytes b = random_bytes(300, 4);
       std::mt19937 r(5);
       for (unsigned off = 1; off <= 300; ++off) {
         const unsigned len = 2 + r() % 8;
         for (unsigned k = 0; k < len; ++k) b.push_back(b[b.size() - off]);
         b.push_back(uint8_t(r()));
       }
       return b;
     },
     90},
    {"the_viewer_program", linked_program, 60},
};

class StubPackRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(StubPackRoundTrip, UnpacksToTheInput) {
  const Bytes in = GetParam().make();
  if (std::string(GetParam().name) == "the_viewer_program") {
    ASSERT_FALSE(in.empty()) << "no .run section in " << VIEWER_STUB_ELF;
  }
  const Bytes packed = stubpack::pack(in);
  const auto out = stubpack::unpack(packed, in.size());
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(*out == in) << "the unpacked bytes differ";
  if (GetParam().at_most_percent != 0) {
    EXPECT_LE(packed.size() * 100, in.size() * GetParam().at_most_percent)
        << packed.size() << " bytes packed of " << in.size();
  }
  // The unpacker takes every packed byte: the stub's check covers exactly them.
  if (!in.empty() && packed.size() > 1) {
    EXPECT_FALSE(stubpack::unpack(std::span(packed).first(packed.size() - 1), in.size()))
        << "a stream cut by one byte still unpacked";
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, StubPackRoundTrip, testing::ValuesIn(round_trips),
                         [](const auto& c) { return std::string(c.param.name); });

// The format, byte for byte, on inputs small enough to write out: literals, a match at
// a new offset, a match at the last offset, and the bit bytes fetched in between.
TEST(StubPackFormat, SmallInputsHaveTheDocumentedCode) {
  // "ab" then "ab" again: 0 (literals), gamma 2 = 1 0 0, 'a', 'b'; then 1 (new offset),
  // gamma 1 = 0, low byte 01h (offset 2), gamma 1 (length 2) = 0.
  // Bits: 0 100 1 0 0  -> 0100 1000 = 48h, fetched before 'a'.
  EXPECT_EQ(stubpack::pack(Bytes{'a', 'b', 'a', 'b'}), (Bytes{0x48, 'a', 'b', 0x01}));
}

TEST(StubPackUnpack, RefusesStreamsThatReachOutside) {
  struct Case {
    const char* what;
    Bytes packed;
    size_t size;
  };
  const Case cases[] = {
      // 1 (new offset) first: offset 1 reaches before the start.
      {"match before the start", {0x80, 0x00}, 4},
      // literals 'a', then 0 (last offset) with none set yet.
      {"last offset before there is one", {0x00, 'a'}, 3},
      // literals of count 3 when 2 bytes are wanted.
      {"literals past the end", {0x60, 'a', 'b', 'c'}, 2},
      // literals of count 2 with one byte left in the stream.
      {"stream ends early", {0x40, 'a'}, 2},
  };
  for (const Case& c : cases) EXPECT_FALSE(stubpack::unpack(c.packed, c.size)) << c.what;
}

// The start-up code's check word, whose job is telling a cut or damaged stub from a
// whole one: each damage below must change it, the two words outside the check must not.
TEST(StubCheckWord, SeesWhatACutOrDamagedStubChanges) {
  // The CRC's published check value: "123456789" from FFFFh with polynomial 1021h.
  uint16_t crc = stub_check::crc16_start;
  for (char c : std::string("123456789")) crc = stub_check::crc16_step(crc, uint8_t(c));
  EXPECT_EQ(crc, 0x29B1);

  // Each case: the bytes it needs (two different bytes to exchange, say), then the damage.
  struct Damage {
    const char* what;
    std::function<void(Bytes&)> prepare;
    std::function<void(Bytes&)> damage;
    bool seen;
  };
  const auto none = [](Bytes&) {};
  const Damage damages[] = {
      {"zeros behind a cut", none, [](Bytes& b) { std::fill(b.begin() + 4000, b.end(), 0); }, true},
      {"one bit", none, [](Bytes& b) { b[2000] ^= 0x01; }, true},
      {"two bytes 16 apart exchanged",
       [](Bytes& b) {
         b[800] = 0x12;
         b[816] = 0x34;
       },
       [](Bytes& b) { std::swap(b[800], b[816]); }, true},
      {"two changes that cancel in a sum", none,
       [](Bytes& b) {
         b[900] = uint8_t(b[900] + 8);
         b[1900] = uint8_t(b[1900] - 8);
       },
       true},
      {"the same bit flipped in two bytes 16 apart", none,
       [](Bytes& b) {
         b[300] ^= 0x80;
         b[316] ^= 0x80;
       },
       true},
      {"the entry jump", none, [](Bytes& b) { b[1] ^= 0xFF; }, true},
      {"the page count and the check word", none,
       [](Bytes& b) {
         for (size_t at = layout::state_offset; at < layout::check_word_offset + 2; ++at)
           b[at] ^= 0x5A;
       },
       false},
  };
  for (const Damage& d : damages) {
    Bytes before = random_bytes(layout::stub_code_bytes, 6);
    d.prepare(before);
    Bytes after = before;
    d.damage(after);
    ASSERT_NE(after, before) << d.what << ": the damage changed nothing";
    EXPECT_EQ(stub_check::check_word(before) != stub_check::check_word(after), d.seen) << d.what;
  }
}

// The size report's units: code byte by byte from addr2line (inlined code for the file
// it comes from, a discriminator suffix dropped, no line for assembly), data from nm's
// listing (sizes, a symbol without one up to the next, aliases once, bytes without a
// symbol on their own).
TEST(StubPackReport, CountsEachUnitsCodeAndData) {
  // Code 100h..105h, data 105h..110h.
  const std::string lines =
      "/src/driver/a.cpp:3\n"
      "/src/driver/a.cpp:3 (discriminator 1)\n"
      "/src/platform/b.h:9\n"
      "??:0\n"
      "/src/driver/a.cpp:4\n";
  const std::string symbols =
      "00000105 00000003 t _ZL5tableA\t/src/display/c.cpp:10\n"
      "00000105 00000003 t _ZL5alias\t/src/display/c.cpp:10\n"
      "00000108 t label_without_size\n"
      "0000010a 00000002 r _ZL1x\t/src/driver/a.cpp:20\n"
      "00000400 A MIN_STACK\n"
      "00000110 T __data_end\n";
  const std::vector<stubpack::UnitSize> units =
      stubpack::unit_sizes(symbols, lines, 0x100, 0x105, 0x110, "/src");
  std::map<std::string, std::pair<uint32_t, uint32_t>> got;
  for (const stubpack::UnitSize& u : units) got[u.unit] = {u.code, u.data};
  const std::map<std::string, std::pair<uint32_t, uint32_t>> want = {
      {"driver/a.cpp", {3, 2}},  {"platform/b.h", {1, 0}}, {"(assembly)", {1, 2}},
      {"display/c.cpp", {0, 3}}, {"(no symbol)", {0, 4}},
  };
  EXPECT_EQ(got, want);
  ASSERT_FALSE(units.empty());
  EXPECT_EQ(units[0].unit, "driver/a.cpp") << "the largest unit first";
}

}  // namespace
