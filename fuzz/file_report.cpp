// The file report: what `picexe info` and `picexe check` run on a file, on files made
// from the input. The report promises never to read outside the bytes it is given.
//
// Input: a form byte, then
//   0  a payload, wrapped behind the builder's stub;
//   1  a payload, in a file of the reference layout;
//   2  a page count word (the executable header's and image_pages), a cut word (bytes
//      taken off the end), then a payload wrapped behind the stub;
//   3  a whole file as it is.
#include "builder/file_report.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "builder/line_coded.h"
#include "builder/picture_file.h"
#include "fuzz/finding.h"
#include "fuzz/input.h"
#include "testing/fixtures.h"
#include "tools/picexe/picture_input.h"

namespace {

constexpr uint32_t mz_page_count = 4;

fuzz::Bytes file_from(fuzz::InputReader& in) {
  switch (in.byte() % 4) {
    case 0:
      return builder::wrap_payload(in.rest());
    case 1:
      return fixture::reference_layout_file(in.rest());
    case 2: {
      const uint16_t pages = in.word();
      const uint16_t cut = in.word();
      fuzz::Bytes file = builder::wrap_payload(in.rest());
      for (uint32_t at : {mz_page_count, builder::image_pages_file_offset}) {
        file[at] = uint8_t(pages);
        file[at + 1] = uint8_t(pages >> 8);
      }
      file.resize(file.size() - std::min<size_t>(cut, file.size()));
      return file;
    }
    default:
      return {in.rest().begin(), in.rest().end()};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader in({data, size});
  fuzz::Bytes file;
  try {
    file = file_from(in);
  } catch (const std::length_error&) {
    return -1;
  }
  // As `info` and `check` read a file that they have read whole: into a buffer of its
  // exact size, so that the sanitizer sees a read past its end.
  const std::unique_ptr<uint8_t[]> exact(new uint8_t[file.size()]);
  std::copy(file.begin(), file.end(), exact.get());
  const builder::Report r = builder::inspect({exact.get(), file.size()});
  const std::string text = builder::format_report(r);
  // What check says in its line.
  std::string line;
  if (const auto why = picexe::not_a_picture(r))
    line = *why;
  else if (!r.well_formed())
    line = picexe::damage(r);
  else if (!r.picture)
    fuzz::finding("a well-formed file without a picture, which check describes");
  else if (r.picture->header.line_coded() && r.picture->registers)
    line = builder::capture_description(r.picture->header, r.picture->registers->colours_256());
  return 0;
}
