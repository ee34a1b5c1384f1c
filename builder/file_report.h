// Reading a picture executable back: what each part of the file holds, and whether the
// file is well formed. The inspector never reads outside the bytes it is given; a
// damaged file gives a report that says what is wrong instead of an exception.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "builder/line_coded.h"
#include "builder/payload.h"
#include "builder/planar.h"
#include "payload/layout.h"

namespace builder {

enum class Layout {
  ours,       // the code segment is this viewer stub (page count aside)
  reference,  // another stub of the reference size: payload at file offset 4605
  // Another stub (a changed copy of this one, or one of another length) that ends with
  // this viewer's stub end marker: the payload is found behind the marker.
  other_stub,
  unknown,  // none of these: the payload's place is not known
};

enum class Verdict {
  pass,
  fail,
  partial,      // passed as far as it can be checked; what was not is in the reason
  not_checked,  // nothing of it was checked
};

struct Check {
  Verdict verdict = Verdict::not_checked;
  std::string reason;  // for a pass, what was found; otherwise, why not
};

// The conditions of a well-formed file, in the order they are checked: Report::conditions
// is indexed by them. Messages and the manual number them from 1 (condition 1 is the
// executable header).
enum class Condition : uint8_t {
  exe_header,   // the executable header
  image_pages,  // image_pages against the file's length
  stub,         // banner, stub and end marker
  extras,       // DAC table and register block, and the mode they give
  streams,      // the streams decode exactly
};
constexpr size_t condition_count = size_t(Condition::streams) + 1;

// The 48-byte MZ header, field by field.
struct ExeHeader {
  uint16_t signature, last_page_bytes, page_count, relocation_count, header_paragraphs;
  uint16_t min_extra, max_extra, initial_ss, initial_sp, checksum, initial_ip, initial_cs;
  uint16_t relocation_table_offset, overlay_number, reserved_word;
  std::array<uint8_t, 18> zero_tail;
};

// The 128-byte banner. `form_problem` is empty when it has the expected form: 0Dh, two
// text lines ended by CR LF, 1Ah, the version tag, zero fill.
struct BannerInfo {
  std::vector<std::string> notice_lines;  // the lines found before the 1Ah mark
  std::string tag;                        // the five bytes behind the 1Ah mark
  std::string form_problem;
};

// One compressed stream of a planar picture as the header's size slots place it.
struct StreamExtent {
  int plane = 0;
  uint64_t file_offset = 0;      // where the viewer starts decoding it
  std::optional<uint32_t> size;  // from its size slot; none when no slot tells
  // The one stream of a single-stream picture, longer than a slot holds: its slot holds
  // FFFFh and `size` is the bytes from its start to the end of the file.
  bool longer_than_slot = false;
  bool fits = false;  // starts inside the file and its size ends inside it
  // Condition 5: how decoding within the stream's bytes (its size, or up to the end of
  // the file when no slot tells) ended; none when it was not decoded.
  std::optional<StreamEnd> decode_end;
  uint64_t bytes_read = 0;      // stream bytes the decoding consumed
  uint64_t trailing_bytes = 0;  // bytes of the stream behind its last item
};

// The line streams of a line-coded picture, read from the stream start to the end of
// the file (condition 5).
struct LineStreams {
  bool colours_256 = false;  // register block byte 26 bit 6: lines of width bytes
  size_t line_length = 0;    // bytes of one decoded line
  LineEnd end = LineEnd::complete;
  unsigned complete_lines = 0;
  unsigned fault_line = 0;         // for a fault: the line it is in (0 = top)
  uint64_t fault_byte = 0;         // and the stream byte it stops at, from the first line's
  uint64_t fault_file_offset = 0;  // first byte, and as a file offset
  size_t fault_line_bytes = 0;     // bytes of that line decoded before the fault
  uint64_t bytes_read = 0;         // stream bytes that the lines consumed
  uint64_t trailing_bytes = 0;     // bytes behind the last line's last item
};

struct PictureInfo {
  PictureHeader header;
  bool dac_table_present = false;       // the file holds the 768 bytes
  bool register_block_present = false;  // the file holds the 33 bytes
  uint64_t dac_table_offset = 0;
  uint64_t register_block_offset = 0;
  std::optional<RegisterBlock> registers;
  uint64_t stream_start = 0;          // file offset of the first stream byte
  uint64_t stream_length = 0;         // bytes from there to the end of the file
  std::vector<StreamExtent> streams;  // planar pictures: the streams the viewer reads
  std::optional<LineStreams> lines;   // line-coded pictures, once condition 5 decoded them
};

struct Report {
  uint64_t file_length = 0;
  Layout layout = Layout::unknown;
  std::string layout_reason;
  std::optional<ExeHeader> exe_header;          // none when the file is shorter than 48 bytes
  std::optional<uint16_t> expected_page_count;  // none when no 16-bit count fits the length
  std::optional<BannerInfo> banner;
  std::optional<uint16_t> image_pages;
  std::optional<uint64_t> payload_offset;  // known in every layout but the unknown one
  // File offset of the first byte in which the code segment differs from this viewer
  // stub (image_pages aside); none when it is this stub, as far as the file goes.
  std::optional<uint64_t> stub_differs_at;
  std::optional<std::array<uint8_t, layout::end_marker_bytes>> end_marker;  // before it
  std::optional<PictureInfo> picture;  // when the payload holds a whole picture header
  // Conditions 1 to 5: executable header; image_pages; banner, stub and end marker;
  // DAC table and register block (always there for a line-coded picture), and for a
  // planar picture a mode that the viewer shows it in; stream decoding (planar pictures:
  // the streams fill the rest of the file and each decodes to exactly the plane byte
  // count within its size; bytes behind a stream's last item are allowed and reported;
  // line-coded pictures: every one of `height` lines is completed within the file and no
  // run passes the end of its line; bytes behind the last line are allowed and reported).
  std::array<Check, condition_count> conditions;  // indexed by Condition
  // Whether DOS runs the file in the conventional memory that build counts on
  // (memory_shortfall): the file's pages and prefix, and a line-coded picture's work
  // buffer. A file may be well formed and still too large for DOS to load (EXEC error 8).
  Check memory;

  Check& condition(Condition c) { return conditions[size_t(c)]; }
  const Check& condition(Condition c) const { return conditions[size_t(c)]; }

  // Conditions 1 to 4 hold (each passed, or, reference layout, condition 3 passed as far
  // as can be known without the reference stub) and condition 5 did not fail.
  bool well_formed() const;
  bool fits_dos_memory() const { return memory.verdict != Verdict::fail; }
};

// What differs in the executable header from the builder's, the fields that give the
// file's length (bytes in the last page, page count) aside: these tell DOS where and how
// to start the program. Empty when they are the builder's.
std::vector<std::string> start_field_problems(const ExeHeader& h);

// The file length the executable header declares: whole pages, the last one holding
// only its bytes-in-the-last-page (0 means a full page). DOS loads no more of the file
// than this, and no more than the file holds.
uint64_t declared_length(const ExeHeader& h);

// When image_pages counts more pages than the executable header: the file offset at
// which DOS stops loading, short of the image end that the viewer takes from image_pages.
// None otherwise.
std::optional<uint64_t> load_end_short_of_image_pages(const Report& report);

Report inspect(std::span<const uint8_t> file);
// Against another stub binary than the embedded one.
Report inspect(std::span<const uint8_t> file, std::span<const uint8_t> stub);

// The report as text, for `picexe info`.
std::string format_report(const Report& report);
const char* verdict_name(Verdict v);
// The title of a condition ("executable header" for Condition::exe_header); "" for an
// index past the last.
const char* condition_title(size_t index);
const char* layout_name(Layout l);

}  // namespace builder
