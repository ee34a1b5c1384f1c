// Damaged picture executables, one table for both targets: valid pictures made by the
// builder, then cut short, overwritten with runs of FFh, or given header and stub words
// that no builder writes. Each is run with "/T1" and must end through DOS with exit code
// 0 or 255 (and a message of the viewer's own), touching nothing outside the memory the
// viewer owns, after which DOS carries on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/payload_format.h"
#include "builder/line_coded.h"
#include "builder/mode_registers.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "payload/layout.h"
#include "payload/stub_check.h"
#include "testing/fixtures.h"
#include "tests/support/line_coded.h"

namespace damaged {

using Bytes = std::vector<uint8_t>;

// The valid pictures the cases start from.
enum class Picture {
  planar_12h,      // 640x480 in 16 colours, four plane streams, DAC table and registers
  line_coded_320,  // 320x200 in 256 colours without a chipset: mode 13h, line streams
  // 1024x768 in 16 colours captured without a chipset in mode 12h: plane rows of 128
  // bytes, each line's flat (a few stream bytes a line).
  line_coded_16_1024,
};

struct ValidPicture {
  builder::PayloadParts parts;
  Bytes file;
};

inline ValidPicture make_picture(Picture which) {
  ValidPicture v;
  if (which == Picture::planar_12h) {
    v.parts = fixture::shipped_style_parts(0x12, fixture::pattern_pixels(640, 480, 16, 21));
  } else if (which == Picture::line_coded_16_1024) {
    std::vector<line_test::Bytes> streams;
    for (unsigned y = 0; y < 768; ++y)
      streams.push_back(line_test::flat_plane_rows(uint8_t(y / 7), 128));
    v.parts = line_test::line_parts(0x12, 1024, 768, format::chipset::none, false, streams);
  } else {
    const builder::LineCodedMode mode{320, 200, 256};
    builder::PictureColours colours;
    colours.attribute_palette = builder::line_coded_attribute_palette(mode);
    colours.dac_table = builder::ega_colours_dac_table();
    colours.registers = builder::line_coded_registers(mode);
    v.parts = builder::line_coded_payload(mode, format::chipset::none,
                                          fixture::pattern_pixels(320, 200, 256, 22), colours);
  }
  v.file = builder::wrap_payload(builder::assemble_payload(v.parts));
  return v;
}

inline const ValidPicture& valid_picture(Picture which) {
  static const ValidPicture planar = make_picture(Picture::planar_12h);
  static const ValidPicture line = make_picture(Picture::line_coded_320);
  static const ValidPicture line_16 = make_picture(Picture::line_coded_16_1024);
  return which == Picture::planar_12h ? planar : which == Picture::line_coded_320 ? line : line_16;
}

// --- Damage, on the file's bytes ---------------------------------------------------

// File offset of a payload position (0 = the picture header's first byte).
inline size_t at_payload(uint64_t position) {
  return size_t(layout::payload_file_offset + position);
}
inline size_t dac_table_offset() { return at_payload(format::header_bytes); }
inline size_t register_block_offset() {
  return at_payload(format::header_bytes + format::dac_table_bytes);
}
inline size_t stream_offset(const builder::PayloadParts& parts, size_t k) {
  return at_payload(fixture::stream_position(parts, k));
}

// File offset of a byte of the stub's code segment.
inline size_t at_stub(size_t code_offset) {
  return size_t(layout::exe_header_bytes + layout::code_image_offset + code_offset);
}

// Exchanges the first two different bytes 16 apart from `from` on: a change that leaves
// a word rotated by one bit per byte as it was.
inline void exchange_16_apart(Bytes& file, size_t from) {
  for (size_t k = from; k + 16 < file.size(); ++k)
    if (file[k] != file[k + 16]) {
      std::swap(file[k], file[k + 16]);
      return;
    }
}

// The file ends at `length`: a download cut short. The headers keep what they said.
inline void cut(Bytes& file, size_t length) { file.resize(std::min(file.size(), length)); }

inline void fill_ff(Bytes& file, size_t from, size_t count) {
  std::fill_n(file.begin() + std::ptrdiff_t(from), std::min(count, file.size() - from), 0xFF);
}

inline void put_word(Bytes& file, size_t at, uint16_t value) {
  file[at] = uint8_t(value);
  file[at + 1] = uint8_t(value >> 8);
}

inline void put_header_word(Bytes& file, size_t header_byte, uint16_t value) {
  put_word(file, at_payload(header_byte), value);
}

// The picture `height` lines tall: the header says so, the lines it lacks follow its
// last one (each the stream `line`), and both page counts cover the longer file.
inline void make_taller(Bytes& file, uint16_t height, uint16_t old_height, const Bytes& line) {
  put_header_word(file, format::header::height, height);
  for (unsigned y = old_height; y < height; ++y) file.insert(file.end(), line.begin(), line.end());
  const uint16_t pages = builder::page_count_for(file.size());
  put_word(file, 4, pages);
  put_word(file, builder::image_pages_file_offset, pages);
}

// --- The cases -------------------------------------------------------------------------

enum class Ending {
  shown,    // the picture's mode is set and the time limit ends the run: exit code 0
  refused,  // exit code 255 with `message`, before the screen changes
  // The viewer works on bytes that DOS did not load (memory past a file cut inside its
  // header or register block): it may show them or refuse them, with 0 or 255.
  either,
};

struct Case {
  const char* name;      // the test's name
  const char* dos_name;  // the DOS base name under DOSBox, at most 8 characters
  Picture picture;
  std::function<void(Bytes& file, const builder::PayloadParts& parts)> damage;
  Ending ending;
  const char* message = "";  // for `refused`: the message on handle 2
};

inline Bytes damaged_file(const Case& c) {
  const ValidPicture& v = valid_picture(c.picture);
  Bytes file = v.file;
  c.damage(file, v.parts);
  return file;
}

// The refusals that a picture's own bytes bring about on a VGA.
constexpr const char* unsupported_video_mode = "Unsupported video mode.";
constexpr const char* insufficient_memory = "Insufficient memory.";
constexpr const char* program_file_damaged = "Program file damaged.";

using Parts = builder::PayloadParts;
using P = Picture;

inline const std::vector<Case>& cases() {
  namespace h = format::header;
  static const std::vector<Case> table = {
      // Cut inside the stub: the start-up code must not run half a program. First in the
      // table, so that under DOS no earlier run has left a whole stub where the cut one
      // loads (memory that completes the file is what the check cannot see). The first
      // cut that the check can see is right behind its own code and the refusal.
      {"StubCutBehindItsCheck", "SCUTCHK", P::planar_12h,
       [](Bytes& f, const Parts&) { cut(f, at_stub(layout::stub_check_end)); }, Ending::refused,
       program_file_damaged},
      {"StubCutInItsHead", "SCUTHEAD", P::line_coded_320,
       [](Bytes& f, const Parts&) { cut(f, at_stub(layout::stub_check_end + 60)); },
       Ending::refused, program_file_damaged},
      {"StubCutInItsCode", "SCUTCODE", P::planar_12h,
       [](Bytes& f, const Parts&) { cut(f, layout::payload_file_offset / 2); }, Ending::refused,
       program_file_damaged},
      {"StubCutInItsEndMarker", "SCUTMARK", P::line_coded_320,
       [](Bytes& f, const Parts&) { cut(f, layout::payload_file_offset - 6); }, Ending::refused,
       program_file_damaged},
      // The stub damaged: every byte of it but the page count is the same in every file,
      // and the start-up check sees the change before any code behind it runs. Bytes 24
      // to 83 of the head hold the processor check and a message; a word of zeros there;
      // a byte of the packed program; two of its bytes exchanged 16 apart; the end marker.
      {"StubFFInItsHead", "SFFHEAD", P::planar_12h,
       [](Bytes& f, const Parts&) { fill_ff(f, at_stub(24), 60); }, Ending::refused,
       program_file_damaged},
      {"StubWordZeroedInItsHead", "SZEROHD", P::line_coded_320,
       [](Bytes& f, const Parts&) { put_word(f, at_stub(50), 0); }, Ending::refused,
       program_file_damaged},
      {"StubPackedByteChanged", "SPACKED", P::planar_12h,
       [](Bytes& f, const Parts&) { f[at_stub(624)] ^= 0x20; }, Ending::refused,
       program_file_damaged},
      {"StubPackedBytesExchanged16Apart", "SSWAP16", P::planar_12h,
       [](Bytes& f, const Parts&) { exchange_16_apart(f, at_stub(624)); }, Ending::refused,
       program_file_damaged},
      {"StubEndMarkerChanged", "SMARKER", P::line_coded_320,
       [](Bytes& f, const Parts&) { f[layout::payload_file_offset - 3] ^= 0x01; }, Ending::refused,
       program_file_damaged},
      // The check is made on the file's own stub: a change with the check word made anew
      // passes it, and the end marker is not read by anything else.
      {"StubEndMarkerChangedWithItsCheckWord", "SMARKCHK", P::planar_12h,
       [](Bytes& f, const Parts&) {
         f[layout::payload_file_offset - 1] ^= 0x01;
         const std::span<const uint8_t> stub(&f[at_stub(0)], layout::stub_code_bytes);
         put_word(f, at_stub(layout::check_word_offset), stub_check::check_word(stub));
       },
       Ending::shown},
      // Cut short.
      {"PlanarCutInTheHeader", "PCUTHEAD", P::planar_12h,
       [](Bytes& f, const Parts&) { cut(f, at_payload(20)); }, Ending::either},
      {"PlanarCutInTheDacTable", "PCUTDAC", P::planar_12h,
       [](Bytes& f, const Parts&) { cut(f, dac_table_offset() + 400); }, Ending::shown},
      {"PlanarCutInTheRegisterBlock", "PCUTREG", P::planar_12h,
       [](Bytes& f, const Parts&) { cut(f, register_block_offset() + 20); }, Ending::shown},
      {"PlanarCutInTheFirstStream", "PCUTS0", P::planar_12h,
       [](Bytes& f, const Parts& p) { cut(f, stream_offset(p, 0) + p.streams[0].size() / 2); },
       Ending::shown},
      {"PlanarCutInTheLastStream", "PCUTS3", P::planar_12h,
       [](Bytes& f, const Parts& p) { cut(f, stream_offset(p, 3) + 5); }, Ending::shown},
      // Runs of FFh. A header of FFh reads as a line-coded picture 65535 pixels wide.
      {"PlanarFFOverTheHeader", "PFFHEAD", P::planar_12h,
       [](Bytes& f, const Parts&) { fill_ff(f, at_payload(0), format::header_bytes); },
       Ending::refused, unsupported_video_mode},
      {"PlanarFFOverTheRegisterBlock", "PFFREG", P::planar_12h,
       [](Bytes& f, const Parts&) {
         fill_ff(f, register_block_offset(), format::register_block_bytes);
       },
       Ending::shown},
      {"PlanarFFInAStream", "PFFS1", P::planar_12h,
       [](Bytes& f, const Parts& p) { fill_ff(f, stream_offset(p, 1) + 3, 600); }, Ending::shown},
      {"PlanarFFFromTheStreamsToTheEnd", "PFFEND", P::planar_12h,
       [](Bytes& f, const Parts& p) { fill_ff(f, stream_offset(p, 0), f.size()); }, Ending::shown},
      // Size slots whose streams begin past the end of the file.
      {"PlanarSlotsOfFFFFh", "PSLOTS", P::planar_12h,
       [](Bytes& f, const Parts&) {
         for (size_t k = 0; k < 4; ++k)
           put_header_word(f, h::stream_size_slot(unsigned(k)), 0xFFFF);
       },
       Ending::shown},
      {"PlanarLastStreamBeginsAtTheFileEnd", "PSLOTEND", P::planar_12h,
       [](Bytes& f, const Parts& p) {
         put_header_word(f, h::stream_size_slot(2),
                         uint16_t(p.header.stream_sizes[2] + p.streams[3].size()));
       },
       Ending::shown},
      // The stub's page count, which bounds every read of the image.
      {"PlanarImagePages1", "PPAGES1", P::planar_12h,
       [](Bytes& f, const Parts&) { put_word(f, builder::image_pages_file_offset, 1); },
       Ending::refused, program_file_damaged},
      {"PlanarImagePagesFFFFh", "PPAGESFF", P::planar_12h,
       [](Bytes& f, const Parts&) { put_word(f, builder::image_pages_file_offset, 0xFFFF); },
       Ending::refused, insufficient_memory},
      // Plane byte counts that no mode has.
      {"PlanarPlaneBytes0", "PBYTES0", P::planar_12h,
       [](Bytes& f, const Parts&) { put_header_word(f, h::plane_byte_count, 0); }, Ending::shown},
      {"PlanarPlaneBytes1", "PBYTES1", P::planar_12h,
       [](Bytes& f, const Parts&) { put_header_word(f, h::plane_byte_count, 1); }, Ending::shown},
      {"PlanarPlaneBytesOdd", "PBYTESOD", P::planar_12h,
       [](Bytes& f, const Parts&) { put_header_word(f, h::plane_byte_count, 38401); },
       Ending::shown},
      {"PlanarPlaneBytesFFFEh", "PBYTESFE", P::planar_12h,
       [](Bytes& f, const Parts&) { put_header_word(f, h::plane_byte_count, 0xFFFE); },
       Ending::shown},
      // Line-coded pictures cut short or overwritten.
      {"LineCodedCutInTheHeader", "LCUTHEAD", P::line_coded_320,
       [](Bytes& f, const Parts&) { cut(f, at_payload(22)); }, Ending::either},
      {"LineCodedCutInTheRegisterBlock", "LCUTREG", P::line_coded_320,
       [](Bytes& f, const Parts&) { cut(f, register_block_offset() + 27); }, Ending::either},
      {"LineCodedCutInTheLines", "LCUTLINE", P::line_coded_320,
       [](Bytes& f, const Parts& p) { cut(f, stream_offset(p, 0) + p.streams[0].size() / 2); },
       Ending::shown},
      {"LineCodedFFOverTheHeader", "LFFHEAD", P::line_coded_320,
       [](Bytes& f, const Parts&) { fill_ff(f, at_payload(0), format::header_bytes); },
       Ending::refused, unsupported_video_mode},
      {"LineCodedFFInTheLines", "LFFLINE", P::line_coded_320,
       [](Bytes& f, const Parts& p) { fill_ff(f, stream_offset(p, 0) + 1000, 3000); },
       Ending::shown},
      // Taller than the memory they are drawn into: 256-colour pixels through the BIOS,
      // whose offsets in mode 13h wrap within the 64K at A000h, and 16-colour plane rows,
      // of which the viewer places those that end by B000:FFFF (1024 of 3300 lines).
      {"LineCoded320Is3300LinesTall", "L320TALL", P::line_coded_320,
       [](Bytes& f, const Parts&) { make_taller(f, 3300, 200, line_test::flat_runs(0x2A, 320)); },
       Ending::shown},
      {"LineCoded16ColoursIs3300LinesTall", "L16TALL", P::line_coded_16_1024,
       [](Bytes& f, const Parts&) {
         make_taller(f, 3300, 768, line_test::flat_plane_rows(0x55, 128));
       },
       Ending::shown},
      // The page count sizes the program's block before the work buffer is allocated.
      {"LineCodedImagePages1", "LPAGES1", P::line_coded_320,
       [](Bytes& f, const Parts&) { put_word(f, builder::image_pages_file_offset, 1); },
       Ending::refused, program_file_damaged},
      // Pages that end inside the DAC table: the register block lies past the image and
      // reads as zeros, and the run area of the stub lies over the lines.
      {"LineCodedImagePagesEndInTheDacTable", "LPAGESDT", P::line_coded_320,
       [](Bytes& f, const Parts&) {
         put_word(f, builder::image_pages_file_offset, builder::page_count_for(dac_table_offset()));
       },
       Ending::shown},
      {"LineCodedImagePages800h", "LPAGES08", P::line_coded_320,
       [](Bytes& f, const Parts&) { put_word(f, builder::image_pages_file_offset, 0x0800); },
       Ending::refused, insufficient_memory},
      {"LineCodedImagePagesFFFFh", "LPAGESFF", P::line_coded_320,
       [](Bytes& f, const Parts&) { put_word(f, builder::image_pages_file_offset, 0xFFFF); },
       Ending::refused, insufficient_memory},
  };
  return table;
}

// Handle 2 after a refusal: an empty line, then the message and a line end.
inline std::string refusal_text(const std::string& message) { return "\r\n" + message + "\r\n"; }

// Every message a refusal may carry (the command line's cannot come with "/T1").
inline const std::vector<std::string>& viewer_messages() {
  static const std::vector<std::string> all = {
      "EGA required.", "Monochrome mode required.", "Color mode required.",
      "VGA required.", unsupported_video_mode,      insufficient_memory,
  };
  return all;
}

// What is wrong with an ending, or nothing when it is one the case allows.
inline std::optional<std::string> wrong_ending(const Case& c, int exit_code,
                                               const std::string& handle2) {
  const std::string got =
      "exit code " + std::to_string(exit_code) + ", handle 2 \"" + handle2 + "\"";
  const bool shown = exit_code == 0 && handle2.empty();
  bool refused = false;
  for (const std::string& m : viewer_messages())
    refused = refused || (exit_code == 255 && handle2 == refusal_text(m));
  switch (c.ending) {
    case Ending::shown:
      if (!shown) return "expected exit code 0 and nothing on handle 2, got " + got;
      break;
    case Ending::refused:
      if (exit_code != 255 || handle2 != refusal_text(c.message))
        return std::string("expected exit code 255 with \"") + c.message + "\", got " + got;
      break;
    case Ending::either:
      if (!shown && !refused)
        return "expected exit code 0, or 255 with one of the viewer's messages, got " + got;
      break;
  }
  return std::nullopt;
}

}  // namespace damaged
