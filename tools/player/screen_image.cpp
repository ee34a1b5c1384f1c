#include "emupc/machine.h"
#include "emupc/vga_core.h"
#include "tools/player/session.h"

namespace player {

emupc::RgbImage monitor_image(const emupc::Machine& machine) {
  if (const emupc::VgaCore* vga = machine.vga()) return emupc::render_screen(*vga);
  // The system BIOS's cards are not modelled as registers; the viewer refuses them before
  // it touches the screen. Their monitor shows the text screen's size in black.
  emupc::RgbImage image;
  image.width = 640;
  image.height = 400;
  image.pixels.assign(size_t(image.width) * image.height, emupc::Rgb8{});
  return image;
}

}  // namespace player
