// An Everex board built on a Trident TVGA 8900: the Trident chip's registers and modes
// (emupc/chipsets/trident.h) behind an Everex BIOS, whose own functions are
//
//   AX=7000h   identification: AL = 70h; CL bits 6-7 video memory (00 256K, 01 512K,
//              10 1M), CL bits 0-5 and CH 0 (the monitor and feature fields are not
//              modelled); DX the board code, the board in bits 4-15 and its revision
//              in bits 0-3 (6780h and 2360h are the Trident boards)
//   AX=0070h   mode set: BL the mode, bit 7 keeping video memory; the numbers are the
//              board's own, those of the Trident BIOS, and the standard modes
//
// Every other call is the Trident BIOS's.
#pragma once

#include <cstdint>

#include "emupc/chipsets/trident.h"

namespace emupc {

class EverexTrident : public Trident {
 public:
  static constexpr uint16_t board_678 = 0x6780;
  static constexpr uint16_t board_236 = 0x2360;

  explicit EverexTrident(uint16_t board_code = board_678) : board_code_(board_code) {}

  const char* name() const override { return "Everex (Trident)"; }
  void attach(const Host& host) override;
  bool int10_first(Regs& r) override;
  void attach_bios(VideoBiosServices& bios) override { bios_ = &bios; }

 private:
  uint16_t board_code_;
  unsigned memory_kb_ = 0;
  VideoBiosServices* bios_ = nullptr;
};

}  // namespace emupc
