// A resident capture program, as a test needs one: loaded before the program like any
// resident program (a memory block of its own with its prefix, named CAPTURE, and its
// plane buffers as further blocks that it owns), hooked into INT 16h and INT 10h in the
// vector table and passing on everything it does not take to the handlers it found
// there. Its handlers stand in the system ROM area like every host routine.
//
// The private request: INT 16h with AX = the request word (the two signature letters,
// high then low) and DL = 0. The first such request is the viewer's start-up handshake
// (which also has BX = DX = 0); it is answered as the configured mode says:
//   quiet    AX = BX = CX = the reply word (the request word with its bytes swapped)
//   buffers  AX = BX = the reply word, CX = the configured other value, DS:SI = four
//            plane segments (8 bytes, plane 0 first) in its own block
//   custom   the configured registers, DS:SI as in a buffer answer if asked
//   silent   not at all: passed on, so the BIOS leaves AX as it was
// Every later request is a palette handshake: answered with AX = the reply word
// unless the configuration says not to. INT 10h AX=1082h with BP = the request word is
// the palette notice: the 17 bytes at ES:DX are recorded and the call is taken; with
// any other BP it is recorded and passed on.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/regs.h"
#include "emupc/clock.h"
#include "emupc/config.h"

namespace emupc {

class Machine;

class ResidentDouble {
 public:
  static constexpr uint16_t block_paragraphs = 0x20;  // prefix, segment list, data
  static constexpr uint16_t segment_list_offset = 0x100;

  ResidentDouble(Machine& machine, const ResidentConfig& config);

  uint16_t psp() const { return psp_; }
  // The segments of its four buffers (each block's own, whatever it hands over).
  const std::array<uint16_t, 4>& buffer_segments() const { return buffers_; }
  // The segments an answer hands over: its buffers', or the configured ones.
  std::array<uint16_t, 4> handed_segments() const;
  // The bytes of plane buffer k as they are now.
  std::vector<uint8_t> buffer(unsigned plane) const;

  struct Request {
    Nanoseconds at;
    bool palette;   // false: the start-up handshake
    bool answered;  // false: passed on unanswered
    Regs in;
    Regs out;
  };
  // Every INT 16h request with the signature, in order.
  const std::vector<Request>& requests() const { return requests_; }

  struct PaletteNotice {
    Nanoseconds at;
    FarPtr record;  // ES:DX
    uint16_t bp;
    bool taken;  // BP held the request word
    std::array<uint8_t, 17> bytes;
  };
  const std::vector<PaletteNotice>& palette_notices() const { return notices_; }

  // Calls it passed on to the handlers below it.
  uint64_t passed_int16() const { return passed_int16_; }
  uint64_t passed_int10() const { return passed_int10_; }

 private:
  void int16(Regs& r);
  void int10(Regs& r);
  void hand_over_segments(Regs& r) const;

  Machine& m_;
  ResidentConfig config_;
  uint16_t psp_ = 0;
  std::array<uint16_t, 4> buffers_{};
  FarPtr next_int16_{}, next_int10_{};
  std::vector<Request> requests_;
  std::vector<PaletteNotice> notices_;
  uint64_t passed_int16_ = 0;
  uint64_t passed_int10_ = 0;
};

}  // namespace emupc
