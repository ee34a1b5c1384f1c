/*
 * Converts between C++ structures and the two binary files of OPRUN.COM: operator_script_bytes
 * builds the script and parse_operator_record decodes the record. Both formats are little-endian
 * with fixed offsets, so a change here has to match the DOS side. Input that does not fit the
 * format is refused with an exception.
 */
#include "tools/dosbox_run/operator_run.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace dosbox {

namespace {

// Length of the fixed part; its last field, at 110, is the size of each of the four buffers that
// follow.
constexpr size_t record_head = 112;

void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// There is no bounds check: parse_operator_record compares the size with record_head before it
// reads any field.
uint16_t get16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

uint32_t get32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(get16(b, at)) | uint32_t(get16(b, at + 2)) << 16;
}

}  // namespace

std::vector<uint8_t> operator_script_bytes(const OperatorScript& script) {
  // The count is stored in one byte, and the record has room for exactly max_operator_keys tick
  // values.
  if (script.keys.size() > max_operator_keys)
    throw std::invalid_argument("OPRUN takes at most " + std::to_string(max_operator_keys) +
                                " keys, not " + std::to_string(script.keys.size()));
  // The head takes 12 bytes and each key 4, so a script with two keys is 20 bytes long.
  std::vector<uint8_t> s = {'O', 'P', 'S', '1'};
  s.push_back(uint8_t(script.resident));
  s.push_back(script.answer_palette ? 0x01 : 0x00);
  put16(s, script.buffer_bytes);
  put16(s, script.buffer_cx);
  s.push_back(script.buffer_fill);
  s.push_back(uint8_t(script.keys.size()));
  for (const OperatorKey& k : script.keys) {
    put16(s, k.tick);
    put16(s, k.word);
  }
  return s;
}

OperatorRecord parse_operator_record(std::span<const uint8_t> b) {
  // The size test must stay first: it guards the tag bytes and all fixed offsets below.
  if (b.size() < record_head || b[0] != 'O' || b[1] != 'R' || b[2] != 'E' || b[3] != 'C')
    throw std::runtime_error("the record is not one (" + std::to_string(b.size()) + " bytes)");
  OperatorRecord r;
  r.ran = b[4] & 0x01;
  r.timer_back = b[4] & 0x02;
  r.hook_seen = b[4] & 0x04;
  r.code = b[5];
  r.how = b[6];
  r.keys_stored = b[7];
  r.keys_dropped = b[8];
  r.keys_left = b[9];
  r.mode_before = b[10];
  r.mode_after = b[11];
  r.cursor_before = get16(b, 12);
  r.cursor_after = get16(b, 14);
  r.bios_ticks_before = get32(b, 16);
  r.bios_ticks_after = get32(b, 20);
  r.ticks = get16(b, 24);
  r.hooked_ticks = get16(b, 26);
  r.requests = get16(b, 28);
  r.answered = get16(b, 30);
  r.video_calls = get16(b, 32);
  r.notices = get16(b, 34);
  r.notice_bp = get16(b, 40);
  std::copy(b.begin() + 42, b.begin() + 59, r.notice_bytes.begin());
  // BX and DX alternate: request 0 is at 60 and 62, request 3 at 72 and 74, and the key ticks
  // start right after, at 76.
  for (size_t i = 0; i < 4; ++i) {
    r.request_bx[i] = get16(b, 60 + 4 * i);
    r.request_dx[i] = get16(b, 62 + 4 * i);
  }
  for (size_t i = 0; i < max_operator_keys; ++i) r.key_ticks[i] = get16(b, 76 + 2 * i);
  r.wait_end = get16(b, 108);
  const size_t buffer_bytes = get16(b, 110);
  // The length must match exactly, so cut-off and overlong records are both refused. With 16 bytes
  // per buffer it is 112 + 4 * 16 = 176; with 0 the record is just the head and the buffers stay
  // empty.
  if (b.size() != record_head + 4 * buffer_bytes)
    throw std::runtime_error("the record holds " + std::to_string(b.size()) + " bytes, not " +
                             std::to_string(record_head + 4 * buffer_bytes));
  for (size_t k = 0; k < 4; ++k) {
    const auto from = b.begin() + std::ptrdiff_t(record_head + k * buffer_bytes);
    r.buffers[k].assign(from, from + std::ptrdiff_t(buffer_bytes));
  }
  return r;
}

}  // namespace dosbox
