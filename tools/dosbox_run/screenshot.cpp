/*
 * Renders parsed dumps as RGB images. Both functions first work out one colour number for each
 * pixel and then a table of colours, and builder::shown_image joins the two. The picture file
 * supplies whatever the dump cannot: the palette for an EGA dump, the picture's size for a
 * super-VGA one. Dumps that do not suit are refused with ScreenshotError before any pixel is read
 * from them.
 */
#include "tools/dosbox_run/screenshot.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "builder/file_report.h"
#include "builder/planar.h"
#include "builder/screen_view.h"

namespace dosbox {

builder::RgbImage render_screen_dump(const ScreenDump& dump, std::span<const uint8_t> file) {
  const builder::PlanarMode* mode = builder::find_planar_mode(dump.mode);
  if (!mode || mode->layout == builder::PlaneLayout::chain4_bytes) {
    char text[80];
    std::snprintf(text, sizeof text, "the screen is in mode %02Xh, which is no 16-colour mode",
                  dump.mode);
    throw ScreenshotError(text);
  }
  // The planes in the order of the mode's streams: 0Fh shows planes 0 and 2, 11h plane 0.
  std::vector<std::vector<uint8_t>> planes;
  switch (mode->layout) {
    case builder::PlaneLayout::four_planes:
      planes.assign(dump.planes.begin(), dump.planes.end());
      break;
    case builder::PlaneLayout::planes_0_and_2:
      planes = {dump.planes[0], dump.planes[2]};
      break;
    default:
      planes = {dump.planes[0]};
      break;
  }
  const builder::IndexedImage pixels = builder::pixels_from_planes(*mode, planes);

  builder::PictureHeader header;
  std::optional<builder::DacTable> dac;
  if (dump.vga) {
    // Only as many registers as the header's palette holds are taken; the rest of the 21 play no
    // part in the colours.
    std::copy_n(dump.attribute.begin(), header.attribute_palette.size(),
                header.attribute_palette.begin());
    dac.emplace();
    std::copy(dump.dac.begin(), dump.dac.end(), dac->begin());
  } else {
    // The file is inspected only on this path, so a VGA dump renders whatever `file` holds.
    const builder::Report report = builder::inspect(file);
    if (!report.picture)
      throw ScreenshotError("an EGA's palette cannot be read back, and the file holds none");
    header = report.picture->header;
  }
  return builder::shown_image(pixels, builder::shown_colours(*mode, header, dac));
}

builder::RgbImage render_svga_dump(const SvgaDump& dump, std::span<const uint8_t> file) {
  const builder::Report report = builder::inspect(file);
  if (!report.picture) throw ScreenshotError("the file holds no picture header");
  const builder::PictureHeader& h = report.picture->header;
  builder::IndexedImage pixels;
  // A picture that is not line-coded is taken as mode 13h's 320x200.
  pixels.width = h.line_coded() ? h.width() : 320;
  pixels.height = h.line_coded() ? h.height() : 200;
  pixels.pixels.assign(size_t(pixels.width) * size_t(pixels.height), 0);
  const std::vector<uint8_t>& memory = dump.after.memory;
  builder::DacTable dac{};
  std::copy(dump.after.registers.dac.begin(), dump.after.registers.dac.end(), dac.begin());
  builder::ShownColours colours{};
  if (dump.kind == 'V') {
    // Graphics controller 06h bits 3-2 = 00: the 128K window A000h-BFFFh.
    const size_t plane_bytes = memory.size() / 4;
    // An 800x600 picture needs 100 * 600 = 60000 bytes of each plane and fits one 64K window;
    // 1024x768 needs 128 * 768 = 98304, so it passes only with the 128K window mapped and at least
    // two segments dumped.
    const size_t row = size_t(pixels.width) / 8, needed = row * size_t(pixels.height);
    const size_t shown = (dump.memory_map & 0x0C) == 0 ? plane_bytes : svga_window_bytes;
    if (needed > std::min(plane_bytes, shown))
      throw ScreenshotError("the picture's planes reach past the screen memory the mode maps");
    for (int y = 0; y < pixels.height; ++y)
      for (int x = 0; x < pixels.width; ++x) {
        // Eight pixels share a byte, the leftmost in bit 7. At 640 pixels a line, x = 10, y = 1
        // lies in byte 80 + 1 = 81 and is shifted down by 7 - 2 = 5; plane k then supplies bit k
        // of the colour number.
        const size_t at = size_t(y) * row + size_t(x) / 8;
        uint8_t n = 0;
        for (size_t k = 0; k < 4; ++k)
          n = uint8_t(n | ((memory[k * plane_bytes + at] >> (7 - x % 8)) & 1) << k);
        pixels.pixels[size_t(y) * size_t(pixels.width) + size_t(x)] = n;
      }
    // Four planes give numbers 0 to 15 only, so the rest of the table stays at its initial value.
    // The mask keeps the six bits that index the DAC.
    for (unsigned n = 0; n < 16; ++n)
      colours[n] = builder::dac_colour(dac, dump.after.registers.attribute[n] & 0x3F);
  } else {
    // The picture is read as one unbroken run of bytes from the start of the memory; what lies
    // behind it is ignored.
    if (memory.size() < pixels.pixels.size())
      throw ScreenshotError("the screen dump holds less than the picture's " +
                            std::to_string(pixels.pixels.size()) + " bytes");
    std::copy_n(memory.begin(), pixels.pixels.size(), pixels.pixels.begin());
    for (unsigned n = 0; n < 256; ++n) colours[n] = builder::dac_colour(dac, n);
  }
  return builder::shown_image(pixels, colours);
}

}  // namespace dosbox
