// One table of whole-program cases, run against both targets: the emulated PC (unit
// tests) and the real stub in DOSBox (tests/dosbox). Each case names the DOSBox machine
// type; the emulated PC is configured as the same adapter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/payload_format.h"
#include "builder/mode_registers.h"
#include "builder/payload.h"
#include "payload/layout.h"
#include "testing/fixtures.h"

namespace cases {

// A register block that the viewer programs (header byte 28 = 9), that of a mode 12h
// capture, made so that the display then shows no retrace to wait for; or none.
enum class Retrace : uint8_t {
  kept,             // the block is not programmed (header byte 28 = 1)
  crtc_at_3b4,      // misc output bit 0 clear: CRTC and input status 1 at 3B4h/3BAh, 3DAh
                    // reads FFh
  no_retrace_line,  // vertical retrace start bit 9 (CRTC 07h bit 7) set: past the total
};

struct WholeRunCase {
  const char* name;     // also the base of the DOS file names: at most 8 characters
  const char* machine;  // DOSBox machine= value: cga, hercules, ega, vgaonly
  uint8_t mode_byte;    // picture header byte 0 (bit 7: DAC table and register block)
  bool colours_256;     // register block with the 256-colour bit (graphics mode 40h)
  const char* tail;     // command tail, without the leading blank
  int exit_code;
  const char* message;  // what handle 2 receives; empty when nothing
  Retrace retrace = Retrace::kept;
};

// Handle 2 after a refusal: an empty line, then the message and a line end.
#define REFUSAL(text) "\r\n" text "\r\n"

inline const std::vector<WholeRunCase>& whole_run_cases() {
  static const std::vector<WholeRunCase> table = {
      {"CGA10", "cga", 0x90, false, "", 255, REFUSAL("EGA required.")},
      {"CGA0F", "cga", 0x0F, false, "", 255, REFUSAL("EGA required.")},
      {"HERC10", "hercules", 0x10, false, "", 255, REFUSAL("EGA required.")},
      {"HERC0F", "hercules", 0x8F, false, "", 255, REFUSAL("EGA required.")},
      {"EGA12", "ega", 0x92, false, "", 255, REFUSAL("VGA required.")},
      {"EGA11", "ega", 0x11, false, "", 255, REFUSAL("VGA required.")},
      {"EGA13", "ega", 0x93, false, "", 255, REFUSAL("VGA required.")},
      {"EGA256", "ega", 0x90, true, "", 255, REFUSAL("VGA required.")},
      {"EGA0F", "ega", 0x8F, false, "", 255, REFUSAL("Monochrome mode required.")},
      {"VGA0F", "vgaonly", 0x8F, false, "", 255, REFUSAL("Monochrome mode required.")},
      {"VGA0FNB", "vgaonly", 0x0F, false, "", 255, REFUSAL("Monochrome mode required.")},
      // Planar pictures in modes that cannot show them; 87h would set mode 07h, whose
      // CRTC and status port a colour display does not have.
      {"VGA87", "vgaonly", 0x87, false, "", 255, REFUSAL("Unsupported video mode.")},
      {"VGA03", "vgaonly", 0x03, false, "", 255, REFUSAL("Unsupported video mode.")},
      {"VGA04", "vgaonly", 0x84, false, "", 255, REFUSAL("Unsupported video mode.")},
      {"EGA87", "ega", 0x87, false, "", 255, REFUSAL("Unsupported video mode.")},
      // Register blocks after which no retrace comes: the waits give up, the time limit
      // ends the run and the screen comes back.
      {"VGA3B4", "vgaonly", 0x92, false, "/T1", 0, "", Retrace::crtc_at_3b4},
      {"VGANORT", "vgaonly", 0x92, false, "/T1", 0, "", Retrace::no_retrace_line},
  };
  return table;
}

#undef REFUSAL

// A small planar payload in the given mode: the picture header, a DAC table and
// register block when bit 7 is set, and four one-group streams that each decode to
// plane_byte_count zero bytes. A block that takes the retrace away needs bit 7.
inline std::vector<uint8_t> small_payload(uint8_t mode_byte, bool colours_256,
                                          Retrace retrace = Retrace::kept) {
  const uint16_t plane_bytes = 16;
  // One flag byte with bit 0 set: a run item of 16 zero bytes (count, value).
  const std::vector<uint8_t> stream = {0x01, 16, 0x00};
  std::vector<uint8_t> p(format::header_bytes, 0);
  p[0] = mode_byte;
  p[1] = plane_bytes & 0xFF;
  p[2] = plane_bytes >> 8;
  for (int i = 0; i < 16; ++i) p[3 + i] = uint8_t(i);
  for (int slot = 0; slot < 4; ++slot) {
    p[20 + 2 * slot] = uint8_t(stream.size());
    p[21 + 2 * slot] = 0;
  }
  p[28] = 1;                   // register block not programmed
  p[29] = 0x7F, p[30] = 0x02;  // max_x 639
  p[31] = 0xDF, p[32] = 0x01;  // max_y 479
  p[33] = 4;                   // plane count
  p[34] = 80;                  // bytes per line
  if (mode_byte & 0x80) {
    for (int c = 0; c < 256; ++c)
      for (int k = 0; k < 3; ++k) p.push_back(uint8_t((c * 7 + k * 13) & 0x3F));
    std::vector<uint8_t> block(format::register_block_bytes, 0);
    block[26] = colours_256 ? 0x40 : 0x00;
    block[32] = 0x06;
    if (retrace != Retrace::kept) {
      builder::RegisterBlock r = builder::registers_12h();
      if (retrace == Retrace::crtc_at_3b4) r.misc_output &= 0xFE;
      if (retrace == Retrace::no_retrace_line) r.crtc[0x07] |= 0x80;
      const auto bytes = builder::encode_registers(r);
      block.assign(bytes.begin(), bytes.end());
      p[format::header::register_setup] = format::register_setup_program;
    }
    p.insert(p.end(), block.begin(), block.end());
  }
  for (int k = 0; k < 4; ++k) p.insert(p.end(), stream.begin(), stream.end());
  return p;
}

}  // namespace cases
