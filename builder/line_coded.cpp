/*
 * Builds pictures stored as run-coded scan lines and reads them back. A mode is looked up in the
 * chipset's mode table, the screen is reduced to its colours with matching CRT and attribute
 * registers, and the pixels become lines that are each coded into a stream of their own. Reading
 * goes the other way: the streams are decoded to whole lines of known length, then placed in
 * planes and turned into pixels as the viewer would. The rest estimates the DOS memory the
 * finished file needs. Nothing is kept between calls, so each function depends only on its
 * arguments and the constant tables.
 */
#include "builder/line_coded.h"

#include <algorithm>
#include <stdexcept>

#include "adapter/adapter.h"
#include "adapter/mode_tables.h"
#include "builder/mode_registers.h"
#include "driver/line_placement.h"
#include "payload/layout.h"

namespace builder {

namespace {

namespace line_item = format::line_item;

// The one mode of a line-coded picture without a super-VGA chipset: the VGA's own
// 320x200 in 256 colours, drawn through the BIOS.
constexpr LineCodedMode vga_256 = {320, 200, 256};
bool is_vga_256(const LineCodedMode& m) {
  return m.width == vga_256.width && m.height == vga_256.height && m.colours == vga_256.colours;
}

// The two tables are split by colour depth, so a size found in one says nothing about the other.
const ModeTable& table_for(const LineCodedMode& m) {
  return m.colours_256() ? table_256 : table_16;
}

// Compares the sizes as plain ints, before a caller narrows them to 16 bits. A parsed width of
// 66176 would narrow to 640 and could match a row it has nothing to do with.
bool table_has_row(const ModeTable& t, const LineCodedMode& m) {
  for (uint8_t i = 0; i < t.count; ++i)
    if (t.rows[i].width == m.width && t.rows[i].height == m.height) return true;
  return false;
}

// --- CRT controller timings -----------------------------------------------------------

// A frame in pixels and scan lines: display, blanking and retrace of each direction.
struct Timing {
  // There is no horizontal blanking start because crtc_for starts blanking right where the display
  // ends. The vertical direction has its own start, a few lines below the picture.
  int h_display, h_total, h_blank_end, h_sync_start, h_sync_end;
  int v_display, v_total, v_sync_start, v_sync_end, v_blank_start, v_blank_end;
};

// The 480-line VGA frame (800 x 525) scaled to the size; the 350- and 400-line modes
// keep the VGA's 449-line frame of 70 Hz as its BIOS sets it for modes 10h and 13h.
Timing timing_for(int width, int height) {
  // For 640x480 this gives h_total 800, h_blank_end 784, retrace 672 to 768, then v_total 525,
  // retrace 490 to 492 and blanking 487 to 516. The divisions truncate, so 600 lines give a total
  // of 656, not 656.25.
  Timing t{};
  t.h_display = width;
  t.h_total = width * 5 / 4;
  t.h_blank_end = t.h_total - 16;
  t.h_sync_start = width + (t.h_total - width) / 5;
  t.h_sync_end = t.h_sync_start + (t.h_total - width) * 3 / 5;
  t.v_display = height;
  // Only the vertical values are fixed for these two heights; the horizontal ones above still
  // follow from the width.
  if (height == 350) {
    t.v_total = 449, t.v_sync_start = 387, t.v_sync_end = 389, t.v_blank_start = 355;
    t.v_blank_end = 442;
  } else if (height == 400) {
    t.v_total = 449, t.v_sync_start = 412, t.v_sync_end = 414, t.v_blank_start = 406;
    t.v_blank_end = 441;
  } else {
    t.v_total = height + height * 3 / 32;
    t.v_sync_start = height + height / 48;
    t.v_sync_end = t.v_sync_start + 2;
    t.v_blank_start = height + height * 7 / 480;
    t.v_blank_end = t.v_total - 9;
  }
  return t;
}

// Register values of the CRT controller for the timing, eight pixels a character clock.
// `offset` is register 13h, the line pitch in the memory's address units.
std::array<uint8_t, format::regblock::crtc_registers> crtc_for(const Timing& t, uint8_t offset,
                                                               uint8_t underline, uint8_t mode) {
  std::array<uint8_t, format::regblock::crtc_registers> r{};
  // Horizontal values go from pixels to character clocks here. The hardware counts some values
  // from an offset: the horizontal total is stored less 5, the vertical total less 2, and the
  // display ends less 1.
  const int ht = t.h_total / 8, hd = t.h_display / 8, hbe = t.h_blank_end / 8;
  const int hss = t.h_sync_start / 8, hse = t.h_sync_end / 8;
  const int vt = t.v_total - 2, vde = t.v_display - 1, vrs = t.v_sync_start, vbs = t.v_blank_start;
  // With all ten bits set, the split-screen line lies beyond the frame of the usual modes, so the
  // picture is not restarted part way down.
  const int line_compare = 0x3FF;
  // Takes bit n of a value and moves it to position `to`. The CRT controller keeps the high bits
  // of its 9- and 10-bit values scattered over shared registers.
  const auto bit = [](int value, int n, int to) { return ((value >> n) & 1) << to; };
  r[0x00] = uint8_t(ht - 5);
  r[0x01] = uint8_t(hd - 1);
  r[0x02] = uint8_t(hd);                   // horizontal blanking starts
  r[0x03] = uint8_t(0x80 | (hbe & 0x1F));  // bit 7: compatible read of 10h-11h
  r[0x04] = uint8_t(hss);                  // horizontal retrace starts
  // The end of horizontal blanking has six bits: the low five are in register 3 and the sixth is
  // here in bit 7. For 640 pixels hbe is 98, so register 3 gets 82h and this one 80h, as hse is 96
  // and its low five bits are zero.
  r[0x05] = uint8_t(bit(hbe, 5, 7) | (hse & 0x1F));
  r[0x06] = uint8_t(vt & 0xFF);
  // Overflow: bit 8 of vertical total, display end, retrace start, blanking start, line
  // compare; bit 9 of total, display end, retrace start.
  r[0x07] = uint8_t(bit(vt, 8, 0) | bit(vde, 8, 1) | bit(vrs, 8, 2) | bit(vbs, 8, 3) |
                    bit(line_compare, 8, 4) | bit(vt, 9, 5) | bit(vde, 9, 6) | bit(vrs, 9, 7));
  // Maximum scan line: bit 9 of line compare and of blanking start; one scan line a row.
  r[0x09] = uint8_t(bit(line_compare, 9, 6) | bit(vbs, 9, 5));
  r[0x10] = uint8_t(vrs & 0xFF);
  // Only the low four bits of the retrace end are stored, since the hardware compares just those
  // with its line counter. An end of 492 gives 8Ch. A loader has to clear bit 7 before it can
  // change registers 0-7 again.
  r[0x11] = uint8_t(0x80 | (t.v_sync_end & 0x0F));  // bit 7: registers 0-7 write-protected
  r[0x12] = uint8_t(vde & 0xFF);
  r[0x13] = offset;
  r[0x14] = underline;
  r[0x15] = uint8_t(vbs & 0xFF);
  r[0x16] = uint8_t(t.v_blank_end & 0xFF);
  r[0x17] = mode;
  r[0x18] = uint8_t(line_compare & 0xFF);
  return r;
}

}  // namespace

std::span<const ChipsetName> chipset_names() { return format::chipset_names; }

// Matches the key exactly, case included. The result points into the constant name table, so the
// caller doesn't own it; null means no such key.
const ChipsetName* find_chipset(std::string_view key) {
  for (const ChipsetName& c : format::chipset_names)
    if (c.key == key) return &c;
  return nullptr;
}

std::string chipset_name(uint8_t id) {
  for (const ChipsetName& c : format::chipset_names)
    if (c.id == id) return std::string(c.name);
  // Tested after the table, so a table entry with this id would win. Unlisted ids still get a
  // printable name, which lets messages be built for a header with an arbitrary id.
  if (id == format::chipset::video_seven_registers_only) return "Video Seven (registers only)";
  return "unknown";
}

// --- The line stream code --------------------------------------------------------------

std::vector<uint8_t> encode_line(std::span<const uint8_t> line) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < line.size()) {
    const uint8_t v = line[i];
    size_t run = 1;
    while (i + run < line.size() && run < line_item::longest_run && line[i + run] == v) ++run;
    // A single byte that would itself read as a run byte has to be written as a run of one.
    // Written bare, the decoder would take it for a count and swallow the next byte as its value.
    if (run >= 2 || line_item::is_run(v)) {
      out.push_back(line_item::run_byte(unsigned(run)));
      out.push_back(v);
    } else {
      out.push_back(v);
    }
    i += run;
  }
  return out;
}

// The size encode_line gives `count` equal bytes, worked out without coding them. Full runs take
// one item each. A remainder of one costs a single byte unless the value looks like a run byte;
// any longer remainder takes another run item.
size_t coded_run_bytes(size_t count, uint8_t value) {
  const size_t rest = count % line_item::longest_run;
  return line_item::max_item_bytes * (count / line_item::longest_run) +
         (rest == 0                                ? 0
          : rest == 1 && !line_item::is_run(value) ? 1
                                                   : line_item::max_item_bytes);
}

namespace {

// Decodes into `data` (height lines) when `keep`, else each line into one line buffer.
LinesDecode decode(std::span<const uint8_t> streams, size_t line_length, unsigned height,
                   bool keep) {
  LinesDecode d;
  std::vector<uint8_t> line_buffer;
  if (keep)
    d.data.assign(line_length * height, 0);
  else
    line_buffer.assign(line_length, 0);
  size_t in = 0;
  // Keeps the first fault only. If a run passes the line end and the stream later runs out, the
  // fault stays at the overlong run, while complete_lines and bytes_read still show where decoding
  // stopped.
  const auto fault = [&d](LineEnd end, unsigned line, uint64_t byte, size_t line_bytes) {
    if (d.end != LineEnd::complete) return;
    d.end = end, d.fault_line = line, d.fault_byte = byte, d.fault_line_bytes = line_bytes;
  };
  for (unsigned y = 0; y < height; ++y) {
    // When only scanning, each line overwrites the same buffer, so memory stays at one line
    // however tall the picture is, and `data` stays empty.
    uint8_t* out = keep ? d.data.data() + size_t(y) * line_length : line_buffer.data();
    size_t count = 0;
    do {
      // Remembers where the item starts, so that a run byte with its value missing is not counted
      // as read, and an overlong run is reported at its run byte.
      const size_t item = in;
      if (in >= streams.size()) {
        fault(LineEnd::stream_short, y, streams.size(), count);
        d.bytes_read = in;
        return d;
      }
      const uint8_t b = streams[in++];
      size_t n = 1;
      uint8_t v = b;
      if (line_item::is_run(b)) {
        if (in >= streams.size()) {
          fault(LineEnd::stream_short, y, streams.size(), count);
          d.bytes_read = item;
          return d;
        }
        n = line_item::run_count(b);
        v = streams[in++];
      }
      // A run may not carry over into the next line. The excess is dropped after noting the fault,
      // and the next line starts at the next item. Written as a subtraction, the test cannot
      // overflow, because count never exceeds line_length.
      if (n > line_length - count) {
        fault(LineEnd::run_past_end, y, item, count);
        n = line_length - count;
      }
      std::fill_n(out + count, n, v);
      count += n;
    } while (count < line_length);
    ++d.complete_lines;
  }
  d.bytes_read = in;
  return d;
}

}  // namespace

LinesDecode decode_lines(std::span<const uint8_t> streams, size_t line_length, unsigned height) {
  return decode(streams, line_length, height, true);
}

LinesDecode scan_lines(std::span<const uint8_t> streams, size_t line_length, unsigned height) {
  return decode(streams, line_length, height, false);
}

// --- Line layout -------------------------------------------------------------------------

size_t LineCodedMode::line_length() const {
  // A 16-colour line holds four plane rows of width / 8 bytes one after another, hence width / 2:
  // 640 pixels give 4 x 80 = 320 bytes.
  return colours_256() ? size_t(width) : size_t(width) >> 1;
}

// For 16 colours this is the length of one plane row, not of the whole stored line: 80 for a width
// of 640, where line_length gives 320.
uint16_t LineCodedMode::bytes_per_line() const {
  return uint16_t(colours_256() ? width : width / 8);
}

std::string LineCodedMode::text() const {
  return std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(colours);
}

// Accepts exactly three decimal fields joined by x or X, such as 640x480x16; signs, spaces and
// empty fields are refused. A size accepted here need not exist on a chipset: capture_mode_number
// decides that.
std::optional<LineCodedMode> parse_line_coded_mode(std::string_view text) {
  int fields[3] = {0, 0, 0};
  size_t f = 0, digits = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Five digits keep a field at 99999 or less, so the sum below cannot overflow. It can still
      // exceed 16 bits, so later code must check before narrowing.
      if (++digits > 5) return std::nullopt;
      fields[f] = fields[f] * 10 + (c - '0');
    } else if ((c == 'x' || c == 'X') && digits > 0 && f < 2) {
      ++f;
      digits = 0;
    } else {
      return std::nullopt;
    }
  }
  // Zero digits here means the text ended on a separator, as in "320x200x". A zero width or height
  // is refused too.
  if (f != 2 || digits == 0 || fields[0] == 0 || fields[1] == 0) return std::nullopt;
  if (fields[2] != 16 && fields[2] != 256) return std::nullopt;
  return LineCodedMode{fields[0], fields[1], fields[2]};
}

std::vector<std::vector<uint8_t>> lines_from_pixels(const LineCodedMode& mode,
                                                    const IndexedImage& image) {
  if (image.width != mode.width || image.height != mode.height ||
      image.pixels.size() != size_t(mode.width) * size_t(mode.height))
    throw std::invalid_argument(mode.text() + " needs " + std::to_string(mode.width) + "x" +
                                std::to_string(mode.height) + " pixels, not " +
                                std::to_string(image.width) + "x" + std::to_string(image.height));
  if (!mode.colours_256() && mode.width % 8 != 0)
    throw std::invalid_argument("a 16-colour line is whole bytes of eight pixels; " +
                                std::to_string(mode.width) + " is not a multiple of 8");
  std::vector<std::vector<uint8_t>> lines(size_t(mode.height));
  const size_t row = mode.bytes_per_line();
  for (int y = 0; y < mode.height; ++y) {
    const auto pixels =
        std::span(image.pixels).subspan(size_t(y) * size_t(mode.width), size_t(mode.width));
    std::vector<uint8_t>& line = lines[size_t(y)];
    if (mode.colours_256()) {
      line.assign(pixels.begin(), pixels.end());
      continue;
    }
    line.assign(mode.line_length(), 0);
    for (size_t x = 0; x < pixels.size(); ++x) {
      if (pixels[x] > 15)
        throw std::invalid_argument("colour number " + std::to_string(pixels[x]) + " at (" +
                                    std::to_string(x) + ", " + std::to_string(y) +
                                    ") is not one of 16 colours");
      // The leftmost pixel is the top bit of its byte, and bit k of the colour goes to plane row
      // k. In a 640-pixel line, colour 5 at x = 9 has mask 40h and sets it in byte 1 (plane 0) and
      // byte 161 (plane 2).
      const auto mask = uint8_t(0x80 >> (x % 8));
      for (size_t k = 0; k < 4; ++k)
        if (pixels[x] >> k & 1) line[k * row + x / 8] |= mask;
    }
  }
  return lines;
}

// --- Modes of the capturing chipset ----------------------------------------------------

std::optional<uint8_t> capture_mode_number(const LineCodedMode& mode, uint8_t chipset_id,
                                           std::string& why) {
  // Returns the mode number, or nothing with the reason in `why`; `why` is left untouched on
  // success. Both id checks come before the table lookup, so only ids the tables cover reach
  // find_mode.
  const std::string chipset = chipset_name(chipset_id);
  if (chipset_id == format::chipset::none) {
    if (is_vga_256(mode)) return format::video_mode::vga_320x200_256;
    why = "without a super-VGA chipset the only line-coded mode is " + vga_256.text() +
          " (mode 13h), not " + mode.text();
    return std::nullopt;
  }
  if (chipset_id > format::chipset::last) {
    why = "chipset id " + std::to_string(chipset_id) + " is not one the mode tables know";
    return std::nullopt;
  }
  const ModeTable& table = table_for(mode);
  // The row must exist before the casts to 16 bits, which makes them lossless.
  const uint8_t number = table_has_row(table, mode) ? find_mode(table, uint16_t(mode.width),
                                                                uint16_t(mode.height), chipset_id)
                                                    : no_mode;
  if (number == no_mode) {
    why = "the " + chipset + " has no " + mode.text() + " mode";
    if (is_vga_256(mode)) why += " (320x200x256 is the VGA's mode 13h: give --chipset none)";
    return std::nullopt;
  }
  return number;
}

// Lists the 256-colour modes first, then the 16-colour ones, each in table order. An id beyond the
// last chipset gives an empty list and must not get as far as indexing the rows' mode arrays.
std::vector<LineCodedMode> chipset_modes(uint8_t chipset_id) {
  if (chipset_id == format::chipset::none) return {vga_256};
  std::vector<LineCodedMode> modes;
  if (chipset_id > format::chipset::last) return modes;
  for (const ModeTable* t : {&table_256, &table_16})
    for (uint8_t i = 0; i < t->count; ++i)
      if (t->rows[i].mode[chipset_id] != no_mode)
        modes.push_back({t->rows[i].width, t->rows[i].height, t == &table_256 ? 256 : 16});
  return modes;
}

std::optional<std::string> own_chipset_refusal(const LineCodedMode& mode, uint8_t chipset_id,
                                               uint8_t number) {
  // Sizes are checked before narrowing, so an oversized mode cannot wrap to a small one that the
  // viewer accepts.
  if (chipset_id > format::chipset::last || mode.width < 0 || mode.width > 0xFFFF ||
      mode.height < 0 || mode.height > 0xFFFF)
    return "the mode tables know no such chipset or size";
  const uint16_t w = uint16_t(mode.width), h = uint16_t(mode.height);
  // An empty result means the viewer shows the picture. The same id is passed twice because the
  // picture is captured and viewed on one chipset here.
  if (svga_shown_mode(mode.colours_256(), w, h, chipset_id, chipset_id, number) != no_mode)
    return std::nullopt;
  const std::string chipset = chipset_name(chipset_id);
  const std::string refused =
      "the viewer on the " + chipset + " refuses it with \"" +
      std::string(unsupported_video_mode.text, unsupported_video_mode.length) + "\"";
  // The bank explanation is added only when banks are the cause: a 256-colour picture larger than
  // the chipset's bank routine reaches. At 1024x768 that is 786432 bytes, too many for a reach of
  // 512K.
  if (!mode.colours_256() || banks_reach(chipset_id, w, h)) return refused;
  return "the " + chipset + "'s bank routine reaches " +
         std::to_string(reachable_bytes(chipset_id) / 1024) + "K of screen memory (" +
         std::to_string(chipset_dispatch::reachable_banks(chipset_id)) +
         " banks of 64K), less than the picture's " + std::to_string(uint32_t(w) * h) +
         " bytes: " + refused;
}

// Modes the viewer refuses stay in the list with the refusal beside them, so a caller has to look
// at that field before offering a mode as usable.
std::vector<ChipsetMode> chipset_mode_numbers(uint8_t chipset_id) {
  std::vector<ChipsetMode> modes;
  for (const LineCodedMode& m : chipset_modes(chipset_id)) {
    std::string why;
    const auto number = capture_mode_number(m, chipset_id, why);
    if (!number) continue;
    modes.push_back({m, *number, own_chipset_refusal(m, chipset_id, *number)});
  }
  return modes;
}

// The VGA's own mode uses the planar mode table's registers; other modes are computed. In
// misc_output, bits 6 and 7 select negative horizontal and vertical sync: A3h (350 lines) sets
// only the vertical one, 63h (400) only the horizontal one, E3h both. Width is tested first, so
// modes wider than 640 get EFh whatever their height.
RegisterBlock line_coded_registers(const LineCodedMode& mode) {
  if (is_vga_256(mode))
    return mode_registers(*find_planar_mode(format::video_mode::vga_320x200_256));
  RegisterBlock r;
  const Timing t = timing_for(mode.width, mode.height);
  if (mode.colours_256()) {
    // Doubleword addressing: a pitch register of width / 8 holds `width` bytes a line.
    r.crtc = crtc_for(t, uint8_t(mode.width / 8), 0x40, 0xA3);
    r.attribute_mode = 0x41;  // graphics, 8-bit pixels
    r.graphics_mode = format::regblock::graphics_mode_256_colours;
    r.memory_mode = 0x0E;  // extended memory, odd/even off, chain 4
  } else {
    // Byte addressing: width / 8 bytes a plane row, the pitch counted in words.
    r.crtc = crtc_for(t, uint8_t(mode.width / 16), 0x00, 0xE3);
    r.attribute_mode = 0x01;
    r.graphics_mode = 0x00;
    r.memory_mode = 0x06;  // extended memory, odd/even off
  }
  // Sync polarities tell the monitor the line count; wider modes take a chipset clock.
  if (mode.width > 640)
    r.misc_output = 0xEF;
  else if (mode.height == 350)
    r.misc_output = 0xA3;
  else if (mode.height == 400)
    r.misc_output = 0x63;
  else
    r.misc_output = 0xE3;
  r.clocking_mode = 0x01;  // eight-dot characters
  return r;
}

// Maps a colour number to a DAC entry. With 256 colours it changes nothing; with 16 it is the
// usual EGA set, where colour 6 shows entry 20 (14h) and colour 8 entry 56 (38h).
// quantise_line_coded must place its colours by this same table.
std::array<uint8_t, 16> line_coded_attribute_palette(const LineCodedMode& mode) {
  if (mode.colours_256())
    return {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
            0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
  return {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
          0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
}

// Throws std::invalid_argument for a mode the chipset lacks, missing colour tables, registers of
// the wrong depth, or an image that doesn't fit the mode.
PayloadParts line_coded_payload(const LineCodedMode& mode, uint8_t chipset_id,
                                const IndexedImage& image, const PictureColours& colours) {
  std::string why;
  const auto number = capture_mode_number(mode, chipset_id, why);
  if (!number) throw std::invalid_argument(why);
  if (!colours.dac_table || !colours.registers)
    throw std::invalid_argument(
        "a line-coded picture carries a DAC table and a register block: give both");
  if (colours.registers->colours_256() != mode.colours_256())
    throw std::invalid_argument("the register block's 256-colour shift (byte 26, bit 6) must be " +
                                std::string(mode.colours_256() ? "set" : "clear") + " for " +
                                mode.text());

  PayloadParts parts;
  PictureHeader& h = parts.header;
  // From here the mode is known to be in the tables or to be the VGA's own, so the casts of width
  // and height to 16 bits lose nothing.
  h.mode_byte = *number;
  h.plane_byte_count = format::line_coded_mark;
  h.attribute_palette = colours.attribute_palette;
  h.overscan = colours.overscan;
  h.set_width(uint16_t(mode.width));
  h.set_height(uint16_t(mode.height));
  h.set_capture_chipset_id(chipset_id);
  h.register_setup = colours.register_setup;
  h.max_x = uint16_t(mode.width - 1);
  h.max_y = uint16_t(mode.height - 1);
  h.plane_count = mode.colours_256() ? 1 : 4;
  h.bytes_per_line = mode.bytes_per_line();
  parts.dac_table = colours.dac_table;
  parts.registers = colours.registers;
  for (const auto& line : lines_from_pixels(mode, image))
    parts.streams.push_back(encode_line(line));
  // Runs last, once the header, both tables and all the streams are in place.
  settle_layout_fields(parts);
  return parts;
}

QuantisedPicture quantise_line_coded(const LineCodedMode& mode, const RgbImage& screen,
                                     const QuantiseOptions& options) {
  // Modes 13h and 12h choose any 256 or 16 colours of the DAC: the same choice, at the
  // line-coded picture's size.
  PlanarMode like = *find_planar_mode(mode.colours_256() ? format::video_mode::vga_320x200_256
                                                         : format::video_mode::vga_640x480);
  // `like` is a copy, so changing its size leaves the shared mode table alone.
  like.width = mode.width;
  like.height = mode.height;
  QuantisedPicture q = quantise(like, screen, options);

  // The planar mode's palette, overscan and registers are replaced, as they belong to its own
  // size. The picture's colours from quantise are kept.
  PictureColours& c = q.colours;
  c.attribute_palette = line_coded_attribute_palette(mode);
  c.overscan = 0;
  c.registers = line_coded_registers(mode);
  c.register_setup = 1;
  if (!mode.colours_256()) {
    // Colour number n shows DAC entry attribute_palette[n]: move the chosen colours
    // there, over the 64 colours the BIOS loads.
    DacTable dac = ega_colours_dac_table();
    for (size_t n = 0; n < q.palette.size(); ++n)
      std::copy_n(c.dac_table->begin() + std::ptrdiff_t(3 * n), 3,
                  dac.begin() + std::ptrdiff_t(3 * c.attribute_palette[n]));
    c.dac_table = dac;
  }
  return q;
}

uint16_t work_buffer_paragraphs(uint16_t width) {
  // As the viewer computes it, in 16-bit arithmetic.
  return uint16_t((uint16_t(width + 800) >> 4) + 16);
}

uint64_t dos_memory_needed(uint64_t file_length, std::optional<uint16_t> line_coded_width) {
  constexpr uint64_t prefix_bytes = 256, arena_header_bytes = 16;
  // The page count's pages, then the run area where the stub's program runs.
  uint64_t bytes =
      prefix_bytes + (file_length / 512 + 1) * 512 + uint64_t(layout::run_paragraphs) * 16;
  if (line_coded_width)
    bytes += arena_header_bytes + uint64_t(work_buffer_paragraphs(*line_coded_width)) * 16;
  return bytes;
}

std::optional<std::string> memory_shortfall(uint64_t file_length,
                                            std::optional<uint16_t> line_coded_width,
                                            uint64_t limit) {
  const uint64_t need = dos_memory_needed(file_length, line_coded_width);
  // Needing exactly the limit still fits.
  if (need <= limit) return std::nullopt;
  return "needs " + std::to_string(need) +
         " bytes of conventional memory to run (DOS loads the whole file, with its program "
         "prefix" +
         (line_coded_width ? " and the viewer's work buffer" : "") + "), more than the limit of " +
         std::to_string(limit) + " bytes (" + std::to_string(limit / 1024) +
         "K) that build counts on DOS to leave free";
}

std::optional<uint64_t> longest_file_within(uint64_t limit,
                                            std::optional<uint16_t> line_coded_width) {
  // The count grows by a whole page for each 512 bytes of file.
  const uint64_t least = dos_memory_needed(0, line_coded_width);
  if (least > limit) return std::nullopt;
  // The least need already includes one page. With 1300 bytes to spare two more pages fit, so the
  // longest file is 2 x 512 + 511 = 1535 bytes; one byte more would start a third page.
  return (limit - least) / 512 * 512 + 511;
}

// --- Reading one back -------------------------------------------------------------------

std::string capture_description(const PictureHeader& header, bool colours_256) {
  static const char digits[] = "0123456789ABCDEF";
  const auto hex2 = [](unsigned v) {
    return std::string{digits[(v >> 4) & 15], digits[v & 15]} + "h";
  };
  // The depth comes from the caller, and it selects which mode table the number is looked up in.
  const LineCodedMode mode{header.width(), header.height(), colours_256 ? 256 : 16};
  const uint8_t id = header.capture_chipset_id();
  std::string s = "chipset " + std::to_string(id) + " (" + chipset_name(id) + "), mode " +
                  hex2(header.mode()) + ", " + std::to_string(mode.width) + "x" +
                  std::to_string(mode.height) + ", " + std::to_string(mode.colours) + " colours";
  std::string why;
  const auto number = capture_mode_number(mode, id, why);
  // The stored facts are still given when the chipset has no such mode; the reason follows them.
  if (!number) return s + "; " + why;
  if (*number == header.mode()) {
    s += ", the chipset's mode for this size";
    // A file from before build asked the viewer's rule, or from elsewhere: other
    // chipsets' viewers may still show it.
    if (const auto refusal = own_chipset_refusal(mode, id, *number)) s += "; " + *refusal;
    return s;
  }
  return s + "; the chipset's mode for this size is " + hex2(*number);
}

IndexedImage pixels_from_lines(const LineCodedMode& mode, uint16_t bytes_per_line,
                               std::span<const uint8_t> lines) {
  IndexedImage image;
  image.width = mode.width;
  image.height = mode.height;
  // Pixels start at colour 0, so places the decoded lines do not cover stay 0 instead of failing.
  image.pixels.assign(size_t(mode.width) * size_t(mode.height), 0);
  const size_t length = mode.line_length();
  if (mode.colours_256()) {
    std::copy_n(lines.begin(), std::min(lines.size(), image.pixels.size()), image.pixels.begin());
    return image;
  }
  // The viewer copies each plane row to one running position in all four planes; the
  // screen shows width / 8 bytes of each plane a scan line. Copies never take more than
  // the decoded line holds.
  const size_t pitch = (size_t(mode.width) + 7) / 8;
  const size_t plane_bytes = pitch * size_t(mode.height);
  std::vector<uint8_t> planes[4];
  for (auto& p : planes) p.assign(plane_bytes, 0);
  // Lines whose plane rows would pass the end of B000h are not placed.
  const size_t placed = lines_in_plane_window(plane_row_bytes(bytes_per_line, uint16_t(length)),
                                              uint16_t(mode.height));
  size_t position = 0;
  for (size_t y = 0; y < placed && position < plane_bytes; ++y) {
    for (size_t k = 0; k < 4; ++k) {
      // Plane rows are found by the header's bytes_per_line, not by the mode's width. Planes whose
      // row would start past the end of the line get nothing and stay zero.
      const size_t in_line = k * bytes_per_line;
      if (in_line >= length) break;
      const size_t n = std::min({size_t(bytes_per_line), length - in_line, plane_bytes - position});
      const size_t from = y * length + in_line;
      // A plane row that the supplied bytes do not fully cover is skipped whole, so a shortened
      // buffer is never read past its end.
      if (from + n <= lines.size())
        std::copy_n(lines.begin() + std::ptrdiff_t(from), n,
                    planes[k].begin() + std::ptrdiff_t(position));
    }
    position += bytes_per_line;
  }
  for (size_t y = 0; y < size_t(mode.height); ++y)
    for (size_t x = 0; x < size_t(mode.width); ++x) {
      // Reverses the packing in lines_from_pixels: the same mask, with plane k giving bit k of the
      // colour.
      const size_t at = y * pitch + x / 8;
      const auto mask = uint8_t(0x80 >> (x % 8));
      uint8_t colour = 0;
      for (size_t k = 0; k < 4; ++k)
        if (planes[k][at] & mask) colour = uint8_t(colour | 1u << k);
      image.pixels[y * size_t(mode.width) + x] = colour;
    }
  return image;
}

}  // namespace builder
