#include "driver/plane_dispatch.h"

#include "display/vga_registers.h"
#include "driver/state.h"
#include "payload/picture_header.h"
#include "payload/plane_decoder.h"

namespace {

constexpr uint8_t mode_640x350_mono = 0x0F;
constexpr uint8_t mode_640x480_mono = 0x11;

uint16_t size_slot(uint8_t k) { return header_word(uint8_t(header::stream_sizes + 2 * k)); }

void decode_plane(uint8_t k, uint32_t start) {
  ViewerState& st = state();
  st.target_segment = st.plane_segments[k];
  decode_plane_stream(start, uint8_t(1 << k));
}

}  // namespace

void decode_planes() {
  const ViewerState& st = state();
  uint32_t start = st.stream_ptr;
  decode_plane(0, start);

  // One stream only: plane_count 1 (kept only in buffer mode), a chain-4 picture, or
  // the two-colour 640x480 mode, whose one plane is all there is.
  if (st.picture_header[header::plane_count] == 1) return;
  if (st.register_block[regblock::memory_mode] & vga::memory_mode_chain4) return;
  const uint8_t mode = picture_mode();
  if (mode == mode_640x480_mono) return;

  // The monochrome graphics mode keeps its picture in planes 0 and 2; the distance
  // from the first stream to the second is size slot 1.
  if (mode == mode_640x350_mono) {
    decode_plane(2, start + size_slot(1));
    return;
  }

  // A VGA that reports two colours or fewer for the mode: one plane.
  if (st.colours_in_mode <= 2) return;

  for (uint8_t k = 1; k < 4; ++k) {
    start += size_slot(uint8_t(k - 1));
    decode_plane(k, start);
  }
}
