#include "driver/plane_dispatch.h"

#include "base/viewer_state.h"
#include "payload/picture_header.h"
#include "payload/plane_decoder.h"
#include "platform/vga_registers.h"

namespace {

namespace video_mode = format::video_mode;

uint16_t size_slot(uint8_t k) { return header_word(format::header::stream_size_slot(k)); }

bool chain4_picture() {
  return (state().payload.register_block[format::regblock::memory_mode] &
          format::regblock::memory_mode_chain4) != 0;
}

// On the screen the sequencer's map mask selects plane k first, except for mode 11h and
// chain-4 pictures, which are written through the planes that their mode set enabled.
void decode_plane(uint8_t k, ImageOffset start) {
  ViewerState& st = state();
  const uint16_t target = st.resident.plane_segments[k];
  st.planes.target_segment = target;
  if (target == screen_segment && picture_mode() != video_mode::vga_640x480_mono &&
      !chain4_picture())
    vga::seq_write(vga::Seq::map_mask, vga::plane_bit(k));
  decode_plane_stream(start);
}

}  // namespace

void decode_planes() {
  const ViewerState& st = state();
  ImageOffset start = st.payload.stream_ptr;
  decode_plane(0, start);

  // One stream only: plane_count 1 (kept only in buffer mode), a chain-4 picture, or
  // the two-colour 640x480 mode, whose one plane is all there is.
  if (st.payload.picture_header[format::header::plane_count] == 1) return;
  if (chain4_picture()) return;
  const uint8_t mode = picture_mode();
  if (mode == video_mode::vga_640x480_mono) return;

  // The monochrome graphics mode keeps its picture in planes 0 and 2; the distance
  // from the first stream to the second is size slot 1.
  if (mode == video_mode::monochrome_graphics) {
    decode_plane(2, start + size_slot(1));
    return;
  }

  // A VGA that reports two colours or fewer for the mode: one plane.
  if (st.display.colours_in_mode <= 2) return;

  for (uint8_t k = 1; k < 4; ++k) {
    start += size_slot(uint8_t(k - 1));
    decode_plane(k, start);
  }
}
