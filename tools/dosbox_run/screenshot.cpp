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
    std::copy_n(dump.attribute.begin(), header.attribute_palette.size(),
                header.attribute_palette.begin());
    dac.emplace();
    std::copy(dump.dac.begin(), dump.dac.end(), dac->begin());
  } else {
    const builder::Report report = builder::inspect(file);
    if (!report.picture)
      throw ScreenshotError("an EGA's palette cannot be read back, and the file holds none");
    header = report.picture->header;
  }
  return builder::shown_image(pixels, builder::shown_colours(*mode, header, dac));
}

}  // namespace dosbox
