/*
 * Inspects a picture executable held in memory and reports whether it has the form the builder
 * writes. The entry point reads the header, banner and page counts that the file is long enough to
 * hold, then settles which stub layout it has and so where the payload begins. Five condition
 * checks and a memory estimate follow, sharing one Report: later steps read what earlier ones
 * stored, so the layout decision must precede the stub and extras checks, and the extras check
 * must precede the stream and memory checks. Damage in the file becomes a verdict with a reason in
 * words, while a read outside the file throws as a programming error.
 */
#include "builder/file_report.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "adapter/adapter.h"
#include "adapter/mode_tables.h"
#include "builder/picture_file.h"
#include "driver/line_placement.h"

namespace builder {

namespace {

// Bounds-checked little-endian reads. Every caller tests `has` first; a read that
// would still fall outside is a fault of the inspector, not of the file.
class Bytes {
 public:
  // Keeps a view, not a copy: the file's bytes must outlive this object.
  explicit Bytes(std::span<const uint8_t> d) : d_(d) {}
  uint64_t size() const { return d_.size(); }
  // Subtracting from the size, instead of adding offset and count, keeps a huge offset from
  // wrapping round to a small sum. For a file of 100 bytes, offset 98 with count 4 gives 4 <= 2
  // and is refused. Offset 100 with count 0 is allowed, so an empty tail can still be taken.
  bool has(uint64_t offset, uint64_t count) const {
    return offset <= d_.size() && count <= d_.size() - offset;
  }
  uint8_t u8(uint64_t offset) const {
    need(offset, 1);
    return d_[offset];
  }
  // The low byte comes first: the bytes 34h 12h give 1234h.
  uint16_t u16(uint64_t offset) const {
    need(offset, 2);
    return uint16_t(d_[offset] | d_[offset + 1] << 8);
  }
  std::span<const uint8_t> sub(uint64_t offset, uint64_t count) const {
    need(offset, count);
    return d_.subspan(size_t(offset), size_t(count));
  }

 private:
  // The common gate of the read methods above. It throws logic_error, not a verdict, so a missing
  // length test shows up as a bug instead of being reported as a damaged file.
  void need(uint64_t offset, uint64_t count) const {
    if (!has(offset, count)) throw std::logic_error("inspector read outside the file");
  }
  std::span<const uint8_t> d_;
};

// `digits` is the least width, filled with zeros: hex(0x1F, 4) gives "001Fh" and hex(0x1F, 0)
// gives "1Fh".
std::string hex(uint64_t v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llXh", digits, static_cast<unsigned long long>(v));
  return buf;
}

// A file offset or size as "4605 (11FDh)".
std::string at(uint64_t v) { return std::to_string(v) + " (" + hex(v, 0) + ")"; }

// Offsets into the load image do not count the executable header, which stands in front of the
// image in the file, so its size is added to get a file offset.
constexpr uint32_t code_file_offset = layout::exe_header_bytes + layout::code_image_offset;
constexpr uint32_t banner_file_offset = layout::exe_header_bytes;

// Needs the whole header in the file, which inspect tests first. The fields are taken as they
// stand, without judgement; check_exe_header and start_field_problems compare them later.
ExeHeader read_exe_header(const Bytes& f) {
  ExeHeader h;
  h.signature = f.u16(0);
  h.last_page_bytes = f.u16(2);
  h.page_count = f.u16(4);
  h.relocation_count = f.u16(6);
  h.header_paragraphs = f.u16(8);
  h.min_extra = f.u16(10);
  h.max_extra = f.u16(12);
  h.initial_ss = f.u16(14);
  h.initial_sp = f.u16(16);
  h.checksum = f.u16(18);
  h.initial_ip = f.u16(20);
  h.initial_cs = f.u16(22);
  h.relocation_table_offset = f.u16(24);
  h.overlay_number = f.u16(26);
  h.reserved_word = f.u16(28);
  for (size_t i = 0; i < h.zero_tail.size(); ++i) h.zero_tail[i] = f.u8(mz::zero_tail_offset + i);
  return h;
}

// Parses the banner as a leading 0Dh, notice lines ended by 0Dh 0Ah, an end-of-file mark, the
// version tag and zero fill. Parsing goes on after most problems, so that the notice lines and the
// tag can still be reported for a banner in the wrong form. `b` must not be empty, since its first
// byte is read at once.
BannerInfo read_banner(std::span<const uint8_t> b) {
  BannerInfo info;
  // Keeps the first problem and drops later ones, which are often mere consequences of it. An
  // empty form_problem therefore means that the banner has the expected form.
  auto problem = [&](std::string text) {
    if (info.form_problem.empty()) info.form_problem = std::move(text);
  };
  if (b[0] != '\r') problem("the banner begins with " + hex(b[0], 2) + ", not 0Dh");
  size_t i = 1;
  bool mark = false;
  // One pass reads one notice line. The loop ends at the mark or, with `mark` still false, at the
  // end of the banner.
  while (i < b.size()) {
    if (b[i] == text_eof_mark) {
      mark = true;
      ++i;
      break;
    }
    std::string line;
    bool ended = false;
    while (i < b.size()) {
      const uint8_t c = b[i];
      // Only the pair 0Dh 0Ah ends a line. A lone 0Dh falls through to the control byte test below
      // and is kept as part of the line.
      if (c == '\r' && i + 1 < b.size() && b[i + 1] == '\n') {
        i += 2;
        ended = true;
        break;
      }
      // Must stand before the control byte test, as the mark is itself below 20h. `i` stays on the
      // mark, so the outer loop meets it and sets `mark`; the line being read counts as not ended.
      if (c == text_eof_mark) break;
      // The line is not in notice_lines yet, hence size() + 1 for its number. The text after the
      // push below uses plain size() for the same number.
      if (c < 0x20 || c == 0x7F)
        problem("notice line " + std::to_string(info.notice_lines.size() + 1) +
                " holds the control byte " + hex(c, 2) + " at banner offset " + std::to_string(i));
      line.push_back(char(c));
      ++i;
    }
    // A line cut off by the mark or by the end of the banner is stored too, so its text appears in
    // the report beside the problem.
    info.notice_lines.push_back(line);
    if (!ended)
      problem("notice line " + std::to_string(info.notice_lines.size()) +
              " is not ended by 0Dh 0Ah");
  }
  if (!mark) {
    problem("the banner has no 1Ah end-of-file mark");
    return info;
  }
  if (info.notice_lines.size() != 2)
    problem("the banner holds " + std::to_string(info.notice_lines.size()) +
            " notice lines, not 2");
  // A mark close to the end of the banner leaves less room than the tag needs. The end is clipped
  // there, and the shortened tag then fails the comparison instead of being read past the banner.
  const size_t tag_end = std::min(b.size(), i + version_tag.size());
  info.tag.assign(b.begin() + long(i), b.begin() + long(tag_end));
  if (info.tag != version_tag)
    problem("the version tag behind 1Ah is not \"" + std::string(version_tag) + "\"");
  // Stops at the first byte that is not zero, so one stray run of bytes yields one message.
  for (size_t k = tag_end; k < b.size(); ++k)
    if (b[k] != 0) {
      problem("the banner holds " + hex(b[k], 2) + " at offset " + std::to_string(k) +
              ", where zero fill follows the tag");
      break;
    }
  return info;
}

// Finds where the file and the stub's code part (all but its end marker, or with it)
// first differ, image_pages aside, within the bytes the file holds. Returns the code offset, or
// none when every byte that is there matches.
std::optional<uint64_t> first_stub_difference(const Bytes& f, std::span<const uint8_t> stub,
                                              bool with_marker = false) {
  // The stub must be at least as long as its end marker, or this subtraction would wrap;
  // decide_layout tests that before calling.
  const uint64_t code = stub.size() - (with_marker ? 0 : layout::end_marker_bytes);
  // A file cut short ends the loop early without a difference. The result "none" therefore does
  // not prove that the stub is complete; check_stub tests that separately.
  for (uint64_t k = 0; k < code && f.has(code_file_offset + k, 1); ++k) {
    // These two bytes hold image_pages, which depends on the length of the whole file and so
    // differs between pictures that share one stub. check_image_pages judges them.
    if (k == layout::state_offset || k == layout::state_offset + 1) continue;
    if (f.u8(code_file_offset + k) != stub[k]) return k;
  }
  return std::nullopt;
}

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The first place at or behind the start of the stub's code where the file holds this
// viewer's stub end marker: the payload follows it, whatever stub stands in front.
std::optional<uint64_t> find_end_marker(const Bytes& f, std::span<const uint8_t> marker) {
  // Leaves at least one byte to search and keeps the subtraction below from wrapping.
  if (f.size() <= code_file_offset) return std::nullopt;
  const auto rest = f.sub(code_file_offset, f.size() - code_file_offset);
  const auto it = std::search(rest.begin(), rest.end(), marker.begin(), marker.end());
  if (it == rest.end()) return std::nullopt;
  return code_file_offset + uint64_t(it - rest.begin());
}

// Tries the layouts from the surest evidence to the weakest: this stub's own code, then its end
// marker elsewhere, then the banner's form together with a plausible marker at the reference
// offset. A return without a layout set leaves only the reason, and check_stub reports that as its
// failure.
void decide_layout(Report& r, const Bytes& f, std::span<const uint8_t> stub) {
  const uint64_t beyond_pages = image_pages_file_offset + 2;
  // Past this point the file reaches beyond image_pages and thus holds the whole banner, which
  // lies in front of the code. The use of r.banner further down relies on that.
  if (f.size() <= beyond_pages) {
    r.layout_reason =
        "the file ends at " + at(f.size()) +
        (f.size() <= code_file_offset
             ? ", before the viewer stub's code at file offset " + at(code_file_offset)
             : ", in the first bytes of the viewer stub's code, before the end of "
               "image_pages at " +
                   at(beyond_pages));
    return;
  }
  // The stub must be long enough for its marker and the image_pages word, or the sizes computed
  // below would wrap. A shorter or empty stub skips the comparison, and the file can then still be
  // recognised as the reference layout.
  const bool stub_usable = stub.size() >= layout::end_marker_bytes + layout::state_offset + 2;
  std::string not_ours = "no viewer stub to compare with";
  if (stub_usable) {
    const auto marker = stub.last(layout::end_marker_bytes);
    const std::optional<uint64_t> marker_at = find_end_marker(f, marker);
    std::optional<uint64_t> diff = first_stub_difference(f, stub);
    // This stub's code followed by something else than its marker, with the marker
    // further on: a longer stub.
    const uint64_t own_marker = code_file_offset + stub.size() - layout::end_marker_bytes;
    // The second comparison includes the marker, so the offset reported is the place where the
    // longer stub departs from this one. If this stub's marker also stands in its own place,
    // nothing differs and the file stays `ours`. Where no marker is found at all, the layout is
    // `ours` too, and check_stub then reports the damaged or missing marker.
    if (!diff && marker_at && *marker_at != own_marker) diff = first_stub_difference(f, stub, true);
    if (!diff) {
      r.layout = Layout::ours;
      // For a file cut inside the stub this offset lies past the file's end. Users of
      // payload_offset must test the length before they read there.
      r.payload_offset = code_file_offset + stub.size();
      r.layout_reason = "the code segment at file offset " + hex(code_file_offset, 0) +
                        " is this viewer stub, byte for byte apart from image_pages";
      if (!f.has(code_file_offset, stub.size() - layout::end_marker_bytes))
        r.layout_reason += ", as far as the file goes";
      r.layout_reason += "; the payload begins at file offset " + at(*r.payload_offset);
      return;
    }
    r.stub_differs_at = code_file_offset + *diff;
    not_ours = "the stub differs from this viewer stub at file offset " + at(*r.stub_differs_at);
    // A marker found behind differing code is enough to place the payload. Its position alone
    // chooses between the reference layout and another stub.
    if (marker_at) {
      r.payload_offset = *marker_at + layout::end_marker_bytes;
      if (*r.payload_offset == layout::reference_payload_file_offset) {
        r.layout = Layout::reference;
        r.layout_reason =
            not_ours + "; the stub end marker stands at file offset " + at(*marker_at) +
            ": read as the reference layout, payload at file offset " + at(*r.payload_offset);
        return;
      }
      r.layout = Layout::other_stub;
      r.layout_reason = not_ours + "; its stub end marker stands at file offset " + at(*marker_at) +
                        ": the payload is read behind it, at file offset " + at(*r.payload_offset);
      // A stub of the same length with changed code has its payload in the usual place, and the
      // remark is then left out.
      if (*r.payload_offset != own_marker + layout::end_marker_bytes)
        r.layout_reason +=
            " (this viewer's payload begins at " + at(own_marker + layout::end_marker_bytes) + ")";
      return;
    }
    not_ours += ", and no stub end marker of this viewer follows";
  }

  // No marker of this viewer was found, or there was no stub to look with. The banner is now the
  // first evidence for the reference layout, so any problem in its form ends the search.
  if (!r.banner->form_problem.empty()) {
    r.layout_reason =
        not_ours + "; the banner is not in the expected form: " + r.banner->form_problem;
    return;
  }
  // The marker bytes read below lie in front of this offset, so a file that reaches it holds them.
  // A file ending exactly here passes, with an empty payload that check_extras then reports.
  if (f.size() < layout::reference_payload_file_offset) {
    r.layout_reason = not_ours + "; the banner has the expected form, but the file ends at " +
                      at(f.size()) + ", before the reference payload offset " +
                      at(layout::reference_payload_file_offset);
    return;
  }
  // The reference stub's end marker, like ours, begins with the two different letters
  // of the resident handshake's signature; they show that the payload follows there.
  const uint64_t marker_at = layout::reference_payload_file_offset - layout::end_marker_bytes;
  const uint8_t hi = f.u8(marker_at), lo = f.u8(marker_at + 1);
  if (!is_letter(hi) || !is_letter(lo) || hi == lo) {
    r.layout_reason = not_ours +
                      "; the banner has the expected form, but no stub end marker with two "
                      "different signature letters stands at file offset " +
                      at(marker_at) + ", before the reference payload offset";
    return;
  }
  r.layout = Layout::reference;
  r.payload_offset = layout::reference_payload_file_offset;
  r.layout_reason = not_ours +
                    "; the banner has the expected form and a stub end marker stands at file "
                    "offset " +
                    at(marker_at) + ": read as the reference layout, payload at file offset " +
                    at(*r.payload_offset);
}

// A short file or a bad signature fails at once, as the remaining fields mean nothing then.
// Otherwise the wrong fields are gathered, so that one run of the inspector names them together.
Check check_exe_header(const Report& r) {
  if (!r.exe_header)
    return {Verdict::fail, "the file is " + std::to_string(r.file_length) +
                               " bytes, shorter than the 48-byte executable header"};
  const ExeHeader& h = *r.exe_header;
  // The word was read low byte first, so its low half is the file's first byte; printing that half
  // first shows the bytes in file order.
  if (h.signature != mz::signature)
    return {Verdict::fail, "bad signature " + hex(h.signature & 0xFF, 2) + " " +
                               hex(h.signature >> 8, 2) + ", not \"MZ\""};
  std::vector<std::string> wrong;
  if (h.last_page_bytes != mz::last_page_bytes)
    wrong.push_back("bytes in the last page is " + hex(h.last_page_bytes, 4) + ", not " +
                    hex(mz::last_page_bytes, 4));
  // The expected count is missing when the file is longer than max_file_length. Otherwise it
  // follows the formula in the message: 4605 / 512 + 1 = 9.
  if (!r.expected_page_count)
    wrong.push_back("the file is longer than any 16-bit page count can describe");
  else if (h.page_count != *r.expected_page_count)
    wrong.push_back("page count is " + std::to_string(h.page_count) + ", not " +
                    std::to_string(*r.expected_page_count) + " (file length " +
                    std::to_string(r.file_length) + " / 512 + 1)");
  const std::vector<std::string> start = start_field_problems(h);
  wrong.insert(wrong.end(), start.begin(), start.end());
  if (wrong.empty())
    return {Verdict::pass, "as written by the builder, page count " + std::to_string(h.page_count) +
                               " = " + std::to_string(r.file_length) + " / 512 + 1"};
  std::string reason;
  for (const auto& w : wrong) reason += (reason.empty() ? "" : "; ") + w;
  return {Verdict::fail, reason};
}

}  // namespace

// Has external linkage, unlike the checks around it, which is why the unnamed namespace is closed
// before it and opened again behind it. It returns one text for each field that differs, in file
// order, and an empty list when all agree. Signature, last page size and page count are left to
// check_exe_header.
std::vector<std::string> start_field_problems(const ExeHeader& h) {
  std::vector<std::string> wrong;
  auto field = [&](const char* name, uint16_t got, uint16_t want) {
    if (got != want)
      wrong.push_back(std::string(name) + " is " + hex(got, 4) + ", not " + hex(want, 4));
  };
  field("relocation entries", h.relocation_count, mz::relocation_count);
  field("header paragraphs", h.header_paragraphs, mz::header_paragraphs);
  field("minimum extra paragraphs", h.min_extra, mz::min_extra);
  field("maximum extra paragraphs", h.max_extra, mz::max_extra);
  field("initial SS", h.initial_ss, mz::initial_ss);
  field("initial SP", h.initial_sp, mz::initial_sp);
  field("checksum", h.checksum, mz::checksum);
  field("initial IP", h.initial_ip, mz::initial_ip);
  field("initial CS", h.initial_cs, mz::initial_cs);
  field("relocation table offset", h.relocation_table_offset, mz::relocation_table_offset);
  field("overlay number", h.overlay_number, mz::overlay_number);
  field("reserved word", h.reserved_word, mz::reserved_word);
  // Names the first byte that is not zero and stops, so that garbage in the tail does not flood
  // the report.
  for (size_t i = 0; i < h.zero_tail.size(); ++i)
    if (h.zero_tail[i] != 0) {
      wrong.push_back("header byte " + std::to_string(mz::zero_tail_offset + i) + " is " +
                      hex(h.zero_tail[i], 2) + ", not 0");
      break;
    }
  return wrong;
}

namespace {

// Compares the word patched into the stub's code with the count computed from the file's real
// length, not with the header's page count, which may itself be wrong.
Check check_image_pages(const Report& r) {
  if (!r.image_pages)
    return {Verdict::fail,
            "the file ends before image_pages at file offset " + hex(image_pages_file_offset, 0)};
  if (!r.expected_page_count)
    return {Verdict::fail, "the file is longer than any 16-bit page count can describe"};
  if (*r.image_pages != *r.expected_page_count) {
    std::string reason = "image_pages is " + std::to_string(*r.image_pages) + ", not " +
                         std::to_string(*r.expected_page_count) + " (file length " +
                         std::to_string(r.file_length) + " / 512 + 1)";
    // When both counts agree with each other but not with the length, the file's size has probably
    // changed since they were written; the extra words point to that.
    if (r.exe_header && r.exe_header->page_count == *r.image_pages)
      reason += "; it equals the executable header's page count";
    return {Verdict::fail, reason};
  }
  return {Verdict::pass,
          "image_pages is " + std::to_string(*r.image_pages) + ", the page count of the file"};
}

// Needs the result of decide_layout. An unknown layout has no payload_offset, so it must be turned
// away before that is dereferenced.
Check check_stub(const Report& r, const Bytes& f, std::span<const uint8_t> stub) {
  if (r.layout == Layout::unknown) return {Verdict::fail, r.layout_reason};
  // Every layout but the unknown one has a whole banner: the stub's code lies behind it.
  const std::string& banner_problem = r.banner->form_problem;
  const uint64_t marker_at = *r.payload_offset - layout::end_marker_bytes;
  if (r.layout == Layout::other_stub)
    return {Verdict::fail, r.layout_reason + (banner_problem.empty() ? "" : "; " + banner_problem)};
  if (!banner_problem.empty()) return {Verdict::fail, banner_problem};
  if (r.layout == Layout::ours) {
    // decide_layout accepts a stub that matches as far as the file goes, so a file cut inside the
    // stub arrives here as `ours`. This test fails it and keeps the marker read below inside the
    // file.
    if (!f.has(0, *r.payload_offset))
      return {Verdict::fail, "the file ends at " + at(r.file_length) +
                                 ", inside the viewer stub, which ends at " +
                                 at(*r.payload_offset)};
    // The marker was not part of the comparison that chose this layout, so it is compared here, up
    // to the first byte that differs.
    const auto want = stub.subspan(stub.size() - layout::end_marker_bytes);
    const auto got = f.sub(marker_at, layout::end_marker_bytes);
    for (size_t i = 0; i < want.size(); ++i)
      if (got[i] != want[i])
        return {Verdict::fail,
                "the stub end marker differs from the viewer stub's at file offset " +
                    at(marker_at + i)};
    return {Verdict::pass,
            "banner in the expected form, the viewer stub and its end marker byte for byte, "
            "the payload directly behind the marker"};
  }
  // Reference layout: its stub is not at hand. The banner's form and the marker were
  // what placed the payload; nothing more can be known.
  return {Verdict::partial,
          "banner in the expected form and a stub end marker that begins with two signature "
          "letters, the payload right behind it; the stub's own bytes cannot be compared "
          "without the reference stub"};
}

// Sets place and size only. `fits` is filled in by check_extras, and the decoding results by
// check_streams.
StreamExtent extent(int plane, uint64_t file_offset, std::optional<uint32_t> size) {
  StreamExtent e;
  e.plane = plane;
  e.file_offset = file_offset;
  e.size = size;
  return e;
}

// The streams the viewer decodes for a planar picture on the screen, placed by the size
// slots, in the order in which its plane dispatch decides: chain 4, then mode 11h, take
// one stream; then mode 0Fh two.
std::vector<StreamExtent> planar_streams(const PictureInfo& p) {
  const PictureHeader& h = p.header;
  const auto& slot = h.stream_sizes;
  // Chain 4 can be known only from the register block; without one, the mode number alone decides.
  const bool chain4 = p.registers && p.registers->chain4();
  std::vector<StreamExtent> s;
  if (chain4 || h.mode() == format::video_mode::vga_640x480_mono) {
    // The viewer reads no slot for its one stream: a slot full at FFFFh stands for a
    // stream that passes 64K and ends with the file.
    s.push_back(extent(0, p.stream_start, slot[0]));
    // A slot is 16 bits wide and cannot hold a larger size. With a full slot and 70000 bytes from
    // the stream start to the end of the file, the size becomes 70000. With exactly FFFFh bytes
    // there, the slot is right as it stands.
    if (slot[0] == single_stream_slot_full && p.stream_length > slot[0]) {
      s.back().size = uint32_t(p.stream_length);
      s.back().longer_than_slot = true;
    }
  } else if (h.mode() == format::video_mode::monochrome_graphics) {
    // Planes 0 and 2; the plane-2 stream is found through slot 1.
    s.push_back(extent(0, p.stream_start, slot[1]));
    // No size is given for this stream: it runs to the end of the file. Code that reads `size`
    // must allow for that.
    s.push_back(extent(2, p.stream_start + slot[1], std::nullopt));
  } else {
    uint64_t start = p.stream_start;
    for (int k = 0; k < 4; ++k) {
      s.push_back(extent(k, start, slot[size_t(k)]));
      // Each stream starts where the one before it ends by its slot, not where its decoding stops.
      // Sizes 100, 200, 50 and 80 give starts 0, 100, 300 and 350 behind stream_start.
      start += slot[size_t(k)];
    }
  }
  return s;
}

// What makes the viewer refuse a picture that its own checks turn away.
std::string refusal_cause(const PictureHeader& h) {
  if (h.line_coded())
    return "bit 7 of the mode byte is clear, and without a register block no graphics mode "
           "byte tells a line-coded picture's 256- from 16-colour lines";
  return "no planar picture is shown in mode " + hex(h.mode(), 2) + " (the planar modes begin at " +
         hex(format::video_mode::ega_320x200, 2) + ")";
}

// A line-coded picture that keeps the mode number its capture records, where the
// capturing chipset's table lists another for its size: on that chipset the viewer
// refuses it (elsewhere it takes the present chipset's mode and shows it).
std::optional<std::string> damaged_kept_mode(const PictureInfo& p) {
  const PictureHeader& h = p.header;
  const uint8_t id = h.capture_chipset_id();
  // Nothing can be looked up without the register block, which tells the 256-colour from the
  // 16-colour table, or for a chipset number beyond the last known one.
  if (!h.line_coded() || !p.registers || id > format::chipset::last) return std::nullopt;
  const ModeTable& table = p.registers->colours_256() ? table_256 : table_16;
  if (svga_mode_for(table, h.width(), h.height(), id, id, h.mode()) != no_mode) return std::nullopt;
  // Reached when the recorded mode is refused. If the table lists no mode of this size for the
  // chipset, the mode byte cannot be called damaged, and no claim is made.
  const uint8_t listed = find_mode(table, h.width(), h.height(), id);
  if (listed == no_mode) return std::nullopt;
  return "the mode byte says " + hex(h.mode(), 2) + ", but chipset " + std::to_string(id) + " (" +
         chipset_name(id) + "), on which it was captured, shows a " + std::to_string(h.width()) +
         "x" + std::to_string(h.height()) + " picture in " + hex(listed, 2) +
         ": a damaged mode byte, which the viewer on that chipset refuses with \"" +
         std::string(unsupported_video_mode.text, unsupported_video_mode.length) +
         "\" before the screen changes (another chipset's viewer takes its own mode)";
}

// Besides its verdict, this fills r.picture, on which check_streams and check_memory depend.
// Whoever moves or skips this call takes the picture away from them.
Check check_extras(Report& r, const Bytes& f) {
  if (!r.payload_offset)
    return {Verdict::not_checked, "the payload's place is not known in this layout"};
  const uint64_t p = *r.payload_offset;
  // Without a whole header r.picture stays empty, and check_streams answers "not checked".
  if (!f.has(p, format::header_bytes))
    return {Verdict::fail, "the file ends at " + at(r.file_length) +
                               ", before the end of the 36-byte picture header at " +
                               at(p + format::header_bytes)};
  PictureInfo info;
  info.header = decode_header(f.sub(p, format::header_bytes).first<format::header_bytes>());
  const PictureHeader& h = info.header;
  info.dac_table_offset = p + format::header_bytes;
  info.register_block_offset = info.dac_table_offset + format::dac_table_bytes;
  const uint64_t extras_end = info.register_block_offset + format::register_block_bytes;
  // The presence flags are set one by one, so a file that ends between the DAC table and the end
  // of the register block is described correctly. stream_start is set even when it lies past the
  // end of the file.
  if (h.has_extras()) {
    info.dac_table_present = f.has(info.dac_table_offset, format::dac_table_bytes);
    info.register_block_present = f.has(info.register_block_offset, format::register_block_bytes);
    if (info.register_block_present)
      info.registers =
          decode_registers(f.sub(info.register_block_offset, format::register_block_bytes)
                               .first<format::register_block_bytes>());
    info.stream_start = extras_end;
  } else {
    // Without extras the streams follow the header at once, in the place where the DAC table would
    // otherwise begin.
    info.stream_start = info.dac_table_offset;
  }
  // Gives 0 for a start past the end of the file, where the unsigned subtraction would wrap to a
  // huge length.
  info.stream_length = info.stream_start < r.file_length ? r.file_length - info.stream_start : 0;
  if (!h.line_coded()) info.streams = planar_streams(info);
  // A stream must start inside the file and, where its size is known, end there too. In a file of
  // 5000 bytes, a stream at 4000 with size 1000 fits and one with size 1001 does not. A stream
  // that starts exactly at the end does not fit, even with size 0.
  for (auto& s : info.streams)
    s.fits = s.file_offset < r.file_length && (!s.size || s.file_offset + *s.size <= r.file_length);
  // Stored before the verdicts below, so a picture that fails one of them can still be described
  // and its streams tried.
  r.picture = info;

  if (h.has_extras() && !info.register_block_present)
    return {Verdict::fail,
            "bit 7 of the mode byte is set, but the file ends at " + at(r.file_length) +
                ", before the end of the " +
                (info.dac_table_present ? "register block at " + at(extras_end)
                                        : "DAC table at " + at(info.register_block_offset))};
  // The viewer's own checks, before it looks at the display: a planar picture in a mode
  // that shows no planar picture, and a line-coded one without its register block, are
  // refused before the screen changes.
  const Message refusal =
      h.line_coded() ? check_line_coded_extras(h.mode_byte) : check_planar_mode(h.mode());
  // A message without text means that the viewer does not refuse the picture.
  if (refusal.text)
    return {Verdict::fail, refusal_cause(h) + ": the viewer ends the run with \"" +
                               std::string(refusal.text, refusal.length) +
                               "\" before the screen changes"};
  if (const auto kept = damaged_kept_mode(info)) return {Verdict::fail, *kept};
  if (h.line_coded()) {
    // A picture of height 0 needs no line bytes and passes here.
    if (h.height() != 0 && info.stream_length == 0)
      return {Verdict::fail, "the picture has " + std::to_string(h.height()) +
                                 " lines, but no line stream bytes follow the header"};
    return {Verdict::pass,
            "bit 7 set and the DAC table and register block there; line streams carry no "
            "sizes to check"};
  }
  // Reports the first stream that does not fit. Behind the test of its start, the size is known to
  // be set: a stream without a size that starts inside the file fits.
  for (const auto& s : info.streams) {
    if (s.fits) continue;
    const std::string name = "the stream of plane " + std::to_string(s.plane);
    if (s.file_offset >= r.file_length)
      return {Verdict::fail, name + " starts at file offset " + at(s.file_offset) +
                                 ", at or past the end of the file at " + at(r.file_length)};
    return {Verdict::fail, name + " of " + std::to_string(*s.size) +
                               " bytes runs from file offset " + at(s.file_offset) + " to " +
                               at(s.file_offset + *s.size) + ", past the end of the file at " +
                               at(r.file_length)};
  }
  // Recognises a mode byte that lost bit 7. The streams fit, yet behind them exactly as many bytes
  // are left over as the two extra blocks would take. The count of 4 also ensures that `size` is
  // set in each stream, which the sum relies on.
  if (!h.has_extras() && info.streams.size() == 4) {
    uint64_t sizes = 0;
    for (const auto& s : info.streams) sizes += *s.size;
    const uint64_t extras = format::extras_bytes;
    if (sizes + extras == info.stream_length)
      return {Verdict::fail,
              "bit 7 of the mode byte is clear, yet the size slots leave exactly the " +
                  std::to_string(extras) +
                  " bytes of a DAC table and register block behind the header unaccounted"};
  }
  return {Verdict::pass, std::string(h.has_extras() ? "bit 7 set and the DAC table and "
                                                      "register block there"
                                                    : "bit 7 clear") +
                             "; the size slots place " + std::to_string(info.streams.size()) +
                             (info.streams.size() == 1 ? " stream" : " streams") +
                             " inside the file"};
}

// Condition 5 for a line-coded picture: the line streams, from the stream start to the
// end of the file, complete all `height` lines, each within its own length. The register
// block's 256-colour shift gives the line length.
Check check_lines(Report& r, const Bytes& f) {
  // check_streams has made sure that r.picture is set.
  PictureInfo& p = *r.picture;
  const PictureHeader& h = p.header;
  if (!p.registers)
    return {Verdict::not_checked,
            "a line-coded picture without a register block: no graphics mode byte tells 256- "
            "from 16-colour lines, so the length of its lines is not known"};
  LineStreams l;
  l.colours_256 = p.registers->colours_256();
  // A 256-colour line takes one byte per pixel, a 16-colour line one byte for two pixels: a width
  // of 640 gives 640 or 320 bytes.
  l.line_length = l.colours_256 ? h.width() : size_t(h.width() >> 1);
  // The register block was read from in front of stream_start, so that start is at most the end of
  // the file, and taking 0 bytes there stays within bounds.
  const uint64_t available = p.stream_start < r.file_length ? r.file_length - p.stream_start : 0;
  const LinesDecode d = scan_lines(f.sub(p.stream_start, available), l.line_length, h.height());
  l.end = d.end;
  l.complete_lines = d.complete_lines;
  l.fault_line = d.fault_line;
  l.fault_byte = d.fault_byte;
  // The scan counts from the start of the line streams; the report also gives the place in the
  // file.
  l.fault_file_offset = p.stream_start + d.fault_byte;
  l.fault_line_bytes = d.fault_line_bytes;
  l.bytes_read = d.bytes_read;
  l.trailing_bytes = d.end == LineEnd::stream_short ? 0 : available - d.bytes_read;
  p.lines = l;

  const std::string line =
      "line " + std::to_string(l.fault_line) + " of lines 0-" + std::to_string(h.height() - 1);
  const std::string length = std::to_string(l.line_length) + " bytes";
  // The results are already in r.picture, so a failing verdict still leaves the line counts and
  // the fault's place for other users of the report.
  switch (l.end) {
    case LineEnd::stream_short:
      return {Verdict::fail, line + " is not complete: the line streams end at stream byte " +
                                 std::to_string(l.fault_byte) + " (file offset " +
                                 at(l.fault_file_offset) + ") after " +
                                 std::to_string(l.fault_line_bytes) + " of its " + length};
    case LineEnd::run_past_end:
      return {Verdict::fail, line + ": the run at stream byte " + std::to_string(l.fault_byte) +
                                 " (file offset " + at(l.fault_file_offset) +
                                 ") carries it past its " + length + " (" +
                                 std::to_string(l.fault_line_bytes) + " decoded before it)"};
    case LineEnd::complete:
      break;
  }
  // All lines have decoded by now. This failure is about where the viewer can put them, a limit
  // tested for 16-colour pictures alone.
  if (!l.colours_256) {
    // The plane rows run on from A000:0000; those past B000:FFFF are not placed.
    const uint16_t row = plane_row_bytes(h.bytes_per_line, uint16_t(l.line_length));
    const uint16_t placed = lines_in_plane_window(row, h.height());
    if (placed < h.height())
      return {Verdict::fail, "lines " + std::to_string(placed) + "-" +
                                 std::to_string(h.height() - 1) + " put their plane rows of " +
                                 std::to_string(row) + " bytes past B000:FFFF, the end of the " +
                                 std::to_string(plane_window_bytes / 1024) +
                                 "K of plane memory from A000:0000: the viewer draws lines 0-" +
                                 std::to_string(placed - 1) + " only"};
  }
  return {Verdict::pass, std::to_string(h.height()) + " lines of " + length + " (" +
                             (l.colours_256 ? "256" : "16") + " colours) decode complete in " +
                             std::to_string(l.bytes_read) + " bytes; bytes behind the last line: " +
                             (l.trailing_bytes ? std::to_string(l.trailing_bytes) : "none")};
}

// Condition 5 for a planar picture: every stream that the viewer reads decodes to
// exactly the plane byte count within its own bytes, and the streams end at the end of
// the file. Decoding is bounded by the file: a stream that would need more bytes than its
// size slot gives fails, whatever lies behind it.
Check check_streams(Report& r, const Bytes& f) {
  // Relies on check_extras having run. It decodes on after a failure, so that results are stored
  // for the later streams too, while the verdict names the first fault.
  if (!r.picture)
    return {Verdict::not_checked, "the file holds no whole picture header to read streams by"};
  PictureInfo& p = *r.picture;
  const PictureHeader& h = p.header;
  if (h.has_extras() && !p.register_block_present)
    return {Verdict::not_checked, "the file ends before the streams begin"};
  if (h.line_coded()) return check_lines(r, f);

  const uint16_t count = h.plane_byte_count;
  std::string failure;
  // Keeps the first failure, in the order of the streams.
  const auto fail_once = [&failure](std::string text) {
    if (failure.empty()) failure = std::move(text);
  };
  std::string trailing;
  uint64_t last_end = p.stream_start;
  for (StreamExtent& s : p.streams) {
    const std::string name = "the stream of plane " + std::to_string(s.plane);
    // Nothing can be decoded here; the decoding fields of this stream keep their initial values.
    if (s.file_offset >= r.file_length) {
      fail_once(name + " starts at or past the end of the file");
      continue;
    }
    const uint64_t available = r.file_length - s.file_offset;
    // Gives the decoder the stream's own bytes, clipped to the file: a size of 8000 with 5000
    // bytes left gives 5000. Without a size, the rest of the file belongs to the stream.
    const uint64_t length = s.size ? std::min<uint64_t>(*s.size, available) : available;
    const PlaneDecode d = decode_plane_stream(f.sub(s.file_offset, length), count);
    s.decode_end = d.end;
    s.bytes_read = d.bytes_read;
    s.trailing_bytes = length - d.bytes_read;
    // Uses the size from the slot, not the bytes read, because unread bytes at a stream's end
    // still belong to it.
    last_end = std::max(last_end, s.file_offset + (s.size ? *s.size : available));
    switch (d.end) {
      case StreamEnd::exact:
        // Bytes left over inside a stream do not fail it; they are only listed. A stream of 500
        // bytes that decodes exactly from 496 adds "plane 0 4" when it is plane 0.
        if (s.trailing_bytes != 0)
          trailing += (trailing.empty() ? "" : ", ") + std::string("plane ") +
                      std::to_string(s.plane) + " " + std::to_string(s.trailing_bytes);
        break;
      case StreamEnd::run_past_end:
        fail_once(name + ": a run ending at stream byte " + std::to_string(d.bytes_read) +
                  " carries the plane past its " + std::to_string(count) + " bytes");
        break;
      case StreamEnd::stream_short:
        fail_once(name + " ends after its " + std::to_string(length) + " bytes" +
                  (s.size && *s.size > available ? " (cut by the end of the file)" : "") +
                  " before the plane's " + std::to_string(count) + " bytes are decoded");
        break;
    }
  }
  // Catches bytes that no stream accounts for: streams ending at 19000 in a file of 20000 leave
  // 1000 and fail. An earlier failure takes precedence.
  if (failure.empty() && last_end < r.file_length)
    fail_once("the streams end at file offset " + std::to_string(last_end) + ", " +
              std::to_string(r.file_length - last_end) +
              " bytes before the end of the file, which the last stream should reach");
  if (!failure.empty()) return {Verdict::fail, failure};
  return {Verdict::pass, std::to_string(p.streams.size()) +
                             (p.streams.size() == 1 ? " stream decodes" : " streams decode") +
                             " to exactly " + std::to_string(count) +
                             " bytes each and fill the file; bytes behind the last item: " +
                             (trailing.empty() ? std::string("none") : trailing)};
}

// The conventional memory a run takes, by the rule build keeps to.
Check check_memory(const Report& r) {
  // Reads r.picture, so it must follow check_extras. The width is passed on for a line-coded
  // picture alone; a planar one, or a file without a readable header, is judged by file length
  // only.
  const bool line_coded = r.picture && r.picture->header.line_coded();
  const std::optional<uint16_t> width =
      line_coded ? std::optional<uint16_t>(r.picture->header.width()) : std::nullopt;
  if (const auto shortfall = memory_shortfall(r.file_length, width))
    return {Verdict::fail, "the file " + *shortfall + ": DOS may refuse to load it"};
  return {Verdict::pass, "a run needs " + std::to_string(dos_memory_needed(r.file_length, width)) +
                             " bytes, within the " +
                             std::to_string(conventional_memory_limit / 1024) +
                             "K that build counts on DOS to leave free"};
}

}  // namespace

// The conditions in front of `streams` must pass, except that the stub may be partly checked in
// the reference layout, where nothing more can be known. `streams` need only not fail, so "not
// checked" is accepted there. The loop depends on the order of the Condition values: one added
// behind `streams` would not be looked at. The memory verdict plays no part.
bool Report::well_formed() const {
  for (size_t i = 0; i < size_t(Condition::streams); ++i) {
    const Verdict v = conditions[i].verdict;
    const bool partial_ok =
        i == size_t(Condition::stub) && layout == Layout::reference && v == Verdict::partial;
    if (v != Verdict::pass && !partial_ok) return false;
  }
  return condition(Condition::streams).verdict != Verdict::fail;
}

// The length that the header's two page fields describe: 9 pages with 509 bytes in the last give 8
// * 512 + 509 = 4605. A last page of 0 bytes stands for a full one of 512, and a page count of 0
// is caught first, as the subtraction would wrap.
uint64_t declared_length(const ExeHeader& h) {
  if (h.page_count == 0) return 0;
  const uint64_t last = h.last_page_bytes == 0 ? 512 : h.last_page_bytes;
  return (uint64_t(h.page_count) - 1) * 512 + last;
}

// Gives an offset only when image_pages is greater than the header's page count, that is, when the
// stub counts on more pages than the header declares. Equal or smaller values, or a missing field,
// give none.
std::optional<uint64_t> load_end_short_of_image_pages(const Report& r) {
  if (!r.exe_header || !r.image_pages || *r.image_pages <= r.exe_header->page_count)
    return std::nullopt;
  // The load ends at the declared length or at the end of the file, whichever comes first. With
  // 5000 declared and 4605 present the result is 4605. The lower bound keeps the result from
  // falling inside the header when the declared length is tiny or 0.
  return std::max<uint64_t>(std::min(declared_length(*r.exe_header), r.file_length),
                            layout::exe_header_bytes);
}

// The usual form, which compares against this builder's own stub; the other overload accepts any
// stub, even an empty one.
Report inspect(std::span<const uint8_t> file) { return inspect(file, viewer_stub()); }

Report inspect(std::span<const uint8_t> file, std::span<const uint8_t> stub) {
  const Bytes f(file);
  Report r;
  r.file_length = f.size();
  // Left unset for a longer file, whose page count would not fit 16 bits; the header and
  // image_pages checks both test for that.
  if (r.file_length <= max_file_length) r.expected_page_count = page_count_for(r.file_length);
  // This read and the two below depend on the file's length, so a short file leaves the later
  // fields empty and the checks report what is missing.
  if (f.has(0, layout::exe_header_bytes)) r.exe_header = read_exe_header(f);
  if (f.has(banner_file_offset, layout::banner_bytes))
    r.banner = read_banner(f.sub(banner_file_offset, layout::banner_bytes));
  if (f.has(image_pages_file_offset, 2)) r.image_pages = f.u16(image_pages_file_offset);
  decide_layout(r, f, stub);
  // payload_offset can lie past the end of a file cut inside the stub, hence the test. The
  // subtraction cannot wrap, as each layout places the payload behind a marker.
  if (r.payload_offset &&
      f.has(*r.payload_offset - layout::end_marker_bytes, layout::end_marker_bytes)) {
    const auto m = f.sub(*r.payload_offset - layout::end_marker_bytes, layout::end_marker_bytes);
    r.end_marker.emplace();
    std::copy(m.begin(), m.end(), r.end_marker->begin());
  }

  // The first three checks do not depend on one another. The extras check must come before the
  // stream check and the memory check, because it fills r.picture.
  r.condition(Condition::exe_header) = check_exe_header(r);
  r.condition(Condition::image_pages) = check_image_pages(r);
  r.condition(Condition::stub) = check_stub(r, f, stub);
  r.condition(Condition::extras) = check_extras(r, f);
  r.condition(Condition::streams) = check_streams(r, f);
  // Kept apart from the five conditions: a file can be well formed and still need more memory than
  // DOS is counted on to leave free.
  r.memory = check_memory(r);
  return r;
}

// The switch has no default, so a compiler can warn when a new value is not handled. The "?"
// behind it is for a number outside the enumeration.
const char* verdict_name(Verdict v) {
  switch (v) {
    case Verdict::pass:
      return "pass";
    case Verdict::fail:
      return "FAIL";
    case Verdict::partial:
      return "partly checked";
    case Verdict::not_checked:
      return "not checked";
  }
  return "?";
}

const char* layout_name(Layout l) {
  switch (l) {
    case Layout::ours:
      return "this viewer stub";
    case Layout::reference:
      return "reference layout";
    case Layout::other_stub:
      return "another stub with this viewer's end marker";
    case Layout::unknown:
      return "unknown";
  }
  return "?";
}

}  // namespace builder
