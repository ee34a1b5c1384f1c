#include "viewer_host/stub_start.h"

#include "base/viewer_state.h"
#include "driver/driver.h"
#include "payload/layout.h"
#include "payload/stub_check.h"
#include "platform/bios_calls.h"
#include "platform/platform.h"
#include "viewer_host/binding.h"

namespace host {

namespace {

// The start-up code's own texts, as viewer/loader.S writes them.
constexpr char program_file_damaged[] = "\r\nProgram file damaged.\r\n";
constexpr char insufficient_memory[] = "\r\nInsufficient memory.\r\n";

template <uint16_t N>
[[noreturn]] void refuse(const char (&text)[N]) {
  constexpr uint8_t stderr_handle = 2;
  dos_write(stderr_handle, text, N - 1);
  dos_terminate(255);
}

}  // namespace

void stub_start(uint16_t psp) {
  // The check word of the stub as loaded, over the same bytes as the start-up code's:
  // a file cut inside the stub leaves other bytes there, and a damaged stub has another
  // word. Made on the bytes themselves, not through the platform, whose reads would
  // each cost the time of a program's memory access (some 100 ms for the whole stub,
  // where the start-up code's loop takes a few milliseconds on a real 386).
  const std::span<const uint8_t> stub = loaded_stub();
  if (stub_check::check_word(stub) != stub_check::stored_check_word(stub))
    refuse(program_file_damaged);

  // A page count that does not cover the stub would put the run area over it.
  const uint16_t pages = state().driver.image_pages;
  if (pages < layout::least_image_pages) refuse(program_file_damaged);

  // The arena header in the paragraph below the prefix holds the block's size at
  // offset 3; the sum is taken wider than 16 bits, as the page count is any word.
  const uint32_t needed = 16 + uint32_t(pages) * 32 + layout::run_paragraphs;
  if (far_read16(uint16_t(psp - 1), 3) < needed) refuse(insufficient_memory);

  viewer_main(psp);
}

}  // namespace host
