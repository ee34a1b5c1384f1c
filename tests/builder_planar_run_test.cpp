// Planar pictures the builder makes at the edge of the format, read back by the
// inspector and extract and run by the viewer core on the emulated PC.
#include <gtest/gtest.h>

#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/mode_registers.h"
#include "builder/picture_file.h"
#include "builder/planar.h"
#include "emupc/vga/render.h"
#include "testing/fixtures.h"
#include "tests/support/screen_compare.h"
#include "viewer_host/run_viewer.h"

namespace {

using builder::Condition;
// Mode 13h noise: the one chain-4 stream holds nearly nine bytes for eight pixels, more
// than a size slot holds. Its slot says FFFFh, the stream ends with the file, and the
// viewer, which finds that stream without a slot, shows every pixel.
TEST(PlanarBuildRun, AChain4StreamPast64KIsShownWhole) {
  const builder::PlanarMode& mode = *builder::find_planar_mode(0x13);
  const builder::IndexedImage pixels = fixture::noise_pixels(320, 200, 256, 5);
  builder::PictureColours colours;
  colours.dac_table = builder::ega_colours_dac_table();
  for (size_t i = 0; i < colours.dac_table->size(); ++i)
    (*colours.dac_table)[i] = uint8_t((i * 7 + i / 3) & 63);  // every colour lit and apart
  colours.registers = builder::RegisterBlock{};
  colours.registers->memory_mode = 0x0E;  // chain 4
  const builder::PayloadParts parts = builder::planar_payload(mode, pixels, colours);
  ASSERT_EQ(parts.streams.size(), 1u);
  ASSERT_GT(parts.streams[0].size(), 0xFFFFu);
  EXPECT_EQ(parts.header.stream_sizes[0], 0xFFFF);

  const auto file = builder::wrap_payload(builder::assemble_payload(parts));
  const builder::Report report = builder::inspect(file);
  ASSERT_TRUE(report.well_formed()) << builder::format_report(report);
  ASSERT_EQ(report.picture->streams.size(), 1u);
  const builder::StreamExtent& s = report.picture->streams[0];
  EXPECT_TRUE(s.longer_than_slot);
  EXPECT_EQ(s.size, parts.streams[0].size());
  EXPECT_EQ(s.file_offset + *s.size, file.size());
  EXPECT_NE(builder::format_report(report).find("slot 0 holds FFFFh"), std::string::npos);

  const builder::ExtractedPicture x = builder::extract_picture(file, report);
  EXPECT_EQ(x.pixels.pixels, pixels.pixels);

  host::ViewerRunOptions o;
  o.machine.adapter = emupc::AdapterKind::vga;
  o.machine.resident.mode = emupc::ResidentMode::quiet;  // leaves the picture on the screen
  o.guard_beyond_image = true;
  const host::ViewerRun run = host::run_viewer(file, o);
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation << run.stderr_bytes;
  const emupc::RgbImage shown = emupc::render_screen(*run.machine->vga());
  ASSERT_EQ(shown.width, 320u);
  ASSERT_EQ(shown.height, 200u);
  EXPECT_EQ(screen_test::compare(shown, x.shown).wrong, 0u);
}

// The same slot in front of a stream that is not longer than a slot holds is a wrong
// size, and a four-stream picture never reads a slot as "to the end of the file".
TEST(PlanarBuildRun, AFullSlotIsNotTakenForAShortStreamOrAFourPlanePicture) {
  const builder::PlanarMode& mode13 = *builder::find_planar_mode(0x13);
  builder::PictureColours colours;
  colours.dac_table = builder::ega_colours_dac_table();
  colours.registers = builder::RegisterBlock{};
  colours.registers->memory_mode = 0x0E;
  auto short_one = builder::planar_payload(mode13, fixture::pixels_for_mode(mode13), colours);
  ASSERT_LT(short_one.streams[0].size(), 0xFFFFu);
  short_one.header.stream_sizes[0] = 0xFFFF;
  const auto r = builder::inspect(builder::wrap_payload(builder::assemble_payload(short_one)));
  EXPECT_FALSE(r.well_formed());
  EXPECT_EQ(r.condition(Condition::extras).verdict, builder::Verdict::fail)
      << r.condition(Condition::extras).reason;

  const builder::PlanarMode& mode12 = *builder::find_planar_mode(0x12);
  auto four = builder::planar_payload(mode12, fixture::pixels_for_mode(mode12, true),
                                      fixture::shipped_colours(0x12));
  four.header.stream_sizes[3] = 0xFFFF;
  four.streams[3].resize(0x10000 + 10, 0);
  const auto r4 = builder::inspect(builder::wrap_payload(builder::assemble_payload(four)));
  EXPECT_FALSE(r4.well_formed());
  ASSERT_TRUE(r4.picture);
  for (const auto& s : r4.picture->streams) EXPECT_FALSE(s.longer_than_slot) << s.plane;
}

}  // namespace
