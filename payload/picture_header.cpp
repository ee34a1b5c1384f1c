#include "payload/picture_header.h"

#include "payload/image_reader.h"

// Copies `count` bytes of the load image from `position`. Past the end of the image
// (a truncated file) the copy is filled with zeros.
static void copy_from_image(ImageOffset position, uint8_t* to, uint16_t count) {
  ImageReader r = image_reader_at(position);
  for (uint16_t i = 0; i < count; ++i) read_image_byte(r, to[i]);
}

void load_picture_header(bool to_screen, ImageOffset payload) {
  ViewerState::Payload& p = state().payload;
  copy_from_image(payload, p.picture_header, format::header_bytes);
  p.stream_ptr = payload + format::header_bytes;

  p.header_mode_raw = p.picture_header[format::header::mode_byte];
  p.picture_header[format::header::mode_byte] = format::mode_number(p.header_mode_raw);
  if (to_screen) p.picture_header[format::header::plane_count] = 0;

  if (has_register_block()) {
    p.dac_table_ptr = p.stream_ptr;
    copy_from_image(p.stream_ptr + format::dac_table_bytes, p.register_block,
                    format::register_block_bytes);
    p.stream_ptr += format::extras_bytes;
  }
}
