// Writes the files that let a desktop know picture executables: a shared-mime-info type,
// told from other DOS programs by the viewer's stub end marker in front of the payload,
// and a thumbnailer entry that runs picexe thumbnail for it. Run at build time; the
// marker is read from a file made with the viewer stub itself.
//
//   desktop_files OUTDIR   writes OUTDIR/picexe.xml and OUTDIR/picexe.thumbnailer
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "builder/picture_file.h"
#include "payload/layout.h"

namespace {

constexpr const char* mime_type = "application/x-dos-picture-executable";

// The bytes as a shared-mime-info string value: printable ASCII as it is (backslash
// doubled), the rest as \xHH.
std::string magic_string(const uint8_t* bytes, size_t count) {
  std::string s;
  for (size_t k = 0; k < count; ++k) {
    const uint8_t c = bytes[k];
    if (c == '\\') {
      s += "\\\\";
    } else if (c >= 0x20 && c < 0x7F && c != '<' && c != '>' && c != '&' && c != '"') {
      s += char(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      s += hex;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: desktop_files OUTDIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  // The viewer stub with an empty payload: its last bytes are the end marker.
  const std::vector<uint8_t> file = builder::wrap_payload({});
  const uint32_t marker_at = layout::payload_file_offset - layout::end_marker_bytes;
  const std::string marker = magic_string(&file[marker_at], layout::end_marker_bytes);
  // The marker is searched for from the start of the stub's code to well past this
  // stub's own end, so that the reference layout and other stubs that end with it
  // (a longer older build) are known too.
  const uint32_t code_offset = layout::exe_header_bytes + layout::code_image_offset;
  const uint32_t search_end = layout::payload_file_offset + 4096;
  // Some readers look at no more than the first 4096 bytes of a file, before the marker:
  // for them this viewer's own files are known by their banner up to the end of its
  // version tag, which no other DOS program carries there.
  const auto banner = builder::banner();
  const auto tag_end = std::search(banner.begin(), banner.end(), builder::version_tag.begin(),
                                   builder::version_tag.end()) +
                       std::ptrdiff_t(builder::version_tag.size());
  const std::string banner_text = magic_string(banner.data(), size_t(tag_end - banner.begin()));

  std::ofstream xml(dir + "/picexe.xml");
  xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!-- Made by desktop_files at build time. -->\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\""
      << mime_type
      << "\">\n"
         "    <comment>DOS picture executable</comment>\n"
         // The name every DOS program has: with two types for it, the content decides.
         "    <glob pattern=\"*.exe\"/>\n"
         "    <generic-icon name=\"image-x-generic\"/>\n"
         "    <magic priority=\"80\">\n"
         "      <match type=\"string\" offset=\"0\" value=\"MZ\">\n"
         "        <match type=\"string\" offset=\""
      << code_offset << ":" << search_end << "\" value=\"" << marker
      << "\"/>\n"
         "        <match type=\"string\" offset=\""
      << layout::exe_header_bytes << "\" value=\"" << banner_text
      << "\"/>\n"
         "      </match>\n"
         "    </magic>\n"
         "  </mime-type>\n"
         "</mime-info>\n";

  std::ofstream entry(dir + "/picexe.thumbnailer");
  entry << "[Thumbnailer Entry]\n"
           "TryExec=picexe\n"
           "Exec=picexe thumbnail --quiet --size %s %i %o\n"
           "MimeType="
        << mime_type << ";\n";
  xml.close();
  entry.close();
  if (!xml || !entry) {
    std::cerr << "desktop_files: cannot write into " << dir << "\n";
    return 1;
  }
  return 0;
}
