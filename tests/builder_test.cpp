// The builder library: wrapping payloads behind the viewer stub, and reading picture
// executables back with the inspector.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "builder/file_report.h"
#include "builder/fixtures.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "builder/planar.h"

namespace {

using builder::Layout;
using builder::Verdict;

// Reads a little-endian 16-bit word: bytes 34h 12h at the given place give 1234h. There is no
// range check, so both bytes must lie inside the file.
uint16_t word_at(const std::vector<uint8_t>& f, size_t at) {
  return uint16_t(f[at] | f[at + 1] << 8);
}

// The inverse of word_at: low byte first, then high byte, overwriting two bytes that must already
// exist. The file's length stays as it was.
void set_word(std::vector<uint8_t>& f, size_t at, uint16_t v) {
  f[at] = uint8_t(v & 0xFF);
  f[at + 1] = uint8_t(v >> 8);
}

// Writes the page count of the file's present length into both places, as a builder
// would have for a file of this length.
void restamp_pages(std::vector<uint8_t>& f) {
  // The same formula that wrap_payload is held to below: 1023 bytes give 2 pages and 1024 give 3.
  // Tests that change a file's length call this so that conditions 1 and 2 still pass and a later
  // condition has to find the damage.
  const auto pages = uint16_t(f.size() / 512 + 1);
  // Offset 4 is the page count of the MZ header. Offset B3h is image_pages inside the stub: the
  // stub starts at 48 + 128 = 176, and B3h is 176 + 3.
  set_word(f, 4, pages);
  set_word(f, 0xB3, pages);
}

std::vector<uint8_t> payload_of(const builder::PayloadParts& p) {
  return builder::assemble_payload(p);
}

// The undamaged starting point of the damage cases, a mode 12h picture. With extras, the payload
// also carries the DAC table and the register block between picture header and streams.
std::vector<uint8_t> good_file(bool extras = true) {
  return builder::wrap_payload(payload_of(builder::fixture::planar_parts(0x12, 600, extras)));
}

// The stub that the DOS build produced, as embedded.
TEST(ViewerStub, HasTheFixedSizeAZeroPageCountAndTheEndMarker) {
  const auto stub = builder::viewer_stub();
  ASSERT_EQ(stub.size(), layout::stub_code_bytes);
  // Bytes 3 and 4 are image_pages. The embedded stub holds zero there because the value depends on
  // the finished file's length; wrap_payload fills it in.
  EXPECT_EQ(stub[3], 0);
  EXPECT_EQ(stub[4], 0);
  // The marker is the very end of the stub, two signature letters and then a fixed tail, so the
  // payload follows directly behind it.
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
  // The count steps up at the boundary itself: page - 1 gives page / 512, while page and page + 1
  // give one more. Another 2048 bytes are four pages, hence pages + 5.
  const Case cases[] = {{page - 1, pages},
                        {page, uint16_t(pages + 1)},
                        {page + 1, uint16_t(pages + 1)},
                        {page + 2048, uint16_t(pages + 5)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_length);
    const std::vector<uint8_t> payload(c.file_length - layout::payload_file_offset, 0x5C);
    const auto file = builder::wrap_payload(payload);
    ASSERT_EQ(file.size(), c.file_length);

    // Little-endian words in order: the signature, 1FFh bytes used in the last page, the page
    // count, no relocations, 3 paragraphs (48 bytes) of header. Further on, SP is 80h and CS is 8
    // paragraphs, that is 128 bytes into the load image, where the banner ends and the stub
    // begins. The page count's high byte is written as 00h, so these lengths must stay below 256
    // pages.
    std::vector<uint8_t> want = {0x4D, 0x5A, 0xFF, 0x01, uint8_t(c.pages),
                                 0x00, 0x00, 0x00, 0x03, 0x00,
                                 0x00, 0x00, 0xFF, 0xFF, 0x00,
                                 0x00, 0x80, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x08, 0x00, 0x1E,
                                 0x00, 0x00, 0x00, 0x01, 0x00};
    // The fields listed fill 30 bytes; the rest of the three header paragraphs is zero.
    want.resize(48, 0x00);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 48), want);
    EXPECT_EQ(word_at(file, 0xB3), c.pages);

    // DOS loads pages x 512 bytes less the bytes the last page lacks: 511 bytes beyond
    // the file when it ends on a page boundary.
    const uint32_t declared_end = uint32_t(c.pages) * 512 - 1;
    if (c.file_length % 512 == 0) {
      EXPECT_EQ(declared_end, c.file_length + 511);
    }
    // Together these two bounds say that the declared image covers the whole file and overshoots
    // it by 511 bytes at the most.
    EXPECT_GT(declared_end, c.file_length - 1);
    EXPECT_LE(declared_end - c.file_length, 511u);
  }
}

TEST(WrapPayload, LaysOutBannerStubAndPayload) {
  const auto payload = payload_of(builder::fixture::planar_parts(0x10, 100, false));
  const auto file = builder::wrap_payload(payload);

  // The banner: CR, two lines, 1Ah, the tag, zeros, exactly 128 bytes.
  std::string banner(file.begin() + 48, file.begin() + 176);
  ASSERT_EQ(banner[0], '\r');
  // The search starts at 1 so that the CR at the front of the banner cannot be taken for part of
  // the first line's end.
  const size_t first_end = banner.find("\r\n", 1);
  const size_t second_end = banner.find("\r\n", first_end + 2);
  // This one check covers both searches. Had the first found nothing, npos + 2 would wrap round to
  // 1, and the second search would fail in the same way.
  ASSERT_NE(second_end, std::string::npos);
  EXPECT_GT(first_end, 1u);
  EXPECT_GT(second_end, first_end + 2);
  // The hex escape stops before V, which is no hex digit, so the string is the byte 1Ah and five
  // characters. These six bytes and the CR LF before them explain the + 8 in the check for zeros.
  EXPECT_EQ(banner.substr(second_end + 2, 6), "\x1AV0602");
  EXPECT_TRUE(std::all_of(banner.begin() + long(second_end) + 8, banner.end(),
                          [](char c) { return c == 0; }));
  // The banner's first word must never read as the quiet-mode request 55AAh.
  EXPECT_NE(word_at(file, 48), 0x55AA);

  // The stub, unchanged apart from image_pages, then the payload right behind it.
  const auto stub = builder::viewer_stub();
  // An assertion rather than an expectation, so that a misplaced stub gives one message and not
  // one for every byte behind it.
  for (size_t k = 0; k < stub.size(); ++k)
    if (k != 3 && k != 4) {
      ASSERT_EQ(file[176 + k], stub[k]) << "stub byte " << k;
    }
  EXPECT_TRUE(
      std::equal(payload.begin(), payload.end(), file.begin() + layout::payload_file_offset));
  EXPECT_EQ(file.size(), layout::payload_file_offset + payload.size());
}

TEST(WrapPayload, RefusesAFileTooLongForAPageCount) {
  // With length / 512 + 1, a count of FFFFh reaches up to 65535 x 512 - 1 = 33553919 bytes. One
  // page more would not fit the 16-bit field and would wrap to zero, so the builder throws
  // instead.
  EXPECT_EQ(builder::page_count_for(builder::max_file_length), 0xFFFF);
  EXPECT_THROW(builder::page_count_for(builder::max_file_length + 1), std::length_error);
  // Sized so that header, banner, stub and payload together come to one byte more than the limit.
  const std::vector<uint8_t> payload(builder::max_file_length - layout::payload_file_offset + 1);
  EXPECT_THROW(builder::wrap_payload(payload), std::length_error);
}

TEST(Inspect, ReadsBackWhatWasWrapped) {
  for (bool extras : {false, true}) {
    SCOPED_TRACE(extras);
    const auto parts = builder::fixture::planar_parts(0x12, 600, extras);
    const auto file = builder::wrap_payload(payload_of(parts));
    const auto r = builder::inspect(file);

    EXPECT_EQ(r.layout, Layout::ours);
    EXPECT_EQ(r.file_length, file.size());
    // The fields are optional because inspect fills in what it could read. The assertion has to
    // come before the dereferences below.
    ASSERT_TRUE(r.exe_header && r.image_pages && r.payload_offset && r.banner && r.picture);
    EXPECT_EQ(r.exe_header->page_count, file.size() / 512 + 1);
    EXPECT_EQ(*r.image_pages, r.exe_header->page_count);
    EXPECT_EQ(*r.payload_offset, layout::payload_file_offset);
    EXPECT_EQ(r.banner->notice_lines.size(), 2u);
    EXPECT_EQ(r.banner->tag, "V0602");
    EXPECT_EQ(r.banner->form_problem, "");

    const auto& p = *r.picture;
    // Comparing the encoded bytes covers the header's fields in one go, without an equality
    // operator on the struct.
    EXPECT_EQ(builder::encode_header(p.header), builder::encode_header(parts.header));
    EXPECT_EQ(p.header.has_extras(), extras);
    EXPECT_EQ(p.dac_table_present, extras);
    EXPECT_EQ(p.register_block_present, extras);
    ASSERT_EQ(p.registers.has_value(), extras);
    if (extras) {
      EXPECT_EQ(builder::encode_registers(*p.registers),
                builder::encode_registers(*parts.registers));
    }
    // The picture header takes 36 bytes, and the extras add 768 for the DAC table and 33 for the
    // register block, 801 in all.
    const uint64_t streams_at = layout::payload_file_offset + 36 + (extras ? 801 : 0);
    EXPECT_EQ(p.stream_start, streams_at);
    EXPECT_EQ(p.stream_length, file.size() - streams_at);
    ASSERT_EQ(p.streams.size(), 4u);
    // Streams lie back to back, so each start is the sum of the sizes before it. The running
    // offset must end exactly at the end of the file, which shows that no byte is left uncounted.
    uint64_t at = streams_at;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(p.streams[k].file_offset, at);
      EXPECT_EQ(p.streams[k].size, parts.streams[k].size());
      EXPECT_TRUE(p.streams[k].fits);
      at += parts.streams[k].size();
    }
    EXPECT_EQ(at, file.size());

    // Index 0 to 4 stands for conditions 1 to 5; the message adds one to match the numbering used
    // in the comments and the report.
    for (int c = 0; c < 5; ++c)
      EXPECT_EQ(r.conditions[c].verdict, Verdict::pass) << c + 1 << ": " << r.conditions[c].reason;
    for (const auto& s : p.streams) {
      EXPECT_EQ(s.decode_end, builder::StreamEnd::exact);
      EXPECT_EQ(s.trailing_bytes, 0u);
    }
    EXPECT_TRUE(r.well_formed());
  }
}

TEST(Inspect, ReadsALineCodedHeader) {
  builder::PayloadParts parts;
  parts.header.mode_byte = 0x5C;
  parts.header.plane_byte_count = format::line_coded_mark;
  parts.header.set_width(800);
  parts.header.set_height(600);
  parts.header.set_capture_chipset_id(7);
  parts.dac_table = builder::DacTable{};
  parts.registers = builder::RegisterBlock{};
  parts.registers->graphics_mode = 0x40;
  parts.streams = {{0x01, 0xFF, 0x00}};
  // Settling brings the header into line with the parts that are present. With a DAC table and
  // register block it sets bit 7 of the mode byte: 5Ch | 80h = DCh. The caller's 5Ch comes back
  // from mode(), which leaves that bit out.
  builder::settle_layout_fields(parts);
  EXPECT_EQ(parts.header.mode_byte, 0xDC);

  const auto r = builder::inspect(builder::wrap_payload(payload_of(parts)));
  ASSERT_TRUE(r.picture);
  const auto& h = r.picture->header;
  EXPECT_TRUE(h.line_coded());
  EXPECT_EQ(h.mode(), 0x5C);
  EXPECT_EQ(h.width(), 800);
  EXPECT_EQ(h.height(), 600);
  EXPECT_EQ(h.capture_chipset_id(), 7);
  ASSERT_TRUE(r.picture->registers);
  // Bit 6 of the VGA graphics mode register, the 40h set above, selects 256-colour shifting.
  EXPECT_TRUE(r.picture->registers->colours_256());
  // A line-coded picture has no plane streams to split by slot sizes. Its data is therefore
  // reported by total length, here the three bytes given above.
  EXPECT_TRUE(r.picture->streams.empty());
  EXPECT_EQ(r.picture->stream_length, 3u);
  EXPECT_TRUE(r.well_formed());
}

TEST(Inspect, ReadsTheReferenceLayout) {
  const auto parts = builder::fixture::planar_parts(0x10, 400, true);
  const auto payload = payload_of(parts);
  const auto file = builder::fixture::reference_layout_file(payload);
  // In this layout the payload starts at 11FDh (4605), a fixed offset of its own and separate from
  // layout::payload_file_offset.
  ASSERT_EQ(file.size(), 0x11FDu + payload.size());

  const auto r = builder::inspect(file);
  EXPECT_EQ(r.layout, Layout::reference);
  ASSERT_TRUE(r.payload_offset && r.picture);
  EXPECT_EQ(*r.payload_offset, 0x11FDu);
  EXPECT_EQ(builder::encode_header(r.picture->header), builder::encode_header(parts.header));
  EXPECT_EQ(r.picture->stream_start, 0x11FDu + 36 + 801);
  EXPECT_EQ(r.conditions[0].verdict, Verdict::pass);
  EXPECT_EQ(r.conditions[1].verdict, Verdict::pass);
  // Without the reference stub its bytes cannot be compared: never a plain pass.
  EXPECT_EQ(r.conditions[2].verdict, Verdict::partial);
  EXPECT_NE(r.conditions[2].reason.find("reference stub"), std::string::npos);
  EXPECT_EQ(r.conditions[3].verdict, Verdict::pass);
  EXPECT_EQ(r.conditions[4].verdict, Verdict::pass) << r.conditions[4].reason;
  // A partial verdict on condition 3 does not stop a file from counting as well formed; a fail
  // would.
  EXPECT_TRUE(r.well_formed());
}

// Damaged files: each case breaks one thing of a good file, and names the verdicts
// expected for conditions 1 to 4 and words the reason of the first failure must hold.
struct DamageCase {
  // The file is made by a function, so each one is built inside the loop under its own trace name.
  // The verdicts leave out condition 5, which StreamsDecodeExactly covers, and reason_word may be
  // any part of the reason's text.
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  Layout layout;
  std::array<Verdict, 4> verdicts;
  const char* reason_word;
};

// Does not settle the layout fields. That is what lets a case put a wrong slot size or a wrong bit
// 7 into the file: assemble_payload writes the header as it stands.
std::vector<uint8_t> wrapped(builder::PayloadParts parts) {
  return builder::wrap_payload(payload_of(parts));
}

// Applies the change to the finished file, after the page counts were written, so a change of
// length leaves them stale unless the case restamps them.
std::vector<uint8_t> file_with(const std::function<void(std::vector<uint8_t>&)>& change,
                               bool extras = true) {
  auto f = good_file(extras);
  change(f);
  return f;
}

// One-letter names keep the verdict tables below readable: pass, fail, not checked and partial.
const Verdict P = Verdict::pass, F = Verdict::fail, N = Verdict::not_checked, H = Verdict::partial;

TEST(Inspect, ReportsEachKindOfDamage) {
  const std::vector<DamageCase> cases = {
      {"bad signature",
       [] { return file_with([](auto& f) { f[0] = 'X'; }); },
       Layout::ours,
       {F, P, P, P},
       "signature"},
      {"page count one too high",
       [] { return file_with([](auto& f) { set_word(f, 4, uint16_t(word_at(f, 4) + 1)); }); },
       Layout::ours,
       {F, P, P, P},
       "page count"},
      {"page count one too low",
       [] { return file_with([](auto& f) { set_word(f, 4, uint16_t(word_at(f, 4) - 1)); }); },
       Layout::ours,
       {F, P, P, P},
       "page count"},
      {"other header field",
       [] { return file_with([](auto& f) { f[16] = 0x00; }); },
       Layout::ours,
       {F, P, P, P},
       "initial SP"},
      {"image_pages differs",
       [] { return file_with([](auto& f) { set_word(f, 0xB3, uint16_t(word_at(f, 0xB3) + 1)); }); },
       Layout::ours,
       {P, F, P, P},
       "image_pages"},
      {"truncated payload",
       [] { return file_with([](auto& f) { f.resize(f.size() - 700); }); },
       Layout::ours,
       {F, F, P, F},
       "page count"},
      {"truncated payload, page counts made to match",
       [] {
         // Five missing bytes need not change the page count, and restamping makes sure that it
         // fits, so condition 4 alone has to notice. The case before this one cuts 700 bytes, more
         // than a page, and so its old counts are certain to be wrong.
         return file_with([](auto& f) {
           f.resize(f.size() - 5);
           restamp_pages(f);
         });
       },
       Layout::ours,
       {P, P, P, F},
       "past the end"},
      {"truncated inside the picture header",
       [] {
         // Leaves 20 of the picture header's 36 bytes.
         return file_with([](auto& f) {
           f.resize(layout::payload_file_offset + 20);
           restamp_pages(f);
         });
       },
       Layout::ours,
       {P, P, P, F},
       "picture header"},
      {"missing register block with bit 7 set",
       [] {
         // The streams have to go as well. Left in place, their bytes would stand where the
         // register block belongs and could be read as one. Without them the payload ends after 36
         // + 768 bytes.
         auto parts = builder::fixture::planar_parts(0x12, 64, true);
         parts.registers.reset();
         parts.streams.clear();
         return wrapped(parts);
       },
       Layout::ours,
       {P, P, P, F},
       "register block"},
      {"bit 7 set, file ends inside the DAC table",
       [] {
         // Setting the bit after the parts were built makes the reader look for 768 bytes of DAC
         // table where the short streams lie, and the file ends before the table is complete.
         auto parts = builder::fixture::planar_parts(0x12, 64, false);
         parts.header.mode_byte |= 0x80;
         return wrapped(parts);
       },
       Layout::ours,
       {P, P, P, F},
       "DAC table"},
      {"bit 7 clear but a DAC table and register block there",
       [] {
         // The mirror image of the missing-block cases: the 801 bytes are still written, but the
         // header no longer announces them, so they sit where the first stream should start.
         auto parts = builder::fixture::planar_parts(0x12, 600, true);
         parts.header.mode_byte &= 0x7F;
         return wrapped(parts);
       },
       Layout::ours,
       {P, P, P, F},
       "bit 7"},
      {"slot sizes past the end",
       [] {
         // Slot 2 decides where plane 3 starts. One byte too many there moves plane 3 along by
         // one, so its unchanged size ends one byte past the file, and the reason names plane 3
         // rather than plane 2.
         auto parts = builder::fixture::planar_parts(0x12, 600, true);
         parts.header.stream_sizes[2] = uint16_t(parts.header.stream_sizes[2] + 1);
         return wrapped(parts);
       },
       Layout::ours,
       {P, P, P, F},
       "plane 3"},
      {"a slot moves a stream start beyond the file",
       [] {
         auto parts = builder::fixture::planar_parts(0x12, 600, true);
         // Stream 2 swallows stream 3, which then starts at the end of the file.
         parts.header.stream_sizes[2] =
             uint16_t(parts.header.stream_sizes[2] + parts.header.stream_sizes[3]);
         return wrapped(parts);
       },
       Layout::ours,
       {P, P, P, F},
       "at or past the end"},
      {"mode 0Fh: slot 1 beyond the file",
       [] {
         // In mode 0Fh slot 1 holds the size of the first stream, which is plane 0. F000h (61440
         // bytes) there reaches past the end of the file, and the reason names plane 0.
         auto parts = builder::fixture::planar_parts(0x0F, 600, true);
         parts.header.stream_sizes[1] = 0xF000;
         return wrapped(parts);
       },
       Layout::ours,
       {P, P, P, F},
       "plane 0"},
      {"stub end marker changed",
       [] { return file_with([](auto& f) { f[layout::payload_file_offset - 3] ^= 0x20; }); },
       Layout::ours,
       {P, P, F, P},
       "end marker"},
      {"banner tag changed",
       [] {
         // The search is limited to the banner's 128 bytes, and the - 1 drops the literal's
         // closing NUL. Index 3 of the match is the 6 of V06, so the tag becomes V0702.
         return file_with([](auto& f) {
           const auto tag = std::search(f.begin() + 48, f.begin() + 176, std::begin("\x1AV06"),
                                        std::end("\x1AV06") - 1);
           tag[3] = '7';
         });
       },
       Layout::ours,
       {P, P, F, P},
       "version tag"},
      {"stub code changed",
       [] { return file_with([](auto& f) { f[176 + 100] ^= 0xFF; }); },
       Layout::unknown,
       {P, P, F, N},
       "differs"},
      {"shorter than the executable header",
       [] {
         // A valid signature but only five bytes. The first three conditions fail for want of
         // data, and with no known layout there is no payload offset from which condition 4 could
         // start.
         return std::vector<uint8_t>{'M', 'Z', 0xFF, 0x01, 0x01};
       },
       Layout::unknown,
       {F, F, F, N},
       "shorter than the 48-byte"},
      {"empty file",
       [] { return std::vector<uint8_t>{}; },
       Layout::unknown,
       {F, F, F, N},
       "0 bytes"},
      {"reference layout, damaged banner",
       [] {
         // Byte 48 is the first of the banner. With it changed, the file no longer counts as the
         // reference layout, and the picture behind it goes unchecked.
         auto f = builder::fixture::reference_layout_file(
             payload_of(builder::fixture::planar_parts(0x10, 100, true)));
         f[48] = 'X';
         return f;
       },
       Layout::unknown,
       {P, P, F, N},
       "banner"},
      {"reference layout, end marker without signature letters",
       [] {
         // Twelve bytes before the payload is where the signature letters of the end marker are
         // expected. Losing them has the same effect as the damaged banner: layout unknown,
         // condition 4 not checked.
         auto f = builder::fixture::reference_layout_file(
             payload_of(builder::fixture::planar_parts(0x10, 100, true)));
         f[0x11FD - 12] = 0x00;
         return f;
       },
       Layout::unknown,
       {P, P, F, N},
       "signature letters"},
      {"reference layout, slot sizes past the end",
       [] {
         // This time the last slot grows, so plane 3 starts in the right place and ends one byte
         // past the file.
         auto parts = builder::fixture::planar_parts(0x10, 100, true);
         parts.header.stream_sizes[3] = uint16_t(parts.header.stream_sizes[3] + 1);
         return builder::fixture::reference_layout_file(payload_of(parts));
       },
       Layout::reference,
       {P, P, H, F},
       "plane 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = c.make();
    const auto r = builder::inspect(file);
    EXPECT_EQ(r.layout, c.layout) << r.layout_reason;
    bool reason_seen = false;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(r.conditions[i].verdict, c.verdicts[i])
          << "condition " << i + 1 << ": " << r.conditions[i].reason;
      // Only the first failing condition has its reason compared. The truncated payload, for
      // example, fails conditions 1, 2 and 4, and its word comes from condition 1.
      if (!reason_seen && r.conditions[i].verdict == Verdict::fail) {
        reason_seen = true;
        EXPECT_NE(r.conditions[i].reason.find(c.reason_word), std::string::npos)
            << r.conditions[i].reason;
      }
    }
    // Guards the table itself: a case whose first four conditions all pass would otherwise never
    // have its reason word compared.
    EXPECT_TRUE(reason_seen);
    EXPECT_FALSE(r.well_formed());
    EXPECT_FALSE(builder::format_report(r).empty());
  }
}

// What the viewer reads depends on the mode: slots that it never reads do not matter.
TEST(Inspect, ChecksOnlyTheSlotsTheViewerReads) {
  // Mode 0Fh: planes 0 and 2, the second found through slot 1 alone.
  auto mono = builder::fixture::planar_parts(0x0F, 300, true);
  mono.streams = {mono.streams[0], mono.streams[2]};
  // FFFFh in the three other slots would place a stream far outside the file if any of them were
  // read. The file can come out well formed only if slot 1 alone is used.
  mono.header.stream_sizes = {0xFFFF, uint16_t(mono.streams[0].size()), 0xFFFF, 0xFFFF};
  auto r = builder::inspect(wrapped(mono));
  ASSERT_TRUE(r.picture);
  ASSERT_EQ(r.picture->streams.size(), 2u);
  EXPECT_EQ(r.picture->streams[1].plane, 2);
  EXPECT_EQ(r.picture->streams[1].file_offset,
            r.picture->stream_start + mono.header.stream_sizes[1]);
  EXPECT_TRUE(r.well_formed()) << r.conditions[3].reason;

  auto chained = builder::fixture::planar_parts(0x13, 300, true);
  // Bit 3 (08h) of the memory mode register is the chain-4 bit that makes the viewer read a single
  // stream.
  chained.registers->memory_mode = 0x0E;  // chain 4: one stream
  chained.streams.resize(1);
  builder::settle_layout_fields(chained);
  // Slot 1 is spoiled after settling, so that the bad value reaches the file whatever settling
  // wrote there.
  chained.header.stream_sizes[1] = 0xFFFF;
  r = builder::inspect(wrapped(chained));
  ASSERT_TRUE(r.picture);
  EXPECT_EQ(r.picture->streams.size(), 1u);
  EXPECT_TRUE(r.well_formed()) << r.conditions[3].reason;

  // The same slots in a four-plane picture do not fit.
  chained.registers->memory_mode = 0x06;
  EXPECT_EQ(builder::inspect(wrapped(chained)).conditions[3].verdict, Verdict::fail);
}

// Every proper prefix of a good file is damaged and must be reported as such; each is
// inspected from a buffer of exactly its length, so a read past the end trips ASan.
TEST(Inspect, EveryTruncationIsReportedWithoutReadingPastTheEnd) {
  const auto payload = payload_of(builder::fixture::planar_parts(0x12, 200, true));
  // Both layouts take the same payload, so a cut inside the picture is tried behind either stub.
  for (const auto& whole :
       {builder::wrap_payload(payload), builder::fixture::reference_layout_file(payload)}) {
    // The whole file must be good first. Otherwise the loop would prove nothing, as each prefix
    // could fail for the same unrelated reason.
    ASSERT_TRUE(builder::inspect(whole).well_formed());
    // Starts with the empty file and stops one byte short of the whole. Many cuts leave the page
    // count right: 1300 and 1299 bytes both give 3 pages, so the last bytes depend on the stream
    // checks.
    for (size_t n = 0; n < whole.size(); ++n) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
      const auto r = builder::inspect(cut);
      ASSERT_FALSE(r.well_formed()) << "prefix of " << n << " bytes";
      ASSERT_EQ(r.file_length, n);
    }
  }
}

TEST(PayloadParts, AssembleWritesTheFieldsInTheirPlaces) {
  builder::PayloadParts parts;
  parts.header.mode_byte = 0x92;
  parts.header.plane_byte_count = 38400;
  parts.header.attribute_palette[15] = 0x3F;
  parts.header.overscan = 0x07;
  // Two different digits pairs in each slot make a swapped byte order or a swapped slot show up in
  // the bytes below.
  parts.header.stream_sizes = {0x1122, 0x3344, 0x5566, 0x7788};
  parts.header.register_setup = 9;
  parts.header.max_x = 639;
  parts.header.max_y = 479;
  parts.header.plane_count = 4;
  parts.header.bytes_per_line = 80;
  parts.dac_table = builder::DacTable{};
  (*parts.dac_table)[767] = 0x2A;
  parts.registers = builder::RegisterBlock{};
  parts.registers->crtc[0] = 0x5F;
  parts.registers->graphics_mode = 0x40;
  parts.registers->memory_mode = 0x0E;
  parts.streams = {{0xAA}, {0xBB, 0xCC}};

  // No settling takes place here. The slot sizes do not match the one- and two-byte streams, and
  // assemble_payload writes both as given.
  const auto p = builder::assemble_payload(parts);
  ASSERT_EQ(p.size(), 36u + 768 + 33 + 3);
  const std::vector<uint8_t> head(p.begin(), p.begin() + 36);
  // The mode byte comes first, then 38400 = 9600h as 00h 96h, sixteen palette bytes from offset 3
  // to 18, the overscan at 19 and the four slots from 20. Offset 28 holds the register setup,
  // followed by 639 = 27Fh, 479 = 1DFh, the plane count and 80 bytes per line. That makes 36
  // bytes.
  const std::vector<uint8_t> want = {0x92, 0x00, 0x96, 0,    0,    0,    0,    0,    0,
                                     0,    0,    0,    0,    0,    0,    0,    0,    0,
                                     0x3F, 0x07, 0x22, 0x11, 0x44, 0x33, 0x66, 0x55, 0x88,
                                     0x77, 0x09, 0x7F, 0x02, 0xDF, 0x01, 0x04, 0x50, 0x00};
  EXPECT_EQ(head, want);
  EXPECT_EQ(p[36 + 767], 0x2A);
  // Within the 33-byte register block, the CRTC values start at 0, the graphics mode is at 26 and
  // the memory mode is the last byte, at 32.
  EXPECT_EQ(p[36 + 768 + 0], 0x5F);
  EXPECT_EQ(p[36 + 768 + 26], 0x40);
  EXPECT_EQ(p[36 + 768 + 32], 0x0E);
  EXPECT_EQ(std::vector<uint8_t>(p.end() - 3, p.end()), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));

  const auto back = builder::decode_header(std::span(p).first<36>());
  EXPECT_EQ(back.stream_sizes[3], 0x7788);
  EXPECT_EQ(back.max_y, 479);
}

TEST(PayloadParts, SettleRefusesWhatAHeaderCannotDescribe) {
  // Bit 7 announces the DAC table and the register block together, so a header has no way to
  // describe one without the other.
  builder::PayloadParts half;
  half.dac_table = builder::DacTable{};
  EXPECT_THROW(builder::settle_layout_fields(half), std::invalid_argument);

  // The header has four slots, and a fifth stream would have none.
  builder::PayloadParts five;
  five.streams.resize(5);
  EXPECT_THROW(builder::settle_layout_fields(five), std::invalid_argument);

  // A slot is 16 bits wide and holds sizes up to FFFFh; 10000h would be stored as zero.
  builder::PayloadParts huge;
  huge.streams = {std::vector<uint8_t>(0x10000)};
  EXPECT_THROW(builder::settle_layout_fields(huge), std::invalid_argument);
}

TEST(PlaneStream, EncodesRunsLiteralsAndGroups) {
  struct Case {
    const char* name;
    std::vector<uint8_t> plane;
    std::vector<uint8_t> stream;
  };
  // 300 is more than a count byte can hold, so it becomes two runs, FFh (255) and 2Dh (45).
  std::vector<uint8_t> long_run(300, 0x55);
  std::vector<uint8_t> nine(9);
  for (size_t i = 0; i < nine.size(); ++i) nine[i] = uint8_t(0xA0 + i);
  // A stream is a row of groups, each a mask byte and up to eight items, the lowest bit standing
  // for the first item. A set bit means a run, stored as count and value; a clear bit means one
  // literal byte. In the worked example the second item is the run of three zeros, hence mask 02h.
  // An empty plane gives no group and so no mask byte.
  const Case cases[] = {
      {"the worked example",
       {0x41, 0x00, 0x00, 0x00, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47},
       {0x02, 0x41, 0x03, 0x00, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47}},
      {"a run longer than 255 is split", long_run, {0x03, 0xFF, 0x55, 0x2D, 0x55}},
      {"a ninth item opens a group",
       nine,
       {0x00, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0x00, 0xA8}},
      {"two equal bytes are a run", {0x07, 0x07, 0x08}, {0x01, 0x02, 0x07, 0x08}},
      {"an empty plane", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(builder::encode_plane_stream(c.plane), c.stream);
  }
}

}  // namespace

namespace {

// A file whose page counts fit its present length, as a builder would have written them.
std::vector<uint8_t> wrapped_with_tail(const builder::PayloadParts& parts, size_t extra) {
  // The added zeros belong to no slot. Restamping keeps the page counts right, which leaves
  // condition 5 to notice that the streams do not fill the file.
  auto f = builder::wrap_payload(payload_of(parts));
  f.resize(f.size() + extra, 0x00);
  restamp_pages(f);
  return f;
}

builder::PayloadParts picture(uint8_t mode, bool noisy = false) {
  // The mode must be one that find_planar_mode knows, since its result is dereferenced unchecked.
  const auto& m = *builder::find_planar_mode(mode);
  const auto pixels = builder::fixture::pixels_for_mode(m, noisy);
  // Modes 10h and 12h take the fixture's shipped style. The others go through planar_payload with
  // default colours, except that a chain-4 mode needs a register block whose memory mode has bit 3
  // set, or its data would be read as four planes.
  if (mode == 0x10 || mode == 0x12) return builder::fixture::shipped_style_parts(mode, pixels);
  builder::PictureColours c;
  if (m.layout == builder::PlaneLayout::chain4_bytes) {
    c.dac_table = builder::fixture::shipped_dac_table();
    c.registers = builder::RegisterBlock{};
    c.registers->memory_mode = 0x0E;
  }
  return builder::planar_payload(m, pixels, c);
}

// The last item of a stream is a run: its count byte's place (second last byte).
void grow_last_run(std::vector<uint8_t>& stream) { ++stream[stream.size() - 2]; }

// Condition 5: the streams the viewer reads decode to exactly the plane byte count within
// their sizes and fill the file. Each case changes one thing of a good picture.
TEST(Inspect, StreamsDecodeExactly) {
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    Verdict verdict;
    const char* reason_word;
  };
  const std::vector<Case> cases = {
      {"mode 12h like the shipped pictures", [] { return wrapped(picture(0x12)); }, P,
       "4 streams decode to exactly 38400 bytes"},
      {"a trailing 00h behind streams 1 and 2, as two shipped streams have",
       [] {
         // Spare bytes behind a finished stream are allowed as long as the slot counts them. The
         // reason still lists them per plane, and that is the text compared here.
         auto parts = picture(0x10);
         builder::fixture::add_trailing_bytes(parts, 1, 1);
         builder::fixture::add_trailing_bytes(parts, 2, 1);
         return wrapped(parts);
       },
       P, "plane 1 1, plane 2 1"},
      {"mode 0Fh: planes 0 and 2", [] { return wrapped(picture(0x0F)); }, P,
       "2 streams decode to exactly 28000"},
      {"mode 11h: one stream", [] { return wrapped(picture(0x11)); }, P,
       "1 stream decodes to exactly 38400"},
      {"mode 13h: one chain-4 stream", [] { return wrapped(picture(0x13)); }, P,
       "1 stream decodes to exactly 64000"},
      {"noise past 64K in the reference layout",
       [] { return builder::fixture::reference_layout_file(payload_of(picture(0x12, true))); }, P,
       "4 streams decode"},
      {"stream 1 lacks its last byte",
       [] {
         // Settling again makes slot 1 match the shortened stream. Every stream then fits the
         // file, and the lost byte shows only when plane 1 is decoded.
         auto parts = picture(0x12);
         parts.streams[1].pop_back();
         builder::settle_layout_fields(parts);
         return wrapped(parts);
       },
       F, "plane 1 ends after"},
      {"slot 0 one byte short, slot 1 one byte long",
       [] {
         // The two changes cancel out, so planes 2 and 3 keep their places and the streams still
         // fill the file. Plane 0 is the first to decode wrongly, being one byte short.
         auto parts = picture(0x12);
         --parts.header.stream_sizes[0];
         ++parts.header.stream_sizes[1];
         return wrapped(parts);
       },
       F, "plane 0 ends after"},
      {"the last run of stream 3 one longer",
       [] {
         auto parts = picture(0x10);
         // The count goes up in place, so the stream keeps its length and its slot stays right,
         // but it now decodes to one byte more than the plane holds. A count of 255 would wrap to
         // zero.
         grow_last_run(parts.streams[3]);
         return wrapped(parts);
       },
       F, "plane 3: a run ending at stream byte"},
      {"plane byte count one more than the streams hold",
       [] {
         auto parts = picture(0x12);
         // The streams stay good for 38400 bytes; it is the header that now asks for 38401.
         ++parts.header.plane_byte_count;
         return wrapped(parts);
       },
       F, "38401"},
      {"a byte behind the last stream that no slot counts",
       [] { return wrapped_with_tail(picture(0x12), 1); }, F, "1 bytes before the end of the file"},
      {"mode 0Fh: the plane-2 stream lacks its last byte",
       [] {
         auto parts = picture(0x0F);
         // The second stream of a mode 0Fh picture is plane 2, so the reason must name the plane
         // and not the stream's index.
         parts.streams[1].pop_back();
         builder::settle_layout_fields(parts);
         return wrapped(parts);
       },
       F, "plane 2 ends after"},
      {"mode 13h: a chain-4 stream of a byte too few",
       [] {
         auto parts = picture(0x13);
         parts.streams[0].pop_back();
         builder::settle_layout_fields(parts);
         return wrapped(parts);
       },
       F, "plane 0 ends after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = builder::inspect(c.make());
    EXPECT_EQ(r.conditions[4].verdict, c.verdict) << r.conditions[4].reason;
    EXPECT_NE(r.conditions[4].reason.find(c.reason_word), std::string::npos)
        << r.conditions[4].reason;
    EXPECT_EQ(r.well_formed(), c.verdict == P);
    // The first four conditions are held to not failing rather than to passing, because the
    // reference layout yields only a partial verdict on condition 3.
    if (c.verdict == P) {
      for (int i = 0; i < 4; ++i)
        EXPECT_NE(r.conditions[i].verdict, F) << i + 1 << ": " << r.conditions[i].reason;
    }
  }
}

TEST(Inspect, StreamDecodingIsReportedPerStream) {
  auto parts = picture(0x12);
  // Three bytes of EEh go behind plane 2. Decoding still ends exactly, and they are reported as
  // trailing.
  builder::fixture::add_trailing_bytes(parts, 2, 3, 0xEE);
  const auto r = builder::inspect(wrapped(parts));
  ASSERT_TRUE(r.picture);
  ASSERT_EQ(r.picture->streams.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    const auto& s = r.picture->streams[k];
    EXPECT_EQ(s.decode_end, builder::StreamEnd::exact);
    EXPECT_EQ(s.trailing_bytes, k == 2 ? 3u : 0u);
    // What the decoder read and what it left over must add up to the stream's full size, so no
    // byte goes missing between the two figures.
    EXPECT_EQ(s.bytes_read + s.trailing_bytes, parts.streams[k].size());
  }
  const std::string text = builder::format_report(r);
  EXPECT_NE(text.find("3 behind the last item"), std::string::npos) << text;
  EXPECT_NE(text.find("(conditions 1-5)"), std::string::npos) << text;

  // A line-coded picture's streams are not decoded here, and that is said.
  builder::PayloadParts line;
  line.header.plane_byte_count = format::line_coded_mark;
  line.header.set_height(2);
  line.streams = {{0x01, 0x02, 0x03}};
  const auto lr = builder::inspect(wrapped(line));
  // Not checked is a verdict of its own here, so that a reader of the report does not take the
  // undecoded data for a pass.
  EXPECT_EQ(lr.conditions[4].verdict, Verdict::not_checked);
  EXPECT_NE(lr.conditions[4].reason.find("line-coded"), std::string::npos);
}

}  // namespace
