// Reading picture executables back with the inspector: what it finds in a good file of
// either layout, the five conditions it checks, and how it reports each kind of damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "builder/file_report.h"
#include "builder/mode_registers.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "builder/planar.h"
#include "testing/fixtures.h"
#include "tests/support/line_coded.h"
#include "tests/support/picture_bytes.h"

namespace {

using builder::Condition;
using builder::Layout;
using builder::Verdict;
using builder_test::payload_of;
using builder_test::word_at;

// Stores the word low byte first, the order of the executable header's words. Nothing checks the
// length: the file must hold at least at + 2 bytes, or the writes land past the vector's end.
void set_word(std::vector<uint8_t>& f, size_t at, uint16_t v) {
  f[at] = uint8_t(v & 0xFF);
  f[at + 1] = uint8_t(v >> 8);
}

// Writes the page count of the file's present length into both places, as a builder
// would have for a file of this length.
void restamp_pages(std::vector<uint8_t>& f) {
  // A length of 1000 gives 1000 / 512 + 1 = 2 pages, and a full 1024 gives 3, since the sum adds a
  // page even when the last one is exactly full. The tests compare with the same formula, so both
  // must change together.
  const auto pages = uint16_t(f.size() / 512 + 1);
  set_word(f, 4, pages);
  // image_pages is the word at B3h, inside the stub's code, and ends at 181. A file cut shorter
  // than that must not be passed in here.
  set_word(f, 0xB3, pages);
}

// Builds a new file on each call, so a case can damage its copy without touching another's. With
// extras the picture carries a DAC table and register block and has bit 7 of its mode byte set.
std::vector<uint8_t> good_file(bool extras = true) {
  return builder::wrap_payload(payload_of(fixture::planar_parts(0x12, 600, extras)));
}

// Wrapping and inspecting are run as a round trip: parts go in, and every place and size the
// report gives is compared with the parts or worked out again from the file's length.
TEST(Inspect, ReadsBackWhatWasWrapped) {
  for (bool extras : {false, true}) {
    SCOPED_TRACE(extras);
    const auto parts = fixture::planar_parts(0x12, 600, extras);
    const auto file = builder::wrap_payload(payload_of(parts));
    const auto r = builder::inspect(file);

    EXPECT_EQ(r.layout, Layout::ours);
    EXPECT_EQ(r.file_length, file.size());
    // These are optional in the report and are dereferenced below, so a missing one has to end the
    // test here instead of being read.
    ASSERT_TRUE(r.exe_header && r.image_pages && r.payload_offset && r.banner && r.picture);
    EXPECT_EQ(r.exe_header->page_count, file.size() / 512 + 1);
    EXPECT_EQ(*r.image_pages, r.exe_header->page_count);
    EXPECT_EQ(*r.payload_offset, layout::payload_file_offset);
    EXPECT_EQ(r.banner->notice_lines.size(), 2u);
    EXPECT_EQ(r.banner->tag, "V0602");
    EXPECT_EQ(r.banner->form_problem, "");

    const auto& p = *r.picture;
    // Comparing the encoded bytes covers each field that is written to the file, without naming
    // the fields one by one.
    EXPECT_EQ(builder::encode_header(p.header), builder::encode_header(parts.header));
    EXPECT_EQ(p.header.has_extras(), extras);
    EXPECT_EQ(p.dac_table_present, extras);
    EXPECT_EQ(p.register_block_present, extras);
    // The assertion ties the register block to extras, and the dereference below relies on it.
    ASSERT_EQ(p.registers.has_value(), extras);
    if (extras) {
      EXPECT_EQ(builder::encode_registers(*p.registers),
                builder::encode_registers(*parts.registers));
    }
    // The picture header takes 36 bytes, and the DAC table and register block together 801. The
    // streams therefore begin 36 bytes behind the payload's start without extras and 837 bytes
    // behind it with them.
    const uint64_t streams_at = layout::payload_file_offset + 36 + (extras ? 801 : 0);
    EXPECT_EQ(p.stream_start, streams_at);
    EXPECT_EQ(p.stream_length, file.size() - streams_at);
    ASSERT_EQ(p.streams.size(), 4u);
    // Walks through the streams as they should lie: back to back, each starting where the one
    // before ended. The check after the loop then shows that the last one ends with the file, with
    // no gap and no rest.
    uint64_t at = streams_at;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(p.streams[k].file_offset, at);
      EXPECT_EQ(p.streams[k].size, parts.streams[k].size());
      EXPECT_TRUE(p.streams[k].fits);
      at += parts.streams[k].size();
    }
    EXPECT_EQ(at, file.size());

    // The index counts from 0 but the conditions are numbered from 1, hence the c + 1 in the
    // message.
    for (size_t c = 0; c < builder::condition_count; ++c)
      EXPECT_EQ(r.conditions[c].verdict, Verdict::pass) << c + 1 << ": " << r.conditions[c].reason;
    // An exact end means that the decoder got the plane byte count from the stream, and no
    // trailing bytes means that it needed the whole stream for it.
    for (const auto& s : p.streams) {
      EXPECT_EQ(s.decode_end, builder::StreamEnd::exact);
      EXPECT_EQ(s.trailing_bytes, 0u);
    }
    EXPECT_TRUE(r.well_formed());
  }
}

TEST(Inspect, ReadsALineCodedHeader) {
  builder::PayloadParts parts;
  parts.header.mode_byte = 0x7B;  // Chips and Technologies' 800x600 in 256 colours
  // A line-coded picture has no plane byte count. The field holds a mark instead, and this is what
  // line_coded() is expected to recognise below.
  parts.header.plane_byte_count = format::line_coded_mark;
  parts.header.set_width(800);
  parts.header.set_height(600);
  parts.header.set_capture_chipset_id(7);
  parts.dac_table = builder::DacTable{};
  parts.registers = builder::RegisterBlock{};
  // Bit 6 (40h) of the VGA graphics mode register selects 256 colours. The inspector's
  // colours_256() is checked against it below.
  parts.registers->graphics_mode = 0x40;
  // 600 lines of 800 pixels, each twelve runs of 63 and one of 44.
  std::vector<uint8_t> line;
  // A count byte is C0h plus the run length, so FFh is a run of 63. Twelve of them cover 756
  // pixels, and the run of 44 added next brings the line to 800.
  for (int i = 0; i < 12; ++i) line.insert(line.end(), {0xFF, uint8_t(i)});
  line.insert(line.end(), {uint8_t(0xC0 + 44), 0x01});
  std::vector<uint8_t> streams;
  for (int y = 0; y < 600; ++y) streams.insert(streams.end(), line.begin(), line.end());
  // All lines go in as one stream, since a line-coded picture is not divided into planes.
  parts.streams = {streams};
  // Must run after the DAC table and register block are set: it is what turns on bit 7 for them,
  // so that 7Bh becomes FBh.
  builder::settle_layout_fields(parts);
  EXPECT_EQ(parts.header.mode_byte, 0xFB);

  const auto r = builder::inspect(builder::wrap_payload(payload_of(parts)));
  ASSERT_TRUE(r.picture);
  const auto& h = r.picture->header;
  EXPECT_TRUE(h.line_coded());
  // mode() leaves bit 7 out, so the stored FBh reads as 7Bh again.
  EXPECT_EQ(h.mode(), 0x7B);
  EXPECT_EQ(h.width(), 800);
  EXPECT_EQ(h.height(), 600);
  EXPECT_EQ(h.capture_chipset_id(), 7);
  ASSERT_TRUE(r.picture->registers);
  EXPECT_TRUE(r.picture->registers->colours_256());
  // There are no plane streams to list, so the picture data shows up in stream_length alone: 600
  // lines of 26 bytes (twelve runs and one more, two bytes each) make 15600.
  EXPECT_TRUE(r.picture->streams.empty());
  EXPECT_EQ(r.picture->stream_length, 600u * 26u);
  // The inspector does not decode line-coded streams, so a file has to count as well formed
  // without a pass for condition 5.
  EXPECT_TRUE(r.well_formed());
}

TEST(Inspect, ReadsTheReferenceLayout) {
  const auto parts = fixture::planar_parts(0x10, 400, true);
  const auto payload = payload_of(parts);
  const auto file = fixture::reference_layout_file(payload);
  // The payload begins at 11FDh (4605) in this layout. The offsets checked below rest on that, so
  // a fixture that places it elsewhere stops the test here.
  ASSERT_EQ(file.size(), 0x11FDu + payload.size());

  const auto r = builder::inspect(file);
  EXPECT_EQ(r.layout, Layout::reference);
  ASSERT_TRUE(r.payload_offset && r.picture);
  EXPECT_EQ(*r.payload_offset, 0x11FDu);
  EXPECT_EQ(builder::encode_header(r.picture->header), builder::encode_header(parts.header));
  // 4605 + 36 + 801 = 5442: behind its own offset the payload is laid out just as in the other
  // layout.
  EXPECT_EQ(r.picture->stream_start, 0x11FDu + 36 + 801);
  EXPECT_EQ(r.condition(Condition::exe_header).verdict, Verdict::pass);
  EXPECT_EQ(r.condition(Condition::image_pages).verdict, Verdict::pass);
  // Without the reference stub its bytes cannot be compared: never a plain pass.
  EXPECT_EQ(r.condition(Condition::stub).verdict, Verdict::partial);
  EXPECT_NE(r.condition(Condition::stub).reason.find("reference stub"), std::string::npos);
  EXPECT_EQ(r.condition(Condition::extras).verdict, Verdict::pass);
  EXPECT_EQ(r.condition(Condition::streams).verdict, Verdict::pass)
      << r.condition(Condition::streams).reason;
  // The stub's verdict is partial here, so well_formed() must not take a partial verdict for a
  // failure.
  EXPECT_TRUE(r.well_formed());
}

// Damaged files: each case breaks one thing of a good file, and names the verdicts
// expected for conditions 1 to 4 and words the reason of the first failure must hold.
struct DamageCase {
  const char* name;
  // A function instead of a finished file: the bytes are built when the case runs, under its own
  // trace name.
  std::function<std::vector<uint8_t>()> make;
  Layout layout;
  // Entry i belongs to condition i + 1: executable header, image_pages, stub, extras. Condition 5
  // has no entry, so a case may change the decoding of the streams as well without saying so.
  std::array<Verdict, 4> verdicts;
  // Looked for in the reason of the first failing condition alone. In a row with several failures
  // it must come from the leftmost F.
  const char* reason_word;
};

// Does not settle the layout fields first, so a header that a case has made wrong on purpose
// reaches the file as it stands. Cases that want matching slot sizes call settle_layout_fields
// themselves.
std::vector<uint8_t> wrapped(const builder::PayloadParts& parts) {
  return builder::wrap_payload(payload_of(parts));
}

// The change is made to the finished file, so the page counts keep the old length unless the
// change restamps them. The plain truncated payload shows it: conditions 1 and 2 fail along with
// 4.
std::vector<uint8_t> file_with(const std::function<void(std::vector<uint8_t>&)>& change,
                               bool extras = true) {
  auto f = good_file(extras);
  change(f);
  return f;
}

// In the table below, N stands for condition 4 in just the rows whose layout is unknown: without a
// known payload place there is no picture to check.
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
         return file_with([](auto& f) {
           // Five bytes off the end cut into the last stream.
           f.resize(f.size() - 5);
           // With both page counts matching the new length, conditions 1 and 2 pass, and the cut
           // has to be found from the slot sizes.
           restamp_pages(f);
         });
       },
       Layout::ours,
       {P, P, P, F},
       "past the end"},
      {"truncated inside the picture header",
       [] {
         return file_with([](auto& f) {
           // Keeps 20 of the 36 header bytes, so the payload's place is still known but its header
           // cannot be read.
           f.resize(layout::payload_file_offset + 20);
           restamp_pages(f);
         });
       },
       Layout::ours,
       {P, P, P, F},
       "picture header"},
      {"missing register block with bit 7 set",
       [] {
         auto parts = fixture::planar_parts(0x12, 64, true);
         parts.registers.reset();
         // With the streams left in, their first bytes would stand where the register block
         // belongs and be taken for it. Without them the file ends right behind the DAC table.
         parts.streams.clear();
         return wrapped(parts);
       },
       Layout::ours,
       {P, P, P, F},
       "register block"},
      {"bit 7 set, file ends inside the DAC table",
       [] {
         auto parts = fixture::planar_parts(0x12, 64, false);
         // The bit now promises a DAC table, but the streams follow the header directly. They are
         // too short to fill the table's place, so the file ends inside it.
         parts.header.mode_byte |= 0x80;
         return wrapped(parts);
       },
       Layout::ours,
       {P, P, P, F},
       "DAC table"},
      {"bit 7 clear but a DAC table and register block there",
       [] {
         auto parts = fixture::planar_parts(0x12, 600, true);
         // The 801 bytes of the DAC table and register block stay in the payload, while the header
         // now says that the streams follow it at once.
         parts.header.mode_byte &= 0x7F;
         return wrapped(parts);
       },
       Layout::ours,
       {P, P, P, F},
       "bit 7"},
      // Whole files that the viewer refuses before the screen changes: a planar picture
      // in a mode below 0Dh. Bit 7 of the mode byte is no part of the mode number.
      {"planar picture in text mode 03h",
       [] { return wrapped(fixture::planar_parts(0x03, 600, false)); },
       Layout::ours,
       {P, P, P, F},
       "no planar picture is shown in mode 03h (the planar modes begin at 0Dh): the viewer "
       "ends the run with \"Unsupported video mode.\" before the screen changes"},
      {"planar picture in mode 0Ch, the last below 0Dh",
       [] { return wrapped(fixture::planar_parts(0x0C, 600, false)); },
       Layout::ours,
       {P, P, P, F},
       "shown in mode 0Ch"},
      {"planar picture in mode 0Ch with its DAC table and register block (8Ch)",
       [] { return wrapped(fixture::planar_parts(0x0C, 600, true)); },
       Layout::ours,
       {P, P, P, F},
       "shown in mode 0Ch"},
      // And a line-coded picture without its DAC table and register block, in any chipset
      // mode: no graphics mode byte tells 256- from 16-colour lines.
      {"line-coded ET4000 640x480x256 (2Eh) with bit 7 clear",
       [] {
         return wrapped(line_test::without_extras(
             line_test::built_capture({640, 480, 256}, format::chipset::et4000)));
       },
       Layout::ours,
       {P, P, P, F},
       "bit 7 of the mode byte is clear, and without a register block no graphics mode byte "
       "tells a line-coded picture's 256- from 16-colour lines: the viewer ends the run with "
       "\"Unsupported video mode.\" before the screen changes"},
      {"line-coded Trident 1024x768x16 (5Fh) with bit 7 clear",
       [] {
         return wrapped(line_test::without_extras(
             line_test::built_capture({1024, 768, 16}, format::chipset::trident)));
       },
       Layout::ours,
       {P, P, P, F},
       "bit 7 of the mode byte is clear"},
      {"slot sizes past the end",
       [] {
         auto parts = fixture::planar_parts(0x12, 600, true);
         // Each stream starts where the slots before it end. One byte more in slot 2 moves the
         // start of plane 3 by one, and its unchanged size then reaches one byte past the end, so
         // the reason names plane 3 and not plane 2.
         parts.header.stream_sizes[2] = uint16_t(parts.header.stream_sizes[2] + 1);
         return wrapped(parts);
       },
       Layout::ours,
       {P, P, P, F},
       "plane 3"},
      {"a slot moves a stream start beyond the file",
       [] {
         // Unlike the case above, nothing of the last stream is left inside the file: with slot
         // sizes a, b, c and d, it starts at a + b + (c + d), which is the end.
         auto parts = fixture::planar_parts(0x12, 600, true);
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
         auto parts = fixture::planar_parts(0x0F, 600, true);
         // In mode 0Fh slot 1 gives the distance from plane 0's stream to the second one, so a
         // distance of F000h (61440) makes plane 0's stream the one that runs out of the file.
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
         return file_with([](auto& f) {
           const auto tag = std::search(f.begin() + 48, f.begin() + 176, std::begin("\x1AV06"),
                                        std::end("\x1AV06") - 1);
           // Index 0 is the 1Ah byte in front of the tag, so index 3 is the 6: V0602 becomes
           // V0702.
           tag[3] = '7';
         });
       },
       Layout::ours,
       {P, P, F, P},
       "version tag"},
      {"stub code changed",
       [] { return file_with([](auto& f) { f[176 + 100] ^= 0xFF; }); },
       Layout::other_stub,
       {P, P, F, P},
       "stub differs from this viewer stub at file offset 276 (114h)"},
      {"stub code changed and the end marker too",
       [] {
         return file_with([](auto& f) {
           // This change alone, in the case above, leaves the layout at other_stub, because the
           // payload is still found behind the end marker. The second change takes that marker
           // away too, and with it the payload's place.
           f[176 + 100] ^= 0xFF;
           f[layout::payload_file_offset - 5] ^= 0xFF;
           // Where the reference layout's marker would stand this stub's bytes may be two
           // letters by chance: not here.
           f[layout::reference_payload_file_offset - layout::end_marker_bytes] = 0;
         });
       },
       Layout::unknown,
       {P, P, F, N},
       "no stub end marker of this viewer follows"},
      {"shorter than the executable header",
       [] {
         // The five bytes agree with a good header as far as they go: the signature, then 01FFh
         // (511) for the bytes in the last page, then half of the page count. The length is what
         // must be reported.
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
         auto f =
             fixture::reference_layout_file(payload_of(fixture::planar_parts(0x10, 100, true)));
         // The banner starts right behind the 48-byte executable header. With its first byte wrong
         // the layout is still recognised, by the intact end marker.
         f[48] = 'X';
         return f;
       },
       Layout::reference,
       {P, P, F, P},
       "banner"},
      {"reference layout, damaged banner and a marker of other letters",
       [] {
         auto f =
             fixture::reference_layout_file(payload_of(fixture::planar_parts(0x10, 100, true)));
         f[48] = 'X';
         // Still a letter, but another one. Together with the damaged banner nothing identifies
         // the layout any more, and the payload is not looked for.
         f[0x11FD - 12 + 2] = 'Q';
         return f;
       },
       Layout::unknown,
       {P, P, F, N},
       "banner is not in the expected form"},
      {"reference layout, end marker without signature letters",
       [] {
         auto f =
             fixture::reference_layout_file(payload_of(fixture::planar_parts(0x10, 100, true)));
         // The banner is left whole here: it does not make up for a marker whose first byte is no
         // letter.
         f[0x11FD - 12] = 0x00;
         return f;
       },
       Layout::unknown,
       {P, P, F, N},
       "signature letters"},
      {"reference layout, slot sizes past the end",
       [] {
         auto parts = fixture::planar_parts(0x10, 100, true);
         // The stub's partial verdict comes before the failure in this row. It is no failure
         // itself, so the reason is looked for in condition 4.
         parts.header.stream_sizes[3] = uint16_t(parts.header.stream_sizes[3] + 1);
         return fixture::reference_layout_file(payload_of(parts));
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
    // The enumerator's value, 4, serves as the bound: conditions 1 to 4 are compared and condition
    // 5, at index 4, is left out.
    for (size_t i = 0; i < size_t(Condition::streams); ++i) {
      EXPECT_EQ(r.conditions[i].verdict, c.verdicts[i])
          << "condition " << i + 1 << ": " << r.conditions[i].reason;
      if (!reason_seen && r.conditions[i].verdict == Verdict::fail) {
        reason_seen = true;
        EXPECT_NE(r.conditions[i].reason.find(c.reason_word), std::string::npos)
            << r.conditions[i].reason;
      }
    }
    // Without this a case in which nothing failed would never have its reason looked at.
    EXPECT_TRUE(reason_seen);
    EXPECT_FALSE(r.well_formed());
    // Many of these reports lack a picture or even a payload offset, so this also runs the
    // formatter with those parts empty.
    EXPECT_FALSE(builder::format_report(r).empty());
  }
}

// Steps on by one character after a match, so overlapping matches count: "aa" is in "aaa" twice.
// The part must not be empty, since an empty one matches at every position.
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A stub that differs from this one but ends with this viewer's end marker: a byte
// changed in its code, or a stub of another length such as an older build of this one.
// The payload is found behind the marker, read in full, and the stub named as differing.
TEST(Inspect, FindsThePayloadBehindTheEndMarkerOfAnotherStub) {
  // The embedded stub holds its end marker once, at its end: the search cannot stop
  // inside the code of a good stub.
  const auto stub = builder::viewer_stub();
  const auto marker = builder::end_marker();
  EXPECT_EQ(std::search(stub.begin(), stub.end(), marker.begin(), marker.end()) - stub.begin(),
            long(stub.size() - marker.size()));

  // Stream 3 carries a copy of the marker behind its last item: the first one counts.
  auto parts = fixture::planar_parts(0x12, 600, true);
  // The copy ends the file, so a search that took the last marker would place the payload at the
  // very end, with nothing behind it.
  fixture::add_trailing_bytes(parts, 3, marker);
  const auto good = wrapped(parts);
  struct Case {
    const char* name;
    // Signed, because a shorter stub moves the payload towards the start of the file.
    long moved;  // bytes the payload lies behind this viewer's place
    std::function<void(std::vector<uint8_t>&)> change;
  };
  const Case cases[] = {
      {"a code byte changed", 0, [](auto& f) { f[176 + 100] ^= 0x01; }},
      {"the last code byte before the marker changed", 0,
       [](auto& f) { f[layout::payload_file_offset - 13] ^= 0x80; }},
      {"64 bytes longer", 64,
       [](auto& f) {
         // The marker is the last 12 bytes before the payload. Inserting in front of it moves
         // marker and payload together, so they stay adjacent as the search needs.
         f.insert(f.begin() + long(layout::payload_file_offset - 12), 64, 0x90);
         // The 64 bytes may carry the length into another page, and conditions 1 and 2 are
         // expected to pass here.
         restamp_pages(f);
       }},
      {"300 bytes shorter", -300,
       [](auto& f) {
         // Points at the marker's first byte, so the erased 300 bytes are stub code and the marker
         // itself stays whole.
         const auto end = f.begin() + long(layout::payload_file_offset - 12);
         f.erase(end - 300, end);
         restamp_pages(f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes a copy. The changes would otherwise add up from one case to the next.
    auto f = good;
    c.change(f);
    const auto r = builder::inspect(f);
    EXPECT_EQ(r.layout, Layout::other_stub) << r.layout_reason;
    ASSERT_TRUE(r.payload_offset && r.stub_differs_at && r.picture);
    // Added as signed numbers first, so that -300 is taken off before the result becomes unsigned.
    EXPECT_EQ(*r.payload_offset, uint64_t(long(layout::payload_file_offset) + c.moved));
    EXPECT_EQ(builder::encode_header(r.picture->header), builder::encode_header(parts.header));
    EXPECT_EQ(r.condition(Condition::exe_header).verdict, P)
        << r.condition(Condition::exe_header).reason;
    EXPECT_EQ(r.condition(Condition::image_pages).verdict, P)
        << r.condition(Condition::image_pages).reason;
    const builder::Check& stub_check = r.condition(Condition::stub);
    EXPECT_EQ(stub_check.verdict, F);
    EXPECT_NE(stub_check.reason.find("stub differs from this viewer stub at file offset"),
              std::string::npos)
        << stub_check.reason;
    EXPECT_NE(stub_check.reason.find("payload is read behind it, at file offset " +
                                     std::to_string(*r.payload_offset)),
              std::string::npos)
        << stub_check.reason;
    // This viewer's own payload place is worth a sentence when the payload was found somewhere
    // else. With moved at 0 the two offsets are equal and it must be absent.
    EXPECT_EQ(count_of(stub_check.reason, "this viewer's payload begins at"),
              c.moved != 0 ? 1u : 0u);
    EXPECT_EQ(r.condition(Condition::extras).verdict, P) << r.condition(Condition::extras).reason;
    EXPECT_EQ(r.condition(Condition::streams).verdict, P) << r.condition(Condition::streams).reason;
    // The picture reads well and its conditions pass, yet the differing stub alone keeps the file
    // from being well formed.
    EXPECT_FALSE(r.well_formed());
    EXPECT_NE(builder::format_report(r).find("another stub with this viewer's end marker"),
              std::string::npos);
  }
}

// A file that ends before the stub's code says where, once, and nothing of the parts
// that are not there.
TEST(Inspect, AFileThatEndsEarlySaysSoOnce) {
  const auto whole = good_file();
  const struct {
    // The three lengths fall inside the banner, exactly at the start of the code (176 bytes, so
    // none of the code), and one byte before the end of image_pages, which takes up 179 and 180.
    size_t length;
    const char* reason;
  } cases[] = {
      {60, "the file ends at 60 (3Ch), before the viewer stub's code at file offset 176 (B0h)"},
      {176, "the file ends at 176 (B0h), before the viewer stub's code at file offset 176"},
      {180,
       "the file ends at 180 (B4h), in the first bytes of the viewer stub's code, before the "
       "end of image_pages at 181 (B5h)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(c.length));
    const auto r = builder::inspect(cut);
    EXPECT_EQ(r.layout, Layout::unknown);
    const builder::Check& stub = r.condition(Condition::stub);
    EXPECT_EQ(stub.verdict, F);
    EXPECT_NE(stub.reason.find(c.reason), std::string::npos) << stub.reason;
    EXPECT_EQ(count_of(stub.reason, "the file ends"), 1u) << stub.reason;
    // The cut at 60 leaves a broken banner as well, but the early end explains it, so the reason
    // must not list it too.
    EXPECT_EQ(stub.reason.find("banner"), std::string::npos) << stub.reason;
  }
}

// A header that declares fewer pages than image_pages: DOS loads less than the viewer
// takes for its load image, and the report says how much and that the viewer cannot
// know. Page counts the other way round, or equal, leave nothing unloaded.
TEST(Inspect, SaysWhatDosDoesNotLoadWhenImagePagesCountsMore) {
  const auto good = good_file();
  const auto pages = uint16_t(good.size() / 512 + 1);
  const struct {
    const char* name;
    uint16_t header_pages, image_pages;
    // DOS loads (pages - 1) * 512 + 511 bytes or the whole file, whichever is less. If the file
    // has 10 pages and its header says 9, that is 8 * 512 + 511 = 4607. With the header's count
    // right and image_pages one higher, it is the file's own length. An empty value means that no
    // note is due.
    std::optional<uint64_t> load_end;
  } cases[] = {
      {"as built", pages, pages, std::nullopt},
      {"header one page short", uint16_t(pages - 1), pages, uint64_t(pages - 2) * 512 + 511},
      {"image_pages one page more", pages, uint16_t(pages + 1), good.size()},
      {"header one page more", uint16_t(pages + 1), pages, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = good;
    set_word(f, 4, c.header_pages);
    set_word(f, 0xB3, c.image_pages);
    const auto r = builder::inspect(f);
    EXPECT_EQ(builder::load_end_short_of_image_pages(r), c.load_end);
    const std::string text = builder::format_report(r);
    const size_t note = text.find("NOT ALL LOADED");
    // An assertion, because the note's position is used below to cut out its line.
    ASSERT_EQ(note != std::string::npos, c.load_end.has_value()) << text;
    if (!c.load_end) continue;
    const std::string line = text.substr(note, text.find('\n', note) - note);
    EXPECT_NE(line.find("DOS loads the file only up to file offset " + std::to_string(*c.load_end)),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("cannot know what DOS loaded"), std::string::npos) << line;
    // A header one page short leaves at least one byte of the file unloaded. Where image_pages is
    // the one too high, the load end equals the file's length, so the note appears but must not
    // speak of bytes left out.
    EXPECT_EQ(line.find("are not loaded") != std::string::npos, *c.load_end < f.size()) << line;
  }
}

// What the viewer reads depends on the mode: slots that it never reads do not matter.
TEST(Inspect, ChecksOnlyTheSlotsTheViewerReads) {
  // Mode 0Fh: planes 0 and 2, the second found through slot 1 alone.
  auto mono = fixture::planar_parts(0x0F, 300, true);
  mono.streams = {mono.streams[0], mono.streams[2]};
  // Slot 1 holds the size of plane 0's stream, which is the distance to plane 2's. The FFFFh in
  // the other slots would reach far past the end if the inspector used them.
  mono.header.stream_sizes = {0xFFFF, uint16_t(mono.streams[0].size()), 0xFFFF, 0xFFFF};
  // The layout fields are not settled here, so these slot values stay in the file.
  auto r = builder::inspect(wrapped(mono));
  ASSERT_TRUE(r.picture);
  ASSERT_EQ(r.picture->streams.size(), 2u);
  EXPECT_EQ(r.picture->streams[1].plane, 2);
  EXPECT_EQ(r.picture->streams[1].file_offset,
            r.picture->stream_start + mono.header.stream_sizes[1]);
  EXPECT_TRUE(r.well_formed()) << r.condition(Condition::extras).reason;

  auto chained = fixture::planar_parts(0x13, 300, true);
  // 0Eh has bit 3 set, the chain-4 bit of the VGA memory mode register.
  chained.registers->memory_mode = 0x0E;  // chain 4: one stream
  chained.streams.resize(1);
  builder::settle_layout_fields(chained);
  // Set after settle_layout_fields, which fits the slots to the streams and would replace the
  // value.
  chained.header.stream_sizes[1] = 0xFFFF;
  r = builder::inspect(wrapped(chained));
  ASSERT_TRUE(r.picture);
  EXPECT_EQ(r.picture->streams.size(), 1u);
  EXPECT_TRUE(r.well_formed()) << r.condition(Condition::extras).reason;

  // The same slots in a four-plane picture do not fit.
  chained.registers->memory_mode = 0x06;
  EXPECT_EQ(builder::inspect(wrapped(chained)).condition(Condition::extras).verdict, Verdict::fail);

  // Chain 4 comes before mode 0Fh in the viewer's dispatch: a mode 0Fh picture with
  // chain 4 set is decoded from one stream, plane 0, as the viewer decodes it.
  mono.registers->memory_mode = 0x0E;
  // Slot 0 still holds FFFFh, so this checks which stream is chosen and not whether the file is
  // well formed.
  r = builder::inspect(wrapped(mono));
  ASSERT_TRUE(r.picture);
  ASSERT_EQ(r.picture->streams.size(), 1u);
  EXPECT_EQ(r.picture->streams[0].plane, 0);
}

// Every proper prefix of a good file is damaged and must be reported as such; each is
// inspected from a buffer of exactly its length, so a read past the end trips ASan.
TEST(Inspect, EveryTruncationIsReportedWithoutReadingPastTheEnd) {
  // Each prefix is copied and inspected from its start, so the work grows with the square of the
  // file's length. Keep this picture small.
  const auto payload = payload_of(fixture::planar_parts(0x12, 200, true));
  for (const auto& whole :
       {builder::wrap_payload(payload), fixture::reference_layout_file(payload)}) {
    // If the whole file were already at fault, each prefix would fail for that reason and the loop
    // would show nothing.
    ASSERT_TRUE(builder::inspect(whole).well_formed());
    for (size_t n = 0; n < whole.size(); ++n) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
      const auto r = builder::inspect(cut);
      // The page counts alone do not find each cut: lengths 5000 and 4999 both give 10 pages. The
      // conditions on the picture have to find the others.
      ASSERT_FALSE(r.well_formed()) << "prefix of " << n << " bytes";
      ASSERT_EQ(r.file_length, n);
    }
  }
}

// A file whose page counts fit its present length, as a builder would have written them.
std::vector<uint8_t> wrapped_with_tail(const builder::PayloadParts& parts, size_t extra) {
  // The extra bytes are added behind the finished payload, so no slot size includes them, and the
  // new page counts keep conditions 1 and 2 out of it.
  auto f = builder::wrap_payload(payload_of(parts));
  f.resize(f.size() + extra, 0x00);
  restamp_pages(f);
  return f;
}

// Takes planar modes that find_planar_mode knows, since its result is dereferenced unchecked.
// Modes 10h and 12h come out in the shipped style, a chain-4 mode gets a DAC table and register
// block, and the others get neither.
builder::PayloadParts picture(uint8_t mode, bool noisy = false) {
  const auto& m = *builder::find_planar_mode(mode);
  const auto pixels = fixture::pixels_for_mode(m, noisy);
  if (mode == 0x10 || mode == 0x12) return fixture::shipped_style_parts(mode, pixels);
  builder::PictureColours c;
  if (m.layout == builder::PlaneLayout::chain4_bytes) {
    c.dac_table = builder::ega_colours_dac_table();
    c.registers = builder::RegisterBlock{};
    // The chain-4 bit in the register block is what tells the inspector to read one stream instead
    // of four.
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
         auto parts = picture(0x10);
         // The plane is complete before the added 00h, so the stream still passes. The reason
         // lists plane and count in pairs: "plane 1 1" is one byte behind plane 1.
         fixture::add_trailing_bytes(parts, 1, 1);
         fixture::add_trailing_bytes(parts, 2, 1);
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
       [] { return fixture::reference_layout_file(payload_of(picture(0x12, true))); }, P,
       "4 streams decode"},
      {"stream 1 lacks its last byte",
       [] {
         auto parts = picture(0x12);
         parts.streams[1].pop_back();
         // Fits the slot to the shortened stream, so the streams still fill the file and the fault
         // lies in the decoding alone.
         builder::settle_layout_fields(parts);
         return wrapped(parts);
       },
       F, "plane 1 ends after"},
      {"slot 0 one byte short, slot 1 one byte long",
       [] {
         auto parts = picture(0x12);
         // The two changes cancel out in the sum, so streams 2 and 3 keep their places. Stream 0
         // loses its last byte, and stream 1 starts one byte early, on that byte.
         --parts.header.stream_sizes[0];
         ++parts.header.stream_sizes[1];
         return wrapped(parts);
       },
       F, "plane 0 ends after"},
      {"the last run of stream 3 one longer",
       [] {
         auto parts = picture(0x10);
         // Raises the count byte of the last run, so the stream keeps its size and the slots stay
         // right, but the run goes one byte past the plane's end. The last item must be a run
         // shorter than 63, or the count byte would leave the range of runs.
         grow_last_run(parts.streams[3]);
         return wrapped(parts);
       },
       F, "plane 3: a run ending at stream byte"},
      {"plane byte count one more than the streams hold",
       [] {
         auto parts = picture(0x12);
         // One plane of mode 12h is 640 * 480 / 8 = 38400 bytes, so the header now asks for 38401,
         // one more than any stream gives.
         ++parts.header.plane_byte_count;
         return wrapped(parts);
       },
       F, "38401"},
      {"a byte behind the last stream that no slot counts",
       [] { return wrapped_with_tail(picture(0x12), 1); }, F, "1 bytes before the end of the file"},
      {"mode 0Fh: the plane-2 stream lacks its last byte",
       [] {
         auto parts = picture(0x0F);
         // Index 1 is plane 2 here, as this mode has two streams. The reason must name the plane
         // and not the index.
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
    // The file is a temporary that is gone after this statement, so the report read below must not
    // point into it.
    const auto r = builder::inspect(c.make());
    EXPECT_EQ(r.condition(Condition::streams).verdict, c.verdict)
        << r.condition(Condition::streams).reason;
    EXPECT_NE(r.condition(Condition::streams).reason.find(c.reason_word), std::string::npos)
        << r.condition(Condition::streams).reason;
    EXPECT_EQ(r.well_formed(), c.verdict == P);
    if (c.verdict == P) {
      // Asks for no failure instead of a pass, because the case in the reference layout has a
      // partial verdict for the stub.
      for (size_t i = 0; i < size_t(Condition::streams); ++i)
        EXPECT_NE(r.conditions[i].verdict, F) << i + 1 << ": " << r.conditions[i].reason;
    }
  }
}

TEST(Inspect, StreamDecodingIsReportedPerStream) {
  auto parts = picture(0x12);
  // EEh and a count of three set these bytes apart from the single 00h used above: what lies
  // behind the last item is counted, whatever its value.
  fixture::add_trailing_bytes(parts, 2, 3, 0xEE);
  const auto r = builder::inspect(wrapped(parts));
  ASSERT_TRUE(r.picture);
  ASSERT_EQ(r.picture->streams.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    const auto& s = r.picture->streams[k];
    EXPECT_EQ(s.decode_end, builder::StreamEnd::exact);
    EXPECT_EQ(s.trailing_bytes, k == 2 ? 3u : 0u);
    // Read and trailing bytes must add up to the whole slot, for the lengthened stream 2 as for
    // the others.
    EXPECT_EQ(s.bytes_read + s.trailing_bytes, parts.streams[k].size());
  }
  const std::string text = builder::format_report(r);
  EXPECT_NE(text.find("3 behind the last item"), std::string::npos) << text;
  EXPECT_NE(text.find("(conditions 1-5)"), std::string::npos) << text;

  // A line-coded picture's streams are not decoded here, and that is said.
  builder::PayloadParts line;
  line.header.plane_byte_count = format::line_coded_mark;
  line.header.set_height(2);
  // Three bytes that need not make up two lines: the streams are not decoded, so what they hold
  // does not affect the verdict.
  line.streams = {{0x01, 0x02, 0x03}};
  const auto lr = builder::inspect(wrapped(line));
  EXPECT_EQ(lr.condition(Condition::streams).verdict, Verdict::not_checked);
  EXPECT_NE(lr.condition(Condition::streams).reason.find("line-coded"), std::string::npos);
}

}  // namespace
