// Line-coded pictures: super-VGA and 256-colour screens stored as one line stream per
// scan line.
//
// A line stream is a count-byte run-length code: a byte of 00h-C0h stands for itself, a
// byte of C1h-FFh is a run of (byte AND 3Fh) copies, 1 to 63, of the byte behind it. A
// pixel value of C1h or more can only be written as a run. Each stream ends with the item
// that completes its line, and the next line's stream begins behind it.
//
// A decoded 256-colour line is one byte per pixel (its DAC colour). A decoded 16-colour
// line is the line's four plane rows one after another, plane 0 first, each
// bytes_per_line = width / 8 bytes, bit 7 of a byte the leftmost of its eight pixels and
// plane k bit k of the colour number.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/chipset_names.h"
#include "builder/image.h"
#include "builder/payload.h"
#include "builder/planar.h"
#include "builder/quantise.h"

namespace builder {

// --- Chipsets ------------------------------------------------------------------------

using format::ChipsetName;

// The chipsets a capture can be made on, "none" (a plain VGA) first.
std::span<const ChipsetName> chipset_names();
const ChipsetName* find_chipset(std::string_view key);
// "Tseng Labs ET4000", "no super-VGA chipset", "unknown" for ids the format does not name.
std::string chipset_name(uint8_t id);

// --- The line stream code --------------------------------------------------------------

// Codes one decoded line: a run for every two or more equal bytes and for every byte of
// C1h or more, runs of at most 63, literals for single bytes up to C0h. No run reaches
// past the line's end.
std::vector<uint8_t> encode_line(std::span<const uint8_t> line);

// Bytes encode_line gives `count` equal bytes of value `value` between other values:
// two a run of up to 63, one for a lone byte up to C0h.
size_t coded_run_bytes(size_t count, uint8_t value);

enum class LineEnd {
  complete,      // every line reached its length exactly
  run_past_end,  // a run carried a line past its length; the excess was dropped
  stream_short,  // the bytes ran out before the last line was complete
};

// Decoding all lines of a picture as the viewer does: each line from the byte behind the
// previous one, items until the line holds `line_length` bytes or more (at least one
// item per line), a run's excess dropped. Never reads outside `streams`.
struct LinesDecode {
  LineEnd end = LineEnd::complete;  // the first fault met, or complete
  unsigned complete_lines = 0;      // lines decoded to their end
  // For a fault: the line it is in, the stream byte (counted from the first line's
  // first byte) of the item that faulted, or, for stream_short, the number of bytes
  // there were, and how many bytes of the line were decoded before it.
  unsigned fault_line = 0;
  uint64_t fault_byte = 0;
  size_t fault_line_bytes = 0;
  uint64_t bytes_read = 0;    // stream bytes consumed by all items decoded
  std::vector<uint8_t> data;  // height lines of line_length bytes, zero where not reached
};

LinesDecode decode_lines(std::span<const uint8_t> streams, size_t line_length, unsigned height);
// The same without keeping the lines (`data` stays empty): one line of memory, whatever
// size a header claims.
LinesDecode scan_lines(std::span<const uint8_t> streams, size_t line_length, unsigned height);

// --- Line layout -------------------------------------------------------------------------

// What a line-coded picture's mode holds: its size and 16 or 256 colours.
struct LineCodedMode {
  int width = 0;
  int height = 0;
  int colours = 256;

  bool colours_256() const { return colours == 256; }
  // Bytes of one decoded line: width, or width / 2 for the four plane rows.
  size_t line_length() const;
  // Header bytes 34-35: a 256-colour line's width, a plane row's width / 8.
  uint16_t bytes_per_line() const;
  std::string text() const;  // "640x480x256"
};

// Parses "WxHxC" (x or X); C is 16 or 256. None for anything else.
std::optional<LineCodedMode> parse_line_coded_mode(std::string_view text);

// The decoded lines of an image of the mode's size, top line first.
std::vector<std::vector<uint8_t>> lines_from_pixels(const LineCodedMode& mode,
                                                    const IndexedImage& image);

// --- Modes of the capturing chipset ----------------------------------------------------

// The mode number a capture on the chipset stores for the size: the table row of exactly
// that width and height (for no chipset only 320x200x256, mode 13h). None, with the
// reason in `why`, when the chipset has no such mode.
std::optional<uint8_t> capture_mode_number(const LineCodedMode& mode, uint8_t chipset_id,
                                           std::string& why);

// The sizes the chipset has modes of, as the tables list them (256 colours first); for no
// chipset 320x200x256 alone.
std::vector<LineCodedMode> chipset_modes(uint8_t chipset_id);

// Why the viewer on the capturing chipset itself refuses a capture in its mode `number`
// of the size (with "Unsupported video mode."), by the viewer's own mode selection: a
// 256-colour picture larger than the screen memory the chipset's bank routine reaches.
// None when that viewer shows it. build writes only captures that pass.
std::optional<std::string> own_chipset_refusal(const LineCodedMode& mode, uint8_t chipset_id,
                                               uint8_t number);

// One size of chipset_modes, with the mode number a capture stores and, when the viewer
// on the chipset refuses it, why.
struct ChipsetMode {
  LineCodedMode mode;
  uint8_t number = 0;
  std::optional<std::string> refusal;
};
std::vector<ChipsetMode> chipset_mode_numbers(uint8_t chipset_id);

// The VGA registers of a super-VGA mode of that size as a capture stores them: CRT
// controller timings of the size, byte-addressed 16-colour or doubleword-addressed
// 256-colour memory, the 256-colour shift set exactly for 256 colours. 320x200x256 has
// the VGA BIOS's mode 13h values.
RegisterBlock line_coded_registers(const LineCodedMode& mode);

// The attribute palette a capture in the mode holds: for 16 colours the palette
// registers as a VGA BIOS loads them (00h-05h, 14h, 07h, 38h-3Fh), for 256 colours
// 00h-0Fh.
std::array<uint8_t, 16> line_coded_attribute_palette(const LineCodedMode& mode);

// A whole line-coded payload: mode byte (the chipset's number with bit 7), plane byte
// count FFFFh, the attribute palette, overscan, width, height and chipset id, max_x,
// max_y, plane count (4 for 16 colours, 1 for 256), bytes per line, the DAC table and
// register block of `colours`, and one line stream per line. Throws std::invalid_argument
// when the chipset has no mode of the size, the image is not the mode's size, or a
// 16-colour image holds a colour number above 15.
PayloadParts line_coded_payload(const LineCodedMode& mode, uint8_t chipset_id,
                                const IndexedImage& image, const PictureColours& colours);

// Reduces an image of the mode's size to any 256 (or 16) of the DAC's 262144 colours, as
// for mode 13h (or 12h), and gives it the colour tables a capture in the mode holds: the
// attribute palette of line_coded_attribute_palette, the DAC table with the chosen colours
// where that palette points (for 16 colours over the 64 colours a VGA BIOS loads into the
// first DAC entries, for 256 in entries 0 up), the mode's register block, and
// register_setup 1 (the block is not programmed; the viewer never programs the block of a
// line-coded picture anyway). Throws std::invalid_argument for an image of another size.
QuantisedPicture quantise_line_coded(const LineCodedMode& mode, const RgbImage& screen,
                                     const QuantiseOptions& options);

// --- Conventional memory ------------------------------------------------------------------

// DOS loads the whole picture executable into conventional memory, behind a 256-byte
// program segment prefix; the viewer keeps its load image (whole 512-byte pages, as the
// page count says) and then allocates a work buffer of ((width + 800) >> 4) + 16
// paragraphs for a line-coded picture, behind one more 16-byte arena header. All of that
// must fit in the memory DOS leaves free below 640K.
//
// The limit is 600K (614400 bytes). Of the 640K, DOS 5 or later loaded high with the
// usual drivers keeps some 20K to 40K (its low-memory part, buffers, files and the
// command interpreter's resident part), which leaves 600K to 620K free; DOSBox leaves
// about 630K. A picture within 600K thus runs on a machine set up for large programs
// and under DOSBox; DOS without upper memory leaves less (around 560K to 580K), and
// pictures near the limit need such a machine to load DOS high.
constexpr uint64_t conventional_memory_limit = 600 * 1024;

uint16_t work_buffer_paragraphs(uint16_t width);
// Bytes of conventional memory a run of the file takes: prefix, load image pages and the
// stub's run area, plus, for a line-coded picture of that width, the work buffer and its
// arena header.
uint64_t dos_memory_needed(uint64_t file_length, std::optional<uint16_t> line_coded_width);
// The one rule by which build, wrap, restub, info and check judge whether DOS can run a
// file: what a run needs against the limit. None when it fits; otherwise, in words,
// "needs N bytes of conventional memory to run (...), more than the limit ...". Build
// may be given a limit of its own.
std::optional<std::string> memory_shortfall(uint64_t file_length,
                                            std::optional<uint16_t> line_coded_width,
                                            uint64_t limit = conventional_memory_limit);
// The longest file whose run needs no more than `limit` bytes, by the count above; none
// when even an empty one does not fit.
std::optional<uint64_t> longest_file_within(uint64_t limit,
                                            std::optional<uint16_t> line_coded_width);

// --- Reading one back -------------------------------------------------------------------

// The capture a line-coded header records, in words: "chipset 9 (Tseng Labs ET4000), mode
// 2Eh, 640x480, 256 colours", then whether that is the chipset's mode for the size in
// the tables.
std::string capture_description(const PictureHeader& header, bool colours_256);

// The colour numbers that the decoded lines put on the screen: a 256-colour line as it
// is, a 16-colour line's plane rows of `bytes_per_line` bytes written one behind the
// other into plane memory, which the screen shows width / 8 bytes a line (as the viewer
// places them). Bytes that the lines do not reach read as zero.
IndexedImage pixels_from_lines(const LineCodedMode& mode, uint16_t bytes_per_line,
                               std::span<const uint8_t> lines);

}  // namespace builder
