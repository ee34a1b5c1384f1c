// The files of OPRUN.COM (dostools/oprun.S), which runs a DOS program with an
// operator's keys and, if asked, a resident capture program beside it: the script it
// reads before the program starts and the record it writes after the program has ended.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dosbox {

// What answers the viewer's private request on INT 16h.
enum class ResidentAnswer : uint8_t {
  none = 0,     // no resident program: the request goes to the BIOS
  silent = 1,   // one is loaded but passes every request on
  quiet = 2,    // the quiet answer: the picture is shown and left on the screen
  buffers = 3,  // the buffer answer: four buffers of OPRUN's own
};

struct OperatorKey {
  uint16_t tick;  // 0: before the program starts; n: at the n-th tick of its own timer hook
  uint16_t word;  // scan code high, character low; 0000h is Ctrl-Break
};

constexpr size_t max_operator_keys = 16;

struct OperatorScript {
  ResidentAnswer resident = ResidentAnswer::none;
  bool answer_palette = false;  // answer the palette handshake
  uint16_t buffer_bytes = 0;    // bytes of each buffer (buffer answer)
  uint16_t buffer_cx = 0;       // CX of the buffer answer
  uint8_t buffer_fill = 0;      // the byte the buffers are filled with
  std::vector<OperatorKey> keys;
};

// The script's bytes. Throws std::invalid_argument for more than max_operator_keys keys.
std::vector<uint8_t> operator_script_bytes(const OperatorScript& script);

struct OperatorRecord {
  bool ran = false, timer_back = false, hook_seen = false;
  uint8_t code = 0, how = 0;  // the program's return code; 1: it ended by Ctrl-C
  uint8_t keys_stored = 0, keys_dropped = 0, keys_left = 0;
  uint8_t mode_before = 0, mode_after = 0;
  uint16_t cursor_before = 0, cursor_after = 0;
  uint32_t bios_ticks_before = 0, bios_ticks_after = 0;
  uint16_t ticks = 0, hooked_ticks = 0;
  uint16_t requests = 0, answered = 0, video_calls = 0, notices = 0;
  uint16_t notice_bp = 0;
  std::array<uint8_t, 17> notice_bytes{};
  std::array<uint16_t, 4> request_bx{}, request_dx{};
  std::array<uint16_t, max_operator_keys> key_ticks{};
  uint16_t wait_end = 0;  // hooked ticks at the first video call with the hook in place
  std::array<std::vector<uint8_t>, 4> buffers;
};

// Reads a record. Throws std::runtime_error saying what is wrong when the bytes are not
// one.
OperatorRecord parse_operator_record(std::span<const uint8_t> bytes);

}  // namespace dosbox
