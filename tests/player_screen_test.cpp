// What the player's window shows of a text screen: the operator's prompt in its
// characters, with the cursor, on the EGA/VGA and on the system BIOS's cards.
#include <gtest/gtest.h>

#include <ostream>

#include "emupc/machine.h"
#include "tools/player/session.h"

namespace {

struct TextCase {
  const char* name;
  emupc::AdapterKind adapter;
  unsigned cell_width, cell_height;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class PlayerTextScreen : public testing::TestWithParam<TextCase> {};

unsigned lit_in_cell(const emupc::RgbImage& image, const TextCase& c, unsigned row, unsigned column,
                     emupc::Rgb8 ink) {
  unsigned n = 0;
  for (unsigned y = 0; y < c.cell_height; ++y)
    for (unsigned x = 0; x < c.cell_width; ++x)
      n += image.at(column * c.cell_width + x, row * c.cell_height + y) == ink;
  return n;
}

TEST_P(PlayerTextScreen, ShowsThePromptAndTheCursor) {
  const TextCase& c = GetParam();
  emupc::MachineConfig config;
  config.adapter = c.adapter;
  config.screen_lines = {"C:\\>A"};
  config.cursor_row = 1;
  config.cursor_column = 0;
  const emupc::Machine m(config);
  const emupc::RgbImage image = player::monitor_image(m);
  ASSERT_EQ(image.width, 80 * c.cell_width);
  ASSERT_EQ(image.height, 25 * c.cell_height);
  const emupc::Rgb8 grey{0xAA, 0xAA, 0xAA};
  // A 5x7 "C" has 13 dots, each two scan lines high in a 16-line cell; ":" has 8.
  EXPECT_EQ(lit_in_cell(image, c, 0, 0, grey), 26u);
  EXPECT_EQ(lit_in_cell(image, c, 0, 1, grey), 16u);
  EXPECT_GT(lit_in_cell(image, c, 0, 4, grey), 0u);  // "A"
  EXPECT_EQ(lit_in_cell(image, c, 0, 5, grey), 0u);  // blank
  // The cursor: whole lines of its cell near the bottom, nothing above them.
  const unsigned cursor = lit_in_cell(image, c, 1, 0, grey);
  EXPECT_GT(cursor, 0u);
  EXPECT_EQ(cursor % c.cell_width, 0u);
  for (unsigned y = 0; y < c.cell_height / 2; ++y)
    EXPECT_FALSE(image.at(0, c.cell_height + y) == grey) << y;
}

const TextCase text_cases[] = {
    {"Vga", emupc::AdapterKind::vga, 9, 16},
    {"Cga", emupc::AdapterKind::cga, 8, 16},
    {"Mda", emupc::AdapterKind::mda, 8, 16},
};

INSTANTIATE_TEST_SUITE_P(Adapters, PlayerTextScreen, testing::ValuesIn(text_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
