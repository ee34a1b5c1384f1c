/*
 * Times how long the retrace bit stays unchanged across closely spaced status reads, and throws at
 * the limit.
 */
#include "emupc/retrace_watch.h"

#include <cstdio>

namespace emupc {

void RetraceWatch::status_read(Nanoseconds now, uint16_t port, uint8_t value) {
  const uint8_t bit = value & vertical_retrace;
  // The gap is tested before the limit, so a read after a long silence restarts the timing instead
  // of expiring it.
  if (!polled_ || now - last_read_ > poll_gap || bit != last_bit_) {
    poll_start_ = now;
  } else if (now - poll_start_ >= limit_) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "the program polled input status 1 at %03Xh for %.1f s of virtual time and "
                  "bit 3 (vertical retrace) stayed %u (it reads %02Xh): a real PC would wait "
                  "for ever",
                  port, double(now - poll_start_) / 1e9, bit ? 1u : 0u, value);
    throw RetraceWaitExpired(text);
  }
  polled_ = true;
  last_read_ = now;
  last_bit_ = bit;
}

}  // namespace emupc
