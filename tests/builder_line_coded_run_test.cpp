// Line-coded pictures the builder makes, run by the viewer core on the emulated PC: what
// the screen shows is what extract says it shows.
#include <gtest/gtest.h>

#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/fixtures.h"
#include "builder/line_coded.h"
#include "builder/picture_file.h"
#include "emupc/vga_render.h"
#include "platform/host/run_viewer.h"

namespace {

// A photo in 320x200x256 without a chipset, as `picexe build --mode 320x200x256` makes
// it: a plain VGA shows it in mode 13h, pixel for pixel as extracted, colours included.
TEST(LineCodedBuildRun, AVgaShowsWhatExtractShows) {
  const builder::LineCodedMode mode{320, 200, 256};
  const auto q = builder::quantise_line_coded(mode, builder::fixture::photo_like_image(320, 200, 3),
                                              {.dither = true});
  const auto file = builder::wrap_payload(builder::assemble_payload(
      builder::line_coded_payload(mode, format::chipset::none, q.pixels, q.colours)));
  const builder::ExtractedPicture x = builder::extract_picture(file, builder::inspect(file));

  host::ViewerRunOptions o;
  o.machine.adapter = emupc::AdapterKind::vga;
  o.machine.resident.mode = emupc::ResidentMode::quiet;  // leaves the picture on the screen
  o.guard_beyond_image = true;
  const host::ViewerRun run = host::run_viewer(file, o);
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation << run.stderr_bytes;
  const emupc::RgbImage shown = emupc::render_screen(*run.machine->vga());
  ASSERT_EQ(shown.width, 320u);
  ASSERT_EQ(shown.height, 200u);
  size_t wrong = 0, lit = 0;
  for (unsigned y = 0; y < 200; ++y)
    for (unsigned xx = 0; xx < 320; ++xx) {
      const uint8_t* want = x.shown.at(int(xx), int(y));
      const emupc::Rgb8 got = shown.at(xx, y);
      if (!(got == emupc::Rgb8{want[0], want[1], want[2]})) ++wrong;
      if (got.r || got.g || got.b) ++lit;
    }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(lit, 320u * 100u);
}

}  // namespace
