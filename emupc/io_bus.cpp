/*
 * Routes port accesses to the device that claimed the port. attach refuses overlapping claims, so
 * a lookup has at most one match and the order of attachment does not matter. The bus keeps a bare
 * pointer to each device, which must stay alive as long as its ports are used.
 */
#include "emupc/io_bus.h"

#include <cstdio>
#include <stdexcept>

namespace emupc {

void IoBus::attach(uint16_t first, uint16_t last, IoDevice& device, std::string name) {
  if (first > last) throw std::invalid_argument("an empty port range");
  for (const Claim& c : claims_) {
    // Both ends are inclusive, so sharing a single port counts: 60h-64h collides with 64h-65h.
    if (first <= c.last && c.first <= last) {
      char text[160];
      std::snprintf(text, sizeof text, "ports %04Xh-%04Xh of %s are already decoded by %s", first,
                    last, name.c_str(), c.name.c_str());
      throw std::logic_error(text);
    }
  }
  claims_.push_back(Claim{first, last, &device, std::move(name)});
}

const IoBus::Claim* IoBus::find(uint16_t port) const {
  for (const Claim& c : claims_)
    if (port >= c.first && port <= c.last) return &c;
  return nullptr;
}

uint8_t IoBus::in8(uint16_t port) {
  const Claim* c = find(port);
  return c ? c->device->in(port) : 0xFF;
}

void IoBus::out8(uint16_t port, uint8_t value) {
  if (const Claim* c = find(port)) c->device->out(port, value);
}

uint16_t IoBus::in16(uint16_t port) {
  const uint8_t lo = in8(port);
  // Looked up afresh, so the two bytes may come from different devices; above port FFFFh the
  // address wraps to 0.
  const uint8_t hi = in8(uint16_t(port + 1));
  return uint16_t(lo | hi << 8);
}

void IoBus::out16(uint16_t port, uint16_t value) {
  out8(port, uint8_t(value));
  out8(uint16_t(port + 1), uint8_t(value >> 8));
}

std::string IoBus::owner(uint16_t port) const {
  const Claim* c = find(port);
  return c ? c->name : std::string();
}

}  // namespace emupc
