// The file report as the text that `picexe info` prints.
#include <cstdio>
#include <sstream>

#include "builder/file_report.h"

namespace builder {

namespace {

// The digit count is a minimum width: shorter values are padded with zeros and longer ones printed
// whole, so 1Ch with 4 digits gives 001Ch, and a width of 0 pads nothing.
std::string hex(uint64_t v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llXh", digits, static_cast<unsigned long long>(v));
  return buf;
}

// Decimal first, then the same value in hex. File offsets are passed with 0 digits, so 512 prints
// as 512 (200h).
std::string num(uint64_t v, int digits) { return std::to_string(v) + " (" + hex(v, digits) + ")"; }

// The blank goes in only once something has been written, so none stands at either end, and an
// empty span gives an empty string.
std::string hex_bytes(std::span<const uint8_t> b) {
  std::string s;
  char buf[4];
  for (uint8_t c : b) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    if (!s.empty()) s += ' ';
    s += buf;
  }
  return s;
}

// Text from the file, quoted, with bytes that are not printable ASCII shown as \xNN.
std::string quoted(std::string_view text) {
  std::string s = "\"";
  char buf[8];
  for (char ch : text) {
    // Without this cast a negative char would be widened with its sign, and byte 80h could print
    // as FFFFFF80.
    const auto c = static_cast<unsigned char>(ch);
    // The quote and the backslash are escaped as well, as \x22 and \x5C, so a quote inside the
    // text cannot be taken for its end.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      s += ch;
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s + "\"";
}

class Lines {
 public:
  void section(const std::string& title) { out_ << title << "\n"; }
  void field(const std::string& name, const std::string& value) {
    out_ << "  " << name;
    for (size_t i = name.size(); i < 28; ++i) out_ << ' ';
    out_ << ' ' << value << "\n";
  }
  void top(const std::string& name, const std::string& value) {
    out_ << name;
    for (size_t i = name.size(); i < 30; ++i) out_ << ' ';
    out_ << ' ' << value << "\n";
  }
  std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

// Counts and sizes are printed in decimal and hex, register values, offsets and the checksum in
// hex only. The declared length is left out when the page count is 0.
void exe_header_lines(Lines& l, const ExeHeader& h) {
  l.section("executable header:");
  // The signature word is taken apart low byte first, the order it has in the file: 5A4Dh prints
  // as "MZ". The array has no terminator, so the view below is given its length.
  const char sig[2] = {char(h.signature & 0xFF), char(h.signature >> 8)};
  l.field("signature", quoted(std::string_view(sig, 2)));
  l.field("bytes in the last page", num(h.last_page_bytes, 4));
  l.field("page count", num(h.page_count, 4));
  l.field("relocation entries", num(h.relocation_count, 4));
  l.field("header paragraphs", num(h.header_paragraphs, 4));
  l.field("minimum extra paragraphs", num(h.min_extra, 4));
  l.field("maximum extra paragraphs", num(h.max_extra, 4));
  l.field("initial SS", hex(h.initial_ss, 4));
  l.field("initial SP", hex(h.initial_sp, 4));
  l.field("checksum", hex(h.checksum, 4));
  l.field("initial IP", hex(h.initial_ip, 4));
  l.field("initial CS", hex(h.initial_cs, 4));
  l.field("relocation table offset", hex(h.relocation_table_offset, 4));
  l.field("overlay number", num(h.overlay_number, 4));
  l.field("reserved word", hex(h.reserved_word, 4));
  l.field("bytes 30-47", hex_bytes(h.zero_tail));
  // What DOS takes for the file's length: whole pages, the last one holding only
  // `last_page_bytes` (0 means a full page).
  if (h.page_count != 0) l.field("declared length", std::to_string(declared_length(h)) + " bytes");
}

// The result is appended to a plane's line, which is why each text starts with a comma. A stream
// without a decode result adds nothing, and trailing bytes are mentioned only when there are some.
std::string decode_text(const StreamExtent& s) {
  if (!s.decode_end) return "";
  switch (*s.decode_end) {
    case StreamEnd::exact:
      return ", decodes exactly in " + std::to_string(s.bytes_read) + " bytes" +
             (s.trailing_bytes ? ", " + std::to_string(s.trailing_bytes) + " behind the last item"
                               : std::string());
    case StreamEnd::run_past_end:
      return ", A RUN CARRIES IT PAST THE PLANE";
    case StreamEnd::stream_short:
      return ", ENDS BEFORE THE PLANE IS FULL";
  }
  return "";
}

// Tells how far the lines of a line-coded picture could be decoded. The byte counts are printed
// only when all lines are complete; the two failing ends name the faulty line instead.
std::string lines_text(const LineStreams& s, uint16_t height) {
  std::string t = std::to_string(height) + " lines of " + std::to_string(s.line_length) +
                  " bytes, " + std::to_string(s.complete_lines) + " complete";
  switch (s.end) {
    case LineEnd::complete:
      return t + " in " + std::to_string(s.bytes_read) + " bytes" +
             (s.trailing_bytes ? ", " + std::to_string(s.trailing_bytes) + " behind the last line"
                               : std::string());
    case LineEnd::run_past_end:
      return t + ", A RUN CARRIES LINE " + std::to_string(s.fault_line) + " PAST ITS END";
    case LineEnd::stream_short:
      return t + ", THE FILE ENDS IN LINE " + std::to_string(s.fault_line);
  }
  return t;
}

// Prints the header first, then the DAC table and register block, then the streams. The line-coded
// test decides how the size slots are read: as width, height, chipset id and leftover bytes, or as
// four stream sizes.
void picture_lines(Lines& l, const PictureInfo& p) {
  const PictureHeader& h = p.header;
  l.section("picture header:");
  l.field("mode byte", hex(h.mode_byte, 2) + ": mode " + hex(h.mode(), 2) + ", bit 7 " +
                           (h.has_extras() ? "set (DAC table and register block follow)"
                                           : "clear (no DAC table, no register block)"));
  if (h.line_coded())
    l.field("plane byte count", hex(h.plane_byte_count, 4) + ": line-coded picture");
  else
    l.field("plane byte count", std::to_string(h.plane_byte_count) + ": planar picture");
  l.field("attribute palette", hex_bytes(h.attribute_palette));
  l.field("overscan", hex(h.overscan, 2));
  if (h.line_coded()) {
    l.field("width", std::to_string(h.width()));
    l.field("height", std::to_string(h.height()));
    l.field("capture chipset id", std::to_string(h.capture_chipset_id()) + " (" +
                                      chipset_name(h.capture_chipset_id()) + ")");
    // The slots are little-endian words at header bytes 20 to 27, so byte 25 is the high half of
    // slot 2, and bytes 26 and 27 are the low and high halves of slot 3. Slots of 1234h and 5678h
    // print as 12 78 56.
    l.field("bytes 25-27", hex_bytes(std::array<uint8_t, 3>{uint8_t(h.stream_sizes[2] >> 8),
                                                            uint8_t(h.stream_sizes[3] & 0xFF),
                                                            uint8_t(h.stream_sizes[3] >> 8)}));
  } else {
    std::string slots;
    for (uint16_t s : h.stream_sizes) {
      if (!slots.empty()) slots += ' ';
      slots += std::to_string(s);
    }
    l.field("stream sizes (slots 0-3)", slots);
  }
  l.field("register setup", std::to_string(h.register_setup) +
                                (h.register_setup == format::register_setup_program
                                     ? " (register block programmed after the mode set)"
                                     : " (register block not programmed)"));
  l.field("max_x", std::to_string(h.max_x));
  l.field("max_y", std::to_string(h.max_y));
  l.field("plane count", std::to_string(h.plane_count));
  l.field("bytes per line", std::to_string(h.bytes_per_line));

  // The header only announces the extras; whether they were found is recorded separately. An
  // announced part that the file cuts off is therefore reported as MISSING, one that was never
  // announced as absent.
  if (h.has_extras()) {
    l.top("DAC table:", p.dac_table_present ? "at file offset " + num(p.dac_table_offset, 0)
                                            : "MISSING (the file ends before it)");
    if (p.registers) {
      l.top("register block:", "at file offset " + num(p.register_block_offset, 0));
      // The parsed registers are turned back into bytes for display. They are kept in a named
      // variable because the two spans below point into it; the first line takes 17 bytes and the
      // continuation line the rest.
      const auto bytes = encode_registers(*p.registers);
      l.field("bytes", hex_bytes(std::span(bytes).first(17)));
      l.field("", hex_bytes(std::span(bytes).subspan(17)));
      l.field("256-colour shift (byte 26)", p.registers->colours_256() ? "set" : "clear");
      l.field("chain 4 (byte 32)", p.registers->chain4() ? "set" : "clear");
    } else {
      l.top("register block:", "MISSING (the file ends before its end)");
    }
  } else {
    l.top("DAC table:", "absent");
    l.top("register block:", "absent");
  }
  // The description needs the 256-colour flag from the register block, so without a block the line
  // is left out.
  if (h.line_coded() && p.registers)
    l.top("line-coded picture:", capture_description(h, p.registers->colours_256()));
  l.top("streams:", "from file offset " + num(p.stream_start, 0) + ", " +
                        std::to_string(p.stream_length) + " bytes to the end of the file");
  if (p.lines) l.field("line streams", lines_text(*p.lines, h.height()));
  // The notes behind a plane's size are independent of each other, so one line can say that the
  // stream is longer than its slot, that it runs past the file and how its decoding ended.
  for (const auto& s : p.streams)
    l.field("plane " + std::to_string(s.plane),
            "file offset " + num(s.file_offset, 0) + ", " +
                (s.size ? std::to_string(*s.size) + " bytes" : std::string("size not recorded")) +
                (s.longer_than_slot ? " (slot 0 holds FFFFh: longer than a slot holds, the "
                                      "stream ends with the file)"
                                    : "") +
                (s.fits ? "" : ", RUNS PAST THE END OF THE FILE") + decode_text(s));
}

}  // namespace

// The index counts from 0, while the report prints it plus 1. An index out of range gives an empty
// string. The titles must stay in the order of the conditions and match their count: a larger
// count would leave null pointers at the end of the table.
const char* condition_title(size_t index) {
  static const char* const titles[condition_count] = {
      "executable header", "image_pages", "banner, stub, end marker", "DAC table, register block",
      "streams decode exactly"};
  return index < condition_count ? titles[index] : "";
}

// Builds the whole report from what was gathered about the file. Optional parts that were not
// found are passed over without a line, while the length, layout, conditions, verdict and memory
// lines are always printed.
std::string format_report(const Report& r) {
  Lines l;
  l.top("file length:",
        std::to_string(r.file_length) + " bytes" +
            (r.expected_page_count
                 ? " (page count for this length: " + std::to_string(*r.expected_page_count) + ")"
                 : std::string(", too long for a 16-bit page count")));
  l.top("layout:", layout_name(r.layout));
  // The empty name puts the reason directly under the layout's name.
  l.field("", r.layout_reason);
  if (r.exe_header) exe_header_lines(l, *r.exe_header);
  if (r.banner) {
    l.section("banner:");
    for (size_t i = 0; i < r.banner->notice_lines.size(); ++i)
      l.field("notice line " + std::to_string(i + 1), quoted(r.banner->notice_lines[i]));
    l.field("version tag", quoted(r.banner->tag));
    if (!r.banner->form_problem.empty()) l.field("form", r.banner->form_problem);
  }
  if (r.image_pages) l.top("image_pages (offset B3h):", std::to_string(*r.image_pages));
  // The block below reads image_pages and the executable header without testing them, so this call
  // may return a value only when both are present.
  if (const auto loaded = load_end_short_of_image_pages(r)) {
    // The viewer's image ends where image_pages pages with 511 bytes in the last end.
    const uint64_t viewer_end = uint64_t(*r.image_pages) * 512 - 1;
    // The count of bytes not loaded is worked out only when the load end lies before the file's
    // end, so the subtraction cannot go below zero.
    l.field("NOT ALL LOADED",
            "the executable header declares " + std::to_string(r.exe_header->page_count) +
                " pages, image_pages " + std::to_string(*r.image_pages) +
                ": DOS loads the file only up to file offset " + num(*loaded, 0) +
                (*loaded < r.file_length
                     ? ", and the file's last " + std::to_string(r.file_length - *loaded) +
                           " bytes are not loaded"
                     : std::string()) +
                "; the viewer takes image_pages for the end of its load image, at file offset " +
                num(viewer_end, 0) +
                ", and cannot know what DOS loaded: what it reads behind file offset " +
                std::to_string(*loaded) + " is whatever its memory block held before");
  }
  if (r.end_marker) l.top("stub end marker:", hex_bytes(*r.end_marker));
  if (r.payload_offset) l.top("payload offset:", num(*r.payload_offset, 0));
  if (r.picture) picture_lines(l, *r.picture);

  l.section("conditions:");
  for (size_t i = 0; i < r.conditions.size(); ++i)
    l.field(std::to_string(i + 1) + " " + condition_title(i),
            std::string(verdict_name(r.conditions[i].verdict)) + ": " + r.conditions[i].reason);
  // This wording is used only if the report is well formed. A streams verdict other than pass is
  // then described as not checked, which relies on well_formed() being false when that condition
  // has failed.
  std::string yes = r.layout == Layout::reference ? "yes, as far as can be checked" : "yes";
  yes += r.condition(Condition::streams).verdict == Verdict::pass
             ? " (conditions 1-5)"
             : " (conditions 1-4; 5 not checked)";
  l.top("well formed:", r.well_formed() ? yes : "no");
  l.top("conventional memory:",
        std::string(verdict_name(r.memory.verdict)) + ": " + r.memory.reason);
  return l.str();
}

}  // namespace builder
