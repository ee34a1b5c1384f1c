#include "builder/extract.h"

#include <cstdio>
#include <string>

#include "adapter/adapter.h"
#include "builder/screen_view.h"

namespace builder {

namespace {

std::string hex2(unsigned v) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string{digits[(v >> 4) & 15], digits[v & 15]} + "h";
}

std::string offset_text(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, " (%llXh)", static_cast<unsigned long long>(v));
  return std::to_string(v) + buf;
}

// The start of the decoding report of a file whose streams or lines its end cuts.
std::string file_end_text(const Report& r) {
  return "the file ends at file offset " + offset_text(r.file_length) + ", before its " +
         (r.picture->header.line_coded() ? "lines" : "streams") + " do";
}

constexpr const char* zero_rest = "what the file does not hold is decoded as zero bytes (black)";

// Needs a picture with extras whose condition 4 did not fail: the span is cut here without a
// bounds test of its own.
DacTable dac_table_of(std::span<const uint8_t> file, const PictureInfo& p) {
  DacTable dac;
  const auto bytes = file.subspan(p.dac_table_offset, format::dac_table_bytes);
  std::copy(bytes.begin(), bytes.end(), dac.begin());
  return dac;
}

// Throws for a failed DAC table and register block or streams that do not decode
// exactly: a picture can be extracted from neither, unless the file is only cut short.
void refuse_damage(const Report& report) {
  const Check& extras = report.condition(Condition::extras);
  const Check& streams = report.condition(Condition::streams);
  if (extras.verdict == Verdict::fail) throw ExtractError("damaged: " + extras.reason);
  if (streams.verdict != Verdict::pass) throw ExtractError("damaged: " + streams.reason);
}

ExtractedPicture extract_line_coded(std::span<const uint8_t> file, const Report& report) {
  const PictureInfo& p = *report.picture;
  const PictureHeader& h = p.header;
  if (!h.has_extras())
    throw ExtractError("a line-coded picture without a DAC table and register block (mode " +
                       hex2(h.mode()) +
                       "): its colours and whether it has 256 or 16 are not recorded");
  // Lines that the file's end cuts short: the only fault that a cut file may add.
  const bool cut_lines = p.lines && p.lines->end == LineEnd::stream_short &&
                         !check_line_coded_extras(h.mode_byte).text;
  if (!cut_lines) refuse_damage(report);
  const LineStreams& l = *p.lines;
  const LineCodedMode mode{h.width(), h.height(), l.colours_256 ? 256 : 16};
  const uint64_t pixels = uint64_t(mode.width) * uint64_t(mode.height);
  if (pixels > max_image_pixels || pixels == 0)
    throw ExtractError("a line-coded picture of " + std::to_string(mode.width) + "x" +
                       std::to_string(mode.height) + " pixels: " +
                       (pixels ? "more than an image holds here" : "no image to write"));
  const LinesDecode d =
      decode_lines(file.subspan(p.stream_start), l.line_length, unsigned(mode.height));

  ExtractedPicture out;
  out.mode_number = h.mode();
  out.capture = capture_description(h, l.colours_256);
  out.pixels = pixels_from_lines(mode, h.bytes_per_line, d.data);
  // The colour conversion of modes 13h and 12h: DAC entries, or palette then DAC.
  const PlanarMode& like = *find_planar_mode(l.colours_256 ? format::video_mode::vga_320x200_256
                                                           : format::video_mode::vga_640x480);
  out.shown = shown_image(out.pixels, shown_colours(like, h, dac_table_of(file, p)));
  if (cut_lines)
    out.incomplete = file_end_text(report) + ": decoding stops in line " +
                     std::to_string(l.fault_line) + " of lines 0-" +
                     std::to_string(mode.height - 1) + " after " +
                     std::to_string(l.fault_line_bytes) + " of its " +
                     std::to_string(l.line_length) + " bytes; " + zero_rest;
  return out;
}

}  // namespace

ExtractedPicture extract_picture(std::span<const uint8_t> file, const Report& report) {
  if (!report.payload_offset)
    throw ExtractError("the payload's place is not known: " + report.layout_reason);
  if (!report.picture) throw ExtractError(report.condition(Condition::extras).reason);
  const PictureInfo& p = *report.picture;
  const PictureHeader& h = p.header;
  if (h.line_coded()) return extract_line_coded(file, report);
  const PlanarMode* mode = find_planar_mode(h.mode());
  if (!mode) throw ExtractError("mode " + hex2(h.mode()) + " is not a planar mode extract knows");
  // The streams the viewer decodes must be the ones the mode's memory needs.
  const bool chain4 = p.registers && p.registers->chain4();
  if ((mode->layout == PlaneLayout::chain4_bytes) != chain4)
    throw ExtractError(chain4 ? "mode " + hex2(h.mode()) +
                                    " with chain 4 set in the register block: only its first "
                                    "stream is decoded"
                              : std::string("mode 13h without chain 4 in a register block: a VGA "
                                            "would decode four streams into its planes"));
  // Streams that the file's end cuts short are the only fault that a cut file may add:
  // the DAC table and register block are whole, the mode is one the viewer shows, and
  // every stream inside the file decodes exactly.
  bool cut_streams =
      (!h.has_extras() || p.register_block_present) && !check_planar_mode(h.mode()).text;
  bool any_cut = false;
  for (const StreamExtent& s : p.streams) {
    any_cut = any_cut || !s.fits;
    if (s.fits && s.decode_end != StreamEnd::exact) cut_streams = false;
  }
  cut_streams = cut_streams && any_cut;
  if (!cut_streams) refuse_damage(report);

  if (p.streams.size() != size_t(mode->stream_count()))
    throw ExtractError("mode " + hex2(h.mode()) + " needs " + std::to_string(mode->stream_count()) +
                       " streams, the viewer reads " + std::to_string(p.streams.size()));

  std::vector<std::vector<uint8_t>> planes;
  std::optional<std::string> stop;  // the first stream that the file's end cut short
  for (const StreamExtent& s : p.streams) {
    const uint64_t start = std::min<uint64_t>(s.file_offset, file.size());
    const uint64_t available = file.size() - start;
    const uint64_t length = s.size ? std::min<uint64_t>(*s.size, available) : available;
    const PlaneDecode d = decode_plane_stream(file.subspan(start, length), h.plane_byte_count);
    planes.push_back(d.plane);
    if (stop || d.end != StreamEnd::stream_short) continue;
    const std::string name = "the stream of plane " + std::to_string(s.plane);
    const std::string size = s.size ? " of its " + std::to_string(*s.size) : "";
    stop = length == 0 ? "decoding stops before " + name + ", which begins at file offset " +
                             offset_text(s.file_offset)
                       : "decoding stops in " + name + " after " + std::to_string(length) + size +
                             " bytes, " + std::to_string(d.bytes_decoded) + " of the plane's " +
                             std::to_string(h.plane_byte_count) + " bytes decoded";
  }

  std::optional<DacTable> dac;
  if (h.has_extras()) {
    dac.emplace();
    const auto bytes = file.subspan(p.dac_table_offset, format::dac_table_bytes);
    std::copy(bytes.begin(), bytes.end(), dac->begin());
  }

  ExtractedPicture out;
  out.mode = mode;
  out.mode_number = mode->number;
  out.pixels = pixels_from_planes(*mode, planes);
  try {
    out.shown = shown_image(out.pixels, shown_colours(*mode, h, dac));
  } catch (const UnknownColours& e) {
    throw ExtractError(e.what());
  }
  if (stop) out.incomplete = file_end_text(report) + ": " + *stop + "; " + zero_rest;
  return out;
}

}  // namespace builder
