// The PNG reader on files that are not PNG images or are damaged: each refusal says what
// is wrong with the file in the reader's own words.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "builder/image.h"

namespace {

uint32_t crc32(const std::vector<uint8_t>& b, size_t at, size_t count) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = at; i < at + count; ++i) {
    c ^= b[i];
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

void put32be(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A good 4x4 image with its header chunk changed and its CRC made right again: bytes 8-11
// are the chunk's length, 12-15 its type, 16-28 its data (width, height, ...), 29-32 CRC.
std::vector<uint8_t> with_header(const std::function<void(std::vector<uint8_t>&)>& change) {
  auto png = builder::write_png(builder::RgbImage(4, 4));
  change(png);
  put32be(png, 29, crc32(png, 12, 17));
  return png;
}

std::vector<uint8_t> sized(uint32_t width, uint32_t height) {
  return with_header([=](auto& p) {
    put32be(p, 16, width);
    put32be(p, 20, height);
  });
}

TEST(ReadPng, SaysWhatIsWrongWithTheFile) {
  const auto good = builder::write_png(builder::RgbImage(4, 4));
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;  // the whole message, or its beginning
  };
  auto crc_wrong = good;
  crc_wrong[30] ^= 0x01;
  const Case cases[] = {
      {"an empty file", {}, "the file is empty, not a PNG image"},
      {"a GIF image",
       {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0},
       "not a PNG image: it does not begin with the 8-byte PNG signature"},
      {"the signature's first half", std::vector<uint8_t>(good.begin(), good.begin() + 4),
       "not a PNG image: it does not begin with the 8-byte PNG signature"},
      {"cut inside the header chunk", std::vector<uint8_t>(good.begin(), good.begin() + 18),
       "the PNG image is cut short: the file ends after 18 bytes, inside its header chunk"},
      {"another chunk first", with_header([](auto& p) { p[15] = 'X'; }),
       "the PNG image does not begin with its header chunk (IHDR)"},
      {"no pixels", sized(0, 5),
       "the PNG image's header gives it 0x5 pixels: an image without pixels"},
      {"a header chunk with a wrong CRC", crc_wrong,
       "the PNG image is damaged before its pixel data ("},
      {"30000x30000 pixels", sized(30000, 30000),
       "the PNG image is 30000x30000, 900000000 pixels, more than the 67108864 pixels an image "
       "may have here"},
      {"pixel data cut short", std::vector<uint8_t>(good.begin(), good.end() - 20),
       "the PNG image's pixel data is damaged or cut short ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      builder::read_png(c.file);
      ADD_FAILURE() << "read without an error";
    } catch (const builder::ImageError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      // The PNG library's function names are no message for a user.
      EXPECT_EQ(std::string(e.what()).find("png_"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(builder::read_png(good).width, 4);
}

}  // namespace
