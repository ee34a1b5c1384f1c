// What the EGA and VGA register files share: which generation of the adapter they
// belong to, and the hook through which a super-VGA chipset adds indexes of its own.
#pragma once

#include <cstdint>
#include <optional>

namespace emupc {

// The EGA's registers are nearly all write-only; the VGA made them readable and added
// the DAC, chain 4, write mode 3 and the CRTC write protection.
enum class VgaGeneration : uint8_t { ega, vga };

// Indexes that a chipset decodes beyond the standard ones of a register file. A
// register file asks the extension first for every index it does not decode itself.
class ExtensionRegisters {
 public:
  virtual ~ExtensionRegisters() = default;
  // The value, or nothing when the chipset does not decode the index either.
  virtual std::optional<uint8_t> read(uint8_t index) = 0;
  // True when the chipset took the write.
  virtual bool write(uint8_t index, uint8_t value) = 0;
  // The value as a read would give it, without the side effects a read may have (an
  // unlock sequence, say): for tests and the renderer.
  virtual std::optional<uint8_t> peek(uint8_t index) const = 0;
};

// What a read of a register gives that the adapter does not drive: the data lines of
// the ISA bus float high.
constexpr uint8_t floating_bus = 0xFF;

}  // namespace emupc
