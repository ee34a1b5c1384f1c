/*
 * Plays a resident program inside the emulated machine. The constructor sets up its memory and
 * segment list, saves the two vectors it finds and then puts its own handlers in their place. From
 * then on the handlers run whenever a call comes through those vectors, answering or passing it on
 * as the configuration says and logging what they recognise. The log of INT 16h requests is also
 * state: whether it is empty decides how the next request is treated.
 */
#include "emupc/dos/resident_double.h"

#include <stdexcept>

#include "emupc/dos/dos.h"
#include "emupc/machine.h"
#include "payload/layout.h"

namespace emupc {

ResidentDouble::ResidentDouble(Machine& machine, const ResidentConfig& config)
    : m_(machine), config_(config) {
  if (config_.buffer_bytes < 1 || config_.buffer_bytes > 0x10000)
    throw std::invalid_argument("a plane buffer holds 1 to 65536 bytes");
  Dos& dos = m_.dos();
  psp_ = dos.install_resident("CAPTURE", block_paragraphs);
  // Rounds up to whole paragraphs: 1 byte takes 1, 65536 bytes take 4096. The fill below covers
  // the rounded size, so it can run up to 15 bytes past buffer_bytes.
  const uint16_t paragraphs = uint16_t((config_.buffer_bytes + 15) / 16);
  for (uint16_t& segment : buffers_) {
    segment = dos.allocate_for(psp_, paragraphs);
    if (!segment) throw std::invalid_argument("no memory for the resident program's buffers");
    m_.memory().fill(uint32_t(segment) << 4, uint32_t(paragraphs) * 16, config_.buffer_fill);
  }
  const std::array<uint16_t, 4> handed = handed_segments();
  for (unsigned k = 0; k < 4; ++k)
    m_.memory().far_write16(psp_, uint16_t(segment_list_offset + 2 * k), handed[k]);

  // Must be read before the vectors are replaced, or passing a call on would re-enter these
  // handlers without end.
  next_int16_ = m_.vector(0x16);
  next_int10_ = m_.vector(0x10);
  m_.set_vector(0x16,
                m_.rom().add("resident capture program: INT 16h", [this](Regs& r) { int16(r); }));
  m_.set_vector(0x10,
                m_.rom().add("resident capture program: INT 10h", [this](Regs& r) { int10(r); }));
}

std::array<uint16_t, 4> ResidentDouble::handed_segments() const {
  return config_.segments.value_or(buffers_);
}

std::vector<uint8_t> ResidentDouble::buffer(unsigned plane) const {
  std::vector<uint8_t> bytes(config_.buffer_bytes);
  const uint32_t first = uint32_t(buffers_.at(plane)) << 4;
  for (uint32_t i = 0; i < config_.buffer_bytes; ++i) bytes[i] = m_.memory().read8(first + i);
  return bytes;
}

void ResidentDouble::hand_over_segments(Regs& r) const {
  r.ds = psp_;
  r.si = segment_list_offset;
}

void ResidentDouble::int16(Regs& r) {
  if (r.ax != layout::request_word || r.dl != 0) {
    ++passed_int16_;
    return m_.call_routine(next_int16_, r);
  }
  Request q{};
  q.at = m_.clock().now();
  q.in = r;
  // Even an unanswered first request is logged below, so the one after it counts as a palette
  // handshake.
  q.palette = !requests_.empty();  // the viewer asks at start-up first
  q.answered = config_.mode != ResidentMode::silent;
  if (q.palette) {
    // Silent mode wins over answer_palette.
    q.answered = q.answered && config_.answer_palette;
    if (q.answered) r.ax = layout::reply_word;
  } else {
    switch (config_.mode) {
      case ResidentMode::quiet:
        r.ax = r.bx = r.cx = layout::reply_word;
        break;
      case ResidentMode::buffers:
        r.ax = r.bx = layout::reply_word;
        r.cx = config_.buffers_cx;
        hand_over_segments(r);
        break;
      case ResidentMode::custom:
        r.ax = config_.custom.ax;
        r.bx = config_.custom.bx;
        r.cx = config_.custom.cx;
        if (config_.custom.with_segments) hand_over_segments(r);
        break;
      default:
        break;
    }
  }
  // No branch has changed r when the request is unanswered, so the next handler sees the caller's
  // registers.
  if (!q.answered) {
    ++passed_int16_;
    m_.call_routine(next_int16_, r);
  }
  q.out = r;
  requests_.push_back(q);
}

void ResidentDouble::int10(Regs& r) {
  if (r.ax != 0x1082) {
    ++passed_int10_;
    return m_.call_routine(next_int10_, r);
  }
  PaletteNotice n{};
  n.at = m_.clock().now();
  n.record = FarPtr{r.dx, r.es};
  n.bp = r.bp;
  n.taken = r.bp == layout::request_word;
  // Read as the resident program would, within ES.
  for (unsigned i = 0; i < n.bytes.size(); ++i)
    n.bytes[i] = m_.memory().far_read8(r.es, uint16_t(r.dx + i));
  notices_.push_back(n);
  if (!n.taken) {
    ++passed_int10_;
    m_.call_routine(next_int10_, r);
  }
}

}  // namespace emupc
