// Making a 256-colour line-coded picture fit a number of stream bytes.
//
// In a line stream a lone pixel takes one byte (two above C0h) and a run of up to 63
// equal pixels two, so a picture too long for DOS's memory becomes shorter where
// neighbouring pixels take one colour. Which ones do is chosen with the viewing model's
// error (builder/viewing_model.h): on each line, the merges of neighbouring runs that
// the blurred error grows least for per byte saved, all lines at one exchange rate of
// error for bytes, searched for until the streams fit.
#pragma once

#include <cstdint>
#include <optional>

#include "builder/image.h"
#include "builder/line_coded.h"
#include "builder/payload.h"
#include "builder/quantise.h"
#include "builder/screen_view.h"

namespace builder {

// The colours of a 256-colour picture's numbers, as its DAC table shows them.
ShownColours line_coded_colours(const QuantisedPicture& q);

// The stream bytes of a 256-colour picture's lines, as encode_line codes them.
uint64_t line_stream_bytes(const IndexedImage& pixels);

// Numbers the colours of a 256-colour picture so that those which most often stand
// alone get numbers up to C0h, which a lone pixel codes in one byte; colour 0 (the
// border's) keeps its number. Pixels, DAC table and palette are renumbered alike: the
// picture shown stays the same.
void number_colours_for_lines(QuantisedPicture& q);

// Recodes the 256-colour picture q, reduced from `screen` (an image of its size), so
// that its line streams take at most `budget` bytes: renumbered as above and, where that
// is not enough, with runs made where the viewing model sees them least. Returns the
// stream bytes reached; none, with q left as it was, when even one colour a line would
// not fit. The result does not depend on the number of threads.
std::optional<uint64_t> fit_line_streams(const RgbImage& screen, QuantisedPicture& q,
                                         uint64_t budget);

// A 256-colour line-coded picture executable fitted to `limit` bytes of conventional
// memory, as dos_memory_needed counts them.
struct FittedFile {
  PayloadParts parts;
  std::vector<uint8_t> file;
};

// The picture executable of q (line_coded_payload, wrapped) with its streams fitted so
// that a run of it needs at most `limit` bytes; q becomes the picture fitted. None, q
// left as it was, when no coding of its lines gets it there.
std::optional<FittedFile> fit_line_coded_file(const LineCodedMode& mode, uint8_t chipset_id,
                                              const RgbImage& screen, QuantisedPicture& q,
                                              uint64_t limit);

}  // namespace builder
