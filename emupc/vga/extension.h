// A chipset's extension indexes of one register file, handed to member functions of
// its unit: a unit that extends several files (the CRTC and the sequencer, say) plugs
// one of these into each, so that it sees which file an index belongs to.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "emupc/vga/types.h"

namespace emupc {

class ExtensionFunctions : public ExtensionRegisters {
 public:
  using Read = std::function<std::optional<uint8_t>(uint8_t index, bool side_effects)>;
  using Write = std::function<bool(uint8_t index, uint8_t value)>;

  ExtensionFunctions(Read read, Write write) : read_(std::move(read)), write_(std::move(write)) {}

  std::optional<uint8_t> read(uint8_t index) override { return read_(index, true); }
  bool write(uint8_t index, uint8_t value) override { return write_(index, value); }
  std::optional<uint8_t> peek(uint8_t index) const override { return read_(index, false); }

 private:
  Read read_;
  Write write_;
};

}  // namespace emupc
