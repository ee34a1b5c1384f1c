#include "payload/picture_header.h"

#include "driver/run_path.h"
#include "payload/image_reader.h"

// Copies `count` bytes of the load image from `position`. Past the end of the image
// (a truncated file) the copy is filled with zeros.
static void copy_from_image(uint32_t position, uint8_t* to, uint16_t count) {
  ImageReader r = image_reader_at(position);
  for (uint16_t i = 0; i < count; ++i) read_image_byte(r, to[i]);
}

void load_picture_header() {
  ViewerState& st = state();
  copy_from_image(layout::payload_image_offset, st.picture_header, layout::header_bytes);
  st.stream_ptr = layout::payload_image_offset + layout::header_bytes;

  st.header_mode_raw = st.picture_header[header::mode_byte];
  st.picture_header[header::mode_byte] &= 0x7F;
  if (!buffer_mode()) st.picture_header[header::plane_count] = 0;

  if (has_register_block()) {
    st.dac_table_ptr = st.stream_ptr;
    copy_from_image(st.stream_ptr + layout::dac_table_bytes, st.register_block,
                    layout::register_block_bytes);
    st.stream_ptr += layout::dac_table_bytes + layout::register_block_bytes;
  }
}
