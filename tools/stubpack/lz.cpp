#include "tools/stubpack/lz.h"

#include <algorithm>
#include <limits>

namespace stubpack {

namespace {

// ---- Bits ------------------------------------------------------------------------

uint32_t gamma_bits(uint32_t value) {
  uint32_t digits = 0;
  while (value >> (digits + 1)) ++digits;
  return 2 * digits + 1;
}

class Writer {
 public:
  void bit(bool b) {
    if (left_ == 0) {
      at_ = out_.size();
      out_.push_back(0);
      left_ = 8;
    }
    --left_;
    if (b) out_[at_] |= uint8_t(1u << left_);
  }
  void byte(uint8_t v) { out_.push_back(v); }
  void gamma(uint32_t value) {
    int top = 0;
    while (value >> (top + 1)) ++top;
    for (int i = top - 1; i >= 0; --i) {
      bit(true);
      bit((value >> i) & 1);
    }
    bit(false);
  }
  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
  size_t at_ = 0;
  int left_ = 0;
};

// ---- The parse -----------------------------------------------------------------------

enum class Kind : uint8_t { after_match, after_literals };
enum class Token : uint8_t { none, literals, last_offset, new_offset };

// One way of reaching a position: its cost in bits, the state there, and the token that
// led to it from an arrival at an earlier position.
struct Arrival {
  uint32_t cost = std::numeric_limits<uint32_t>::max();
  uint32_t offset = 0;  // 0: no offset yet
  Kind kind = Kind::after_match;
  Token token = Token::none;
  uint32_t length = 0;
  uint32_t from = 0;      // position the token starts at
  uint8_t from_slot = 0;  // which arrival there
};

// Arrivals kept per position, cheapest first, at most one per (offset, state).
constexpr size_t slots = 16;
// Literal runs and match lengths tried one by one up to this; beyond it only the
// longest (a long literal run from the cheapest earlier start, below).
constexpr uint32_t short_reach = 64;
// A literal run longer than short_reach is priced with the gamma code of this length,
// a bound for every run in a 64K input.
constexpr uint32_t long_run_bound = 0xFFFF;

struct Arrivals {
  std::vector<Arrival> at;
  void offer(const Arrival& a) {
    for (size_t i = 0; i < at.size(); ++i) {
      if (at[i].offset == a.offset && at[i].kind == a.kind) {
        if (a.cost < at[i].cost) {
          at[i] = a;
          settle(i);
        }
        return;
      }
    }
    if (at.size() < slots) {
      at.push_back(a);
      settle(at.size() - 1);
    } else if (a.cost < at.back().cost) {
      at.back() = a;
      settle(at.size() - 1);
    }
  }

 private:
  void settle(size_t i) {
    while (i > 0 && at[i].cost < at[i - 1].cost) {
      std::swap(at[i], at[i - 1]);
      --i;
    }
  }
};

// For each position, the smallest offset for each match length: a staircase of
// (offset, length) with both increasing, up to the longest match there. Candidates come
// from a chain of the earlier positions with the same two bytes, nearest first; the walk
// stops at a match of long_enough bytes (the longest tried), or after chain_limit
// candidates or compare_limit bytes compared (long runs of one byte value).
constexpr uint32_t chain_limit = 256;
constexpr uint32_t compare_limit = 2048;
constexpr uint32_t long_enough = 1024;

std::vector<std::vector<std::pair<uint32_t, uint32_t>>> find_matches(std::span<const uint8_t> d) {
  const uint32_t n = uint32_t(d.size());
  constexpr uint32_t none = std::numeric_limits<uint32_t>::max();
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> stairs(n);
  std::vector<uint32_t> last(0x10000, none), previous(n, none);
  for (uint32_t i = 0; i + 1 < n; ++i) {
    const uint32_t key = uint32_t(d[i]) << 8 | d[i + 1];
    previous[i] = last[key];
    last[key] = i;
    uint32_t longest = 1, walked = 0, compared = 0;
    for (uint32_t j = previous[i]; j != none && walked < chain_limit && compared < compare_limit;
         j = previous[j], ++walked) {
      const uint32_t off = i - j;
      uint32_t len = 2;
      while (i + len < n && len < long_enough && d[i + len] == d[j + len]) ++len;
      compared += len;
      if (len > longest) {
        longest = len;
        stairs[i].push_back({off, len});
        if (i + len == n || len == long_enough) break;
      }
    }
  }
  return stairs;
}

uint32_t match_length(std::span<const uint8_t> d, uint32_t at, uint32_t off, uint32_t cap) {
  uint32_t len = 0;
  while (at + len < d.size() && len < cap && d[at + len] == d[at + len - off]) ++len;
  return len;
}

uint32_t new_offset_bits(uint32_t off, uint32_t len) {
  return 1 + gamma_bits(((off - 1) >> 8) + 1) + 8 + gamma_bits(len - 1);
}

void emit(Writer& w, std::span<const uint8_t> d, const Arrival& a) {
  switch (a.token) {
    case Token::literals:
      w.bit(false);
      w.gamma(a.length);
      for (uint32_t k = 0; k < a.length; ++k) w.byte(d[a.from + k]);
      break;
    case Token::last_offset:
      w.bit(false);
      w.gamma(a.length);
      break;
    case Token::new_offset:
      w.bit(true);
      w.gamma(((a.offset - 1) >> 8) + 1);
      w.byte(uint8_t((a.offset - 1) & 0xFF));
      w.gamma(a.length - 1);
      break;
    case Token::none:
      break;
  }
}

}  // namespace

std::vector<uint8_t> pack(std::span<const uint8_t> d) {
  const uint32_t n = uint32_t(d.size());
  if (n == 0) return {};
  const auto stairs = find_matches(d);
  std::vector<Arrivals> arrive(n + 1);
  arrive[0].at.push_back(Arrival{.cost = 0});

  // The cheapest start of a long literal run: min over after-match arrivals at s of
  // cost - 8 s, among the s that lie more than short_reach behind the position.
  int64_t long_base = 0;
  bool have_long = false;
  uint32_t long_from = 0;
  uint8_t long_slot = 0;
  auto best_after_match = [&](uint32_t s, uint8_t& slot) -> const Arrival* {
    for (size_t k = 0; k < arrive[s].at.size(); ++k)
      if (arrive[s].at[k].kind == Kind::after_match) {
        slot = uint8_t(k);
        return &arrive[s].at[k];
      }
    return nullptr;
  };

  for (uint32_t i = 0; i <= n; ++i) {
    if (i > short_reach) {
      const uint32_t s = i - short_reach - 1;
      uint8_t slot;
      if (const Arrival* a = best_after_match(s, slot)) {
        const int64_t base = int64_t(a->cost) - 8 * int64_t(s);
        if (!have_long || base < long_base) {
          have_long = true;
          long_base = base;
          long_from = s;
          long_slot = slot;
        }
      }
      if (have_long) {
        const Arrival& from = arrive[long_from].at[long_slot];
        arrive[i].offer(
            Arrival{.cost = uint32_t(long_base + 8 * int64_t(i)) + 1 + gamma_bits(long_run_bound),
                    .offset = from.offset,
                    .kind = Kind::after_literals,
                    .token = Token::literals,
                    .length = i - long_from,
                    .from = long_from,
                    .from_slot = long_slot});
      }
    }
    if (i == n) break;
    const std::vector<Arrival>& here = arrive[i].at;

    // Literal runs from the cheapest few after-match arrivals.
    size_t literal_sources = 0;
    for (size_t k = 0; k < here.size() && literal_sources < 4; ++k) {
      if (here[k].kind != Kind::after_match) continue;
      ++literal_sources;
      const uint32_t reach = std::min(short_reach, n - i);
      for (uint32_t len = 1; len <= reach; ++len)
        arrive[i + len].offer(Arrival{.cost = here[k].cost + 1 + gamma_bits(len) + 8 * len,
                                      .offset = here[k].offset,
                                      .kind = Kind::after_literals,
                                      .token = Token::literals,
                                      .length = len,
                                      .from = i,
                                      .from_slot = uint8_t(k)});
    }

    // Matches at the last offset, from each after-literals arrival.
    for (size_t k = 0; k < here.size(); ++k) {
      if (here[k].kind != Kind::after_literals || here[k].offset == 0) continue;
      if (here[k].offset > i) continue;
      const uint32_t longest = match_length(d, i, here[k].offset, 4 * short_reach);
      for (uint32_t len = 1; len <= longest; ++len) {
        if (len > short_reach && len != longest) len = longest;
        arrive[i + len].offer(Arrival{.cost = here[k].cost + 1 + gamma_bits(len),
                                      .offset = here[k].offset,
                                      .kind = Kind::after_match,
                                      .token = Token::last_offset,
                                      .length = len,
                                      .from = i,
                                      .from_slot = uint8_t(k)});
      }
    }

    // Matches at a new offset, from the cheapest arrival: for each length the smallest
    // offset that has it.
    if (here.empty()) continue;
    const Arrival& best = here[0];
    uint32_t len = 2;
    for (const auto& [off, longest] : stairs[i]) {
      for (; len <= longest; ++len) {
        if (len > short_reach && len != longest) len = longest;
        arrive[i + len].offer(Arrival{.cost = best.cost + new_offset_bits(off, len),
                                      .offset = off,
                                      .kind = Kind::after_match,
                                      .token = Token::new_offset,
                                      .length = len,
                                      .from = i,
                                      .from_slot = 0});
      }
    }
  }

  // Back from the cheapest arrival at the end, then the tokens in order.
  std::vector<Arrival> path;
  uint32_t pos = n;
  uint8_t slot = 0;
  while (pos != 0) {
    const Arrival& a = arrive[pos].at[slot];
    path.push_back(a);
    pos = a.from;
    slot = a.from_slot;
  }
  std::reverse(path.begin(), path.end());
  Writer w;
  for (const Arrival& a : path) emit(w, d, a);
  return w.take();
}

std::optional<std::vector<uint8_t>> unpack(std::span<const uint8_t> packed, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size);
  size_t in = 0;
  uint8_t bits = 0x80;  // the sentinel: the next bit needs a fresh byte
  bool failed = false;
  auto byte = [&]() -> uint8_t {
    if (in >= packed.size()) {
      failed = true;
      return 0;
    }
    return packed[in++];
  };
  auto bit = [&]() -> bool {
    const bool sentinel = bits & 0x80;
    bits = uint8_t(bits << 1);
    if (bits != 0) return sentinel;
    const uint8_t next = byte();
    bits = uint8_t(next << 1 | 1);
    return next & 0x80;
  };
  auto gamma = [&]() -> uint32_t {
    uint32_t value = 1;
    while (!failed && bit()) {
      value = value << 1 | (bit() ? 1 : 0);
      if (value > 0xFFFF) failed = true;
    }
    return value;
  };
  uint32_t offset = 0;
  auto copy_match = [&](uint32_t len) {
    if (offset == 0 || offset > out.size() || out.size() + len > size) {
      failed = true;
      return;
    }
    for (uint32_t k = 0; k < len; ++k) out.push_back(out[out.size() - offset]);
  };
  auto new_offset = [&]() {
    const uint32_t high = gamma() - 1;
    if (high > 0xFF) failed = true;
    offset = (high << 8 | byte()) + 1;
    copy_match(gamma() + 1);
  };
  while (!failed && out.size() < size) {
    if (bit()) {
      new_offset();
      continue;
    }
    const uint32_t count = gamma();
    if (out.size() + count > size) return std::nullopt;
    for (uint32_t k = 0; k < count && !failed; ++k) out.push_back(byte());
    if (failed || out.size() >= size) break;
    if (bit())
      new_offset();
    else
      copy_match(gamma());
  }
  if (failed) return std::nullopt;
  return out;
}

}  // namespace stubpack
