/*
 * Turns a builder::Report into JSON values, field by field. report_json builds the outer object
 * and calls exe_header_json, picture_json and conditions_json for the nested ones, with small
 * helpers that turn enums and optionals into strings and nulls. The report is only read, and no
 * state is kept between calls. A missing top-level value appears as null, while some keys of a
 * picture are left out altogether, so a script has to allow for both.
 */
#include "report_json.h"

#include <cctype>

#include "builder/line_coded.h"

namespace picexe {

namespace {

using nlohmann::json;

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF, which a signed char from 0x80 up would give.
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

template <class T>
json optional_value(const std::optional<T>& v) {
  // An empty optional becomes null while one holding 0 stays 0, so the two remain distinct. Both
  // arms are spelled as json to give the conditional one type.
  return v ? json(*v) : json(nullptr);
}

const char* stream_end_name(builder::StreamEnd e) {
  switch (e) {
    case builder::StreamEnd::exact:
      return "exact";
    case builder::StreamEnd::run_past_end:
      return "run past end";
    case builder::StreamEnd::stream_short:
      return "stream short";
  }
  // Reached only by a value that is none of the enumerators above. The switch has no default, so a
  // compiler can warn when a new enumerator lacks its name.
  return "?";
}

const char* line_end_name(builder::LineEnd e) {
  switch (e) {
    case builder::LineEnd::complete:
      return "complete";
    case builder::LineEnd::run_past_end:
      return "run past end";
    case builder::LineEnd::stream_short:
      return "stream short";
  }
  return "?";
}

// The braces make an object because each element is a pair that starts with a string; one element
// of another shape would turn the whole value into an array.
json exe_header_json(const builder::ExeHeader& h) {
  return {{"signature", h.signature},
          {"last_page_bytes", h.last_page_bytes},
          {"page_count", h.page_count},
          {"relocation_count", h.relocation_count},
          {"header_paragraphs", h.header_paragraphs},
          {"min_extra", h.min_extra},
          {"max_extra", h.max_extra},
          {"initial_ss", h.initial_ss},
          {"initial_sp", h.initial_sp},
          {"checksum", h.checksum},
          {"initial_ip", h.initial_ip},
          {"initial_cs", h.initial_cs},
          {"relocation_table_offset", h.relocation_table_offset},
          {"overlay_number", h.overlay_number}};
}

// The result has two shapes: a line-coded picture gets its size and chipset, any other gets
// stream_sizes and streams.
json picture_json(const builder::PictureInfo& p) {
  const builder::PictureHeader& h = p.header;
  json j = {{"mode", h.mode()},
            {"line_coded", h.line_coded()},
            {"plane_byte_count", h.plane_byte_count},
            {"attribute_palette", h.attribute_palette},
            {"overscan", h.overscan},
            {"register_setup", h.register_setup},
            {"max_x", h.max_x},
            {"max_y", h.max_y},
            {"plane_count", h.plane_count},
            {"bytes_per_line", h.bytes_per_line},
            {"dac_table", p.dac_table_present},
            {"register_block", p.register_block_present},
            {"stream_start", p.stream_start},
            {"stream_length", p.stream_length}};
  if (h.line_coded()) {
    j["width"] = h.width();
    j["height"] = h.height();
    j["chipset"] = builder::chipset_name(h.capture_chipset_id());
    // The colour count comes from the register block, so without one both keys are absent, not
    // null.
    if (p.registers) {
      j["colours"] = p.registers->colours_256() ? 256 : 16;
      j["capture"] = builder::capture_description(h, p.registers->colours_256());
    }
  } else {
    j["stream_sizes"] = h.stream_sizes;
  }
  // Starting from an array makes an empty list print as [] and not as null.
  json streams = json::array();
  for (const builder::StreamExtent& s : p.streams)
    streams.push_back(
        {{"plane", s.plane},
         {"file_offset", s.file_offset},
         {"size", optional_value(s.size)},
         {"longer_than_slot", s.longer_than_slot},
         {"fits", s.fits},
         {"decode_end", s.decode_end ? json(stream_end_name(*s.decode_end)) : json(nullptr)},
         {"bytes_read", s.bytes_read},
         {"trailing_bytes", s.trailing_bytes}});
  if (!h.line_coded()) j["streams"] = streams;
  if (p.lines) {
    const builder::LineStreams& l = *p.lines;
    j["lines"] = {{"line_length", l.line_length},
                  {"end", line_end_name(l.end)},
                  {"complete_lines", l.complete_lines},
                  {"bytes_read", l.bytes_read},
                  {"trailing_bytes", l.trailing_bytes}};
    // The fault keys exist only when decoding stopped early; update merges them into the object
    // made just above.
    if (l.end != builder::LineEnd::complete)
      j["lines"].update({{"fault_line", l.fault_line},
                         {"fault_byte", l.fault_byte},
                         {"fault_file_offset", l.fault_file_offset},
                         {"fault_line_bytes", l.fault_line_bytes}});
  }
  return j;
}

}  // namespace

// Each run of other characters becomes a single "_", and none is left at either end: "A, b (c)"
// gives "a_b_c", the "_" made by the closing bracket being popped at the end.
std::string condition_key(size_t index) {
  std::string key;
  for (const char* c = builder::condition_title(index); *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c)))
      key += char(std::tolower(static_cast<unsigned char>(*c)));
    else if (!key.empty() && key.back() != '_')
      key += '_';
  }
  while (!key.empty() && key.back() == '_') key.pop_back();
  return key;
}

// The keys derive from the titles, so rewording a title renames the key scripts look up, and two
// titles reducing to one key would overwrite each other. Numbers start at 1 for index 0.
json conditions_json(const builder::Report& r) {
  json j = json::object();
  for (size_t i = 0; i < r.conditions.size(); ++i)
    j[condition_key(i)] = {{"number", i + 1},
                           {"title", builder::condition_title(i)},
                           {"verdict", lower(builder::verdict_name(r.conditions[i].verdict))},
                           {"reason", r.conditions[i].reason}};
  return j;
}

// The memory verdict stands beside the conditions, not among them, so a reader must look at
// well_formed and fits_dos_memory separately.
json report_json(const builder::Report& r) {
  json j = {
      {"length", r.file_length},
      {"layout", builder::layout_name(r.layout)},
      {"layout_reason", r.layout_reason},
      {"exe_header", r.exe_header ? exe_header_json(*r.exe_header) : json(nullptr)},
      {"expected_page_count", optional_value(r.expected_page_count)},
      {"image_pages", optional_value(r.image_pages)},
      {"payload_offset", optional_value(r.payload_offset)},
      {"stub_differs_at", optional_value(r.stub_differs_at)},
      {"end_marker", optional_value(r.end_marker)},
      {"picture", r.picture ? picture_json(*r.picture) : json(nullptr)},
      {"conditions", conditions_json(r)},
      {"well_formed", r.well_formed()},
      {"memory",
       {{"verdict", lower(builder::verdict_name(r.memory.verdict))}, {"reason", r.memory.reason}}},
      {"fits_dos_memory", r.fits_dos_memory()}};
  if (r.banner)
    j["banner"] = {{"notice_lines", r.banner->notice_lines},
                   {"tag", r.banner->tag},
                   {"form_problem", r.banner->form_problem}};
  else
    j["banner"] = nullptr;
  return j;
}

}  // namespace picexe
