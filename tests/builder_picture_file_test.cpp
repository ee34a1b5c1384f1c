// Picture files from the builder: the viewer stub as embedded, and a payload wrapped
// behind the executable header, the banner and the stub, with its page counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "builder/picture_file.h"
#include "testing/fixtures.h"
#include "tests/support/picture_bytes.h"

namespace {

using builder_test::payload_of;
using builder_test::word_at;

// The stub that the DOS build produced, as embedded.
TEST(ViewerStub, HasTheFixedSizeAZeroPageCountAndTheEndMarker) {
  const auto stub = builder::viewer_stub();
  ASSERT_EQ(stub.size(), layout::stub_code_bytes);
  EXPECT_EQ(stub[3], 0);
  EXPECT_EQ(stub[4], 0);
  const auto marker = stub.subspan(stub.size() - layout::end_marker_bytes);
  EXPECT_EQ(marker[0], layout::signature_high);
  EXPECT_EQ(marker[1], layout::signature_low);
  EXPECT_TRUE(std::equal(marker.begin() + 2, marker.end(), std::begin(layout::end_marker_tail)));
}

// The MZ header as the table gives it, byte for byte, for file lengths around a page
// boundary: the page count is length / 512 + 1 even when the length is a multiple of 512.
TEST(WrapPayload, WritesTheExecutableHeaderAndPageCountsExactly) {
  struct Case {
    uint32_t file_length;
    uint16_t pages;
  };
  // Lengths around the first page boundary behind the stub, whatever its size.
  const uint32_t page = (layout::payload_file_offset / 512 + 2) * 512;
  const uint16_t pages = uint16_t(page / 512);
  const Case cases[] = {{page - 1, pages},
                        {page, uint16_t(pages + 1)},
                        {page + 1, uint16_t(pages + 1)},
                        {page + 2048, uint16_t(pages + 5)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_length);
    const std::vector<uint8_t> payload(c.file_length - layout::payload_file_offset, 0x5C);
    const auto file = builder::wrap_payload(payload);
    ASSERT_EQ(file.size(), c.file_length);

    std::vector<uint8_t> want = {0x4D, 0x5A, 0xFF, 0x01, uint8_t(c.pages),
                                 0x00, 0x00, 0x00, 0x03, 0x00,
                                 0x00, 0x00, 0xFF, 0xFF, 0x00,
                                 0x00, 0x80, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x08, 0x00, 0x1E,
                                 0x00, 0x00, 0x00, 0x01, 0x00};
    want.resize(48, 0x00);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 48), want);
    EXPECT_EQ(word_at(file, 0xB3), c.pages);

    // DOS loads pages x 512 bytes less the bytes the last page lacks: 511 bytes beyond
    // the file when it ends on a page boundary.
    const uint32_t declared_end = uint32_t(c.pages) * 512 - 1;
    if (c.file_length % 512 == 0) {
      EXPECT_EQ(declared_end, c.file_length + 511);
    }
    EXPECT_GT(declared_end, c.file_length - 1);
    EXPECT_LE(declared_end - c.file_length, 511u);
  }
}

TEST(WrapPayload, LaysOutBannerStubAndPayload) {
  const auto payload = payload_of(fixture::planar_parts(0x10, 100, false));
  const auto file = builder::wrap_payload(payload);

  // The banner: CR, two lines, 1Ah, the tag, zeros, exactly 128 bytes.
  std::string banner(file.begin() + 48, file.begin() + 176);
  ASSERT_EQ(banner[0], '\r');
  const size_t first_end = banner.find("\r\n", 1);
  const size_t second_end = banner.find("\r\n", first_end + 2);
  ASSERT_NE(second_end, std::string::npos);
  EXPECT_GT(first_end, 1u);
  EXPECT_GT(second_end, first_end + 2);
  EXPECT_EQ(banner.substr(second_end + 2, 6), "\x1AV0602");
  EXPECT_TRUE(std::all_of(banner.begin() + long(second_end) + 8, banner.end(),
                          [](char c) { return c == 0; }));
  // The banner's first word must never read as the quiet-mode request 55AAh.
  EXPECT_NE(word_at(file, 48), 0x55AA);

  // The stub, unchanged apart from image_pages, then the payload right behind it.
  const auto stub = builder::viewer_stub();
  for (size_t k = 0; k < stub.size(); ++k)
    if (k != 3 && k != 4) {
      ASSERT_EQ(file[176 + k], stub[k]) << "stub byte " << k;
    }
  EXPECT_TRUE(
      std::equal(payload.begin(), payload.end(), file.begin() + layout::payload_file_offset));
  EXPECT_EQ(file.size(), layout::payload_file_offset + payload.size());
}

TEST(WrapPayload, RefusesAFileTooLongForAPageCount) {
  EXPECT_EQ(builder::page_count_for(builder::max_file_length), 0xFFFF);
  EXPECT_THROW(builder::page_count_for(builder::max_file_length + 1), std::length_error);
  const std::vector<uint8_t> payload(builder::max_file_length - layout::payload_file_offset + 1);
  EXPECT_THROW(builder::wrap_payload(payload), std::length_error);
}

}  // namespace
