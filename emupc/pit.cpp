#include "emupc/pit.h"

#include <algorithm>

#include "emupc/pic.h"

namespace emupc {

namespace {

constexpr uint64_t ns_per_second = 1'000'000'000;

uint32_t bcd_value(uint16_t bcd) {
  return (bcd & 0xF) + (bcd >> 4 & 0xF) * 10 + (bcd >> 8 & 0xF) * 100 + (bcd >> 12 & 0xF) * 1000;
}

uint16_t bcd_of(uint32_t value) {
  return uint16_t(value % 10 | (value / 10 % 10) << 4 | (value / 100 % 10) << 8 |
                  (value / 1000 % 10) << 12);
}

}  // namespace

Pit::Pit(VirtualClock& clock, Pic& pic) : clock_(clock), pic_(pic) {
  // What the power-on self test leaves: channel 0 in mode 3 with count 0 (65536),
  // channel 1 refreshing memory in mode 2 with count 18, both counting since the
  // machine started; channel 2 (the speaker) programmed for mode 3 and stopped.
  Channel& c0 = channels_[0];
  c0.mode = 3;
  c0.loaded = true;
  c0.output_high = true;
  Channel& c1 = channels_[1];
  c1.mode = 2;
  c1.period = 18;
  c1.loaded = true;
  c1.output_high = true;
  channels_[2].mode = 3;
  channels_[2].output_high = true;
}

void Pit::attach(IoBus& bus) { bus.attach(0x40, 0x43, *this, "8253 timer"); }

uint64_t Pit::clocks_at(Nanoseconds t) {
  return uint64_t((unsigned __int128)t * input_hz / ns_per_second);
}

Nanoseconds Pit::time_of_clock(uint64_t clocks) {
  const unsigned __int128 scaled = (unsigned __int128)clocks * ns_per_second;
  return Nanoseconds((scaled + input_hz - 1) / input_hz);
}

uint32_t Pit::period_of(const Channel& c, uint16_t written) const {
  if (c.bcd) {
    const uint32_t v = bcd_value(written);
    return v ? v : 10000;
  }
  return written ? written : 65536;
}

// Rising edges of the output from the load up to and including `clock`, not counting
// the one a control word may make.
uint64_t Pit::edges_until(const Channel& c, uint64_t clock) const {
  if (!c.loaded || clock < c.load_clock) return 0;
  const uint64_t d = clock - c.load_clock;
  switch (c.mode) {
    case 2:
    case 3:
      return d / c.period;
    case 0:
      return d >= c.period ? 1 : 0;
    case 4:
      return d >= uint64_t(c.period) + 1 ? 1 : 0;
    default:  // 1 and 5 wait for a gate edge that never comes
      return 0;
  }
}

bool Pit::output_at(const Channel& c, uint64_t clock) const {
  if (!c.loaded || clock < c.load_clock) return c.output_high;
  const uint64_t d = clock - c.load_clock;
  switch (c.mode) {
    case 0:
      return d >= c.period;
    case 2:  // low for the one clock in which the count is 1
      return c.period < 2 || d % c.period != c.period - 1;
    case 3:  // high for the first half of each cycle (the longer one for an odd count)
      return d % c.period < (c.period + 1) / 2;
    case 4:  // low for the one clock after the count ran out
      return d != c.period;
    default:
      return true;
  }
}

uint16_t Pit::count_at(const Channel& c, uint64_t clock) const {
  const uint32_t modulus = c.bcd ? 10000 : 65536;
  uint32_t v = c.period % modulus;
  if (c.loaded && clock >= c.load_clock) {
    const uint64_t d = clock - c.load_clock;
    switch (c.mode) {
      case 0:
      case 4:  // counts down through 0 and on from the top
        v = uint32_t((c.period + modulus - d % modulus) % modulus);
        break;
      case 2:
        v = (c.period - uint32_t(d % c.period)) % modulus;
        break;
      case 3: {  // counts down by two, twice per cycle
        const uint32_t p = uint32_t(d % c.period);
        const uint32_t half = (c.period + 1) / 2;
        const uint32_t q = p < half ? p : p - half;
        const uint32_t even = c.period & ~1u;
        v = (even > 2 * q ? even - 2 * q : 2) % modulus;
        break;
      }
      default:
        break;
    }
  }
  return c.bcd ? bcd_of(v) : uint16_t(v);
}

// A count written while mode 2 or 3 was counting takes over at the end of the cycle.
void Pit::settle(Channel& c, uint64_t clock) {
  while (c.next_period && clock >= c.switch_clock) {
    c.load_clock = c.switch_clock;
    c.period = *c.next_period;
    c.next_period.reset();
    c.edges_seen = 0;
  }
}

void Pit::raise_irq0(uint64_t edges) {
  if (!edges) return;
  irq0_edges_ += edges;
  pic_.raise(0);
}

void Pit::catch_up() {
  const uint64_t target = clocks_at(clock_.now());
  if (target < seen_clock_) return;
  uint64_t edges = 0;
  Channel& c0 = channels_[0];
  while (c0.next_period && target >= c0.switch_clock) {
    edges += edges_until(c0, c0.switch_clock) - c0.edges_seen;
    settle(c0, c0.switch_clock);
  }
  const uint64_t total = edges_until(c0, target);
  edges += total - c0.edges_seen;
  c0.edges_seen = total;
  for (unsigned i = 1; i < channels_.size(); ++i) settle(channels_[i], target);
  seen_clock_ = target;
  due_ = next_due();
  raise_irq0(edges);
}

Nanoseconds Pit::next_due() const {
  Nanoseconds due = next_irq0().value_or(~Nanoseconds(0));
  for (const Channel& c : channels_)
    if (c.next_period) due = std::min(due, time_of_clock(c.switch_clock));
  return due;
}

void Pit::advance_to(Nanoseconds now) {
  if (now >= due_) catch_up();
}

std::optional<Nanoseconds> Pit::next_irq0() const {
  const Channel& c = channels_[0];
  if (!c.loaded) return std::nullopt;
  const uint64_t s = seen_clock_;
  uint64_t edge = 0;
  switch (c.mode) {
    case 2:
    case 3: {
      const uint64_t k = (s >= c.load_clock ? (s - c.load_clock) / c.period : 0) + 1;
      edge = c.load_clock + k * c.period;
      break;
    }
    case 0:
      edge = c.load_clock + c.period;
      break;
    case 4:
      edge = c.load_clock + c.period + 1;
      break;
    default:
      return std::nullopt;
  }
  if (edge <= s) return std::nullopt;
  return time_of_clock(edge);
}

Pit::ChannelSetting Pit::setting(unsigned channel) const {
  const Channel& c = channels_.at(channel);
  ChannelSetting s;
  s.mode = c.mode;
  s.bcd = c.bcd;
  s.access = c.access;
  s.counting = c.loaded;
  s.divisor = c.next_period.value_or(c.period);
  return s;
}

uint16_t Pit::count_now(unsigned channel) {
  catch_up();
  return count_at(channels_.at(channel), seen_clock_);
}

void Pit::control_word(uint8_t value, uint64_t clock) {
  const unsigned select = value >> 6;
  if (select == 3) return;  // the read-back command of later chips
  Channel& c = channels_[select];
  const unsigned access = value >> 4 & 3;
  if (access == 0) {
    // Counter latch: the count of this moment is held until it has been read; a second
    // latch before that changes nothing.
    if (c.latch_bytes == 0) {
      c.latch = count_at(c, clock);
      c.latch_bytes = c.access == 3 ? 2 : 1;
      c.read_high_next = false;
    }
    return;
  }
  const bool was_high = output_at(c, clock);
  unsigned mode = value >> 1 & 7;
  if (mode >= 6) mode -= 4;
  c.mode = uint8_t(mode);
  c.bcd = value & 1;
  c.access = uint8_t(access);
  c.loaded = false;
  c.next_period.reset();
  c.edges_seen = 0;
  c.write_high_next = false;
  c.read_high_next = false;
  c.latch_bytes = 0;
  c.output_high = mode != 0;
  if (&c == &channels_[0] && !was_high && c.output_high) raise_irq0(1);
}

void Pit::write_count(Channel& c, uint16_t count, uint64_t clock) {
  const uint32_t period = period_of(c, count);
  if ((c.mode == 2 || c.mode == 3) && c.loaded) {
    if (clock < c.load_clock) {  // written again before the first count was loaded
      c.period = period;
      return;
    }
    c.next_period = period;
    c.switch_clock = c.load_clock + ((clock - c.load_clock) / c.period + 1) * c.period;
    return;
  }
  if (c.mode == 0) c.output_high = false;  // a new count in mode 0 takes the output low
  c.loaded = true;
  c.load_clock = clock + 1;
  c.period = period;
  c.next_period.reset();
  c.edges_seen = 0;
}

uint8_t Pit::in(uint16_t port) {
  catch_up();
  if (port == 0x43) return 0xFF;  // the control register cannot be read on an 8253
  Channel& c = channels_[port - 0x40];
  uint16_t value;
  if (c.latch_bytes) {
    value = c.latch;
    --c.latch_bytes;
  } else {
    value = count_at(c, seen_clock_);
  }
  bool high = c.access == 2;
  if (c.access == 3) {
    high = c.read_high_next;
    c.read_high_next = !c.read_high_next;
  }
  return high ? uint8_t(value >> 8) : uint8_t(value);
}

void Pit::out(uint16_t port, uint8_t value) {
  catch_up();
  writes_.push_back(Write{clock_.now(), port, value});
  due_ = 0;  // whatever the write changes, the next operation works out anew
  const uint64_t clock = seen_clock_;
  if (port == 0x43) return control_word(value, clock);
  Channel& c = channels_[port - 0x40];
  switch (c.access) {
    case 1:
      return write_count(c, value, clock);
    case 2:
      return write_count(c, uint16_t(value << 8), clock);
    default:
      if (!c.write_high_next) {
        c.low_written = value;
        c.write_high_next = true;
        // In mode 0 the first byte already stops the count.
        if (c.mode == 0 && c.loaded) {
          c.loaded = false;
          c.output_high = false;
        }
        return;
      }
      c.write_high_next = false;
      return write_count(c, uint16_t(c.low_written | value << 8), clock);
  }
}

}  // namespace emupc
