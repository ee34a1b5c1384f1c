// The I/O bus. Each device claims the ports it decodes; a port that nobody decodes
// reads FFh (the data lines float high) and swallows writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace emupc {

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual uint8_t in(uint16_t port) = 0;
  virtual void out(uint16_t port, uint8_t value) = 0;
};

class IoBus {
 public:
  // Claims ports first..last (inclusive). A port claimed twice is a wiring fault.
  void attach(uint16_t first, uint16_t last, IoDevice& device, std::string name);

  uint8_t in8(uint16_t port);
  void out8(uint16_t port, uint8_t value);
  // 16-bit cycles reach 8-bit devices as two byte cycles: low byte at the port, high
  // byte at the port above, in that order.
  uint16_t in16(uint16_t port);
  void out16(uint16_t port, uint16_t value);

  // Which device, by name, decodes a port; empty when none does.
  std::string owner(uint16_t port) const;

 private:
  struct Claim {
    uint16_t first, last;
    IoDevice* device;
    std::string name;
  };
  const Claim* find(uint16_t port) const;
  std::vector<Claim> claims_;
};

}  // namespace emupc
