// The 8253 programmable interval timer at ports 40h-43h.
//
// The chip counts an input clock of 1193182 Hz. Each channel is programmed with a
// control word at port 43h and then its count at its own port (40h, 41h, 42h):
//   control word  xx-- ----  channel 0-2 (11 is no channel on an 8253: ignored)
//                 --xx ----  access: 00 latch the count, 01 low byte, 10 high byte,
//                            11 low byte then high byte
//                 ---- xxx-  mode 0-5 (6 and 7 are modes 2 and 3)
//                 ---- ---x  BCD counting
// A count of 0 stands for 65536 (10000 in BCD). Writing a control word stops the
// channel until its count is written; the count is loaded on the next input clock.
//
// Channel 0's output drives interrupt request line 0 of the interrupt controller, and
// each rising edge is a request: in modes 2 (rate generator) and 3 (square wave) one
// every `count` input clocks, 18.2 times a second with the BIOS's count of 65536. Its
// gate is wired high, so the gate-triggered modes 1 and 5 never start; mode 0 raises
// one request at the end of its count, mode 4 one a clock later. Writing a control
// word sets the output to its initial level (low in mode 0, high otherwise), which is
// itself a rising edge when the output was low.
//
// Channels 1 and 2 count and can be read the same way; their outputs (memory refresh,
// the speaker) are not wired to anything here. Details the chip leaves out of the
// modelled behaviour: a count written without a control word while mode 2 or 3 counts
// takes effect at the end of the current cycle (for mode 3 the chip may already take
// it at the end of a half-cycle), and the count read back in mode 3 with an odd count
// is that of the even count below it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "emupc/clock.h"
#include "emupc/io_bus.h"

namespace emupc {

class Pic;

class Pit : public IoDevice, public TimedDevice {
 public:
  static constexpr uint32_t input_hz = 1193182;

  Pit(VirtualClock& clock, Pic& pic);
  void attach(IoBus& bus);

  // Input clocks that have passed at a virtual time, and the first virtual time at
  // which a number of them have passed.
  static uint64_t clocks_at(Nanoseconds t);
  static Nanoseconds time_of_clock(uint64_t clocks);

  // What a channel was programmed with.
  struct ChannelSetting {
    uint8_t mode = 0;
    bool bcd = false;
    uint8_t access = 3;        // 1 low byte, 2 high byte, 3 low then high
    bool counting = false;     // a count was written after the last control word
    uint32_t divisor = 65536;  // the count in effect, 0 read as 65536 (10000 BCD)
  };
  ChannelSetting setting(unsigned channel) const;
  // The count a latch command would take now.
  uint16_t count_now(unsigned channel);

  // Rising edges of channel 0's output so far: one interrupt request each (requests
  // that come while the previous one is still pending merge in the controller).
  uint64_t irq0_edges() const { return irq0_edges_; }
  // When channel 0's output rises next, if it will without being programmed again.
  std::optional<Nanoseconds> next_irq0() const;

  // Every write to the chip, by whoever made it.
  struct Write {
    Nanoseconds at;
    uint16_t port;
    uint8_t value;
  };
  const std::vector<Write>& writes() const { return writes_; }

  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;
  void advance_to(Nanoseconds now) override;
  Nanoseconds next_event() const override { return due_; }

 private:
  struct Channel {
    uint8_t mode = 0;
    bool bcd = false;
    uint8_t access = 3;
    bool loaded = false;      // counting: a count has been loaded
    uint64_t load_clock = 0;  // the input clock at which the count was loaded
    uint32_t period = 65536;  // the count being counted
    // Modes 2 and 3: a count written while counting, and the clock it takes over at.
    std::optional<uint32_t> next_period;
    uint64_t switch_clock = 0;
    uint64_t edges_seen = 0;   // rising edges since load_clock already passed on
    bool output_high = false;  // output level of a stopped channel
    // Byte order of two-byte access.
    bool write_high_next = false;
    uint8_t low_written = 0;
    bool read_high_next = false;
    // A latched count waiting to be read, and how many bytes of it are left.
    uint16_t latch = 0;
    uint8_t latch_bytes = 0;
  };

  uint32_t period_of(const Channel& c, uint16_t written) const;
  uint64_t edges_until(const Channel& c, uint64_t clock) const;
  bool output_at(const Channel& c, uint64_t clock) const;
  uint16_t count_at(const Channel& c, uint64_t clock) const;
  void settle(Channel& c, uint64_t clock);
  void catch_up();
  void control_word(uint8_t value, uint64_t clock);
  void write_count(Channel& c, uint16_t count, uint64_t clock);
  void raise_irq0(uint64_t edges);
  Nanoseconds next_due() const;

  VirtualClock& clock_;
  Pic& pic_;
  std::array<Channel, 3> channels_{};
  uint64_t seen_clock_ = 0;  // input clocks accounted for
  // Before this time nothing happens that catch_up would see: no rising edge of
  // channel 0's output and no new count taking over. The clock asks after every
  // program operation; only a call at or past it (or a port access) catches up.
  Nanoseconds due_ = 0;
  uint64_t irq0_edges_ = 0;
  std::vector<Write> writes_;
};

}  // namespace emupc
