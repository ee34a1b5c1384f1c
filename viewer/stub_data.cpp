// The stub's own data: the state record in its place behind the entry jump, and the
// end marker that closes the stub's code segment in the file.
#include <stddef.h>
#include <stdint.h>

#include "base/viewer_state.h"
#include "payload/layout.h"
#include "platform/dos/state_offsets.h"

// The state record at offset 3 of the code segment, behind the entry jump (see the
// linker script): initial_state, but for the page count, which the start-up code takes
// from the file's head, where the builder writes it; the other bytes travel packed with
// the program.
__attribute__((section(".state"), used, aligned(1))) ViewerState g_state = initial_state;

// The last 12 bytes of the stub: the two signature letters, then the fixed tail. The
// viewer never reads them; a builder writes them unchanged in front of the payload.
__attribute__((section(".end_marker"), used)) const uint8_t stub_end_marker[12] = {
    layout::signature_high,     layout::signature_low,      layout::end_marker_tail[0],
    layout::end_marker_tail[1], layout::end_marker_tail[2], layout::end_marker_tail[3],
    layout::end_marker_tail[4], layout::end_marker_tail[5], layout::end_marker_tail[6],
    layout::end_marker_tail[7], layout::end_marker_tail[8], layout::end_marker_tail[9]};
static_assert(sizeof stub_end_marker == layout::end_marker_bytes);

ViewerState& state() { return g_state; }

// The timer handler of the start-up assembly counts and chains through these two fields.
static_assert(offsetof(ViewerState, wait.tick_count) == STATE_TICK_COUNT &&
              offsetof(ViewerState, wait.old_timer_vector) == STATE_OLD_TIMER_VECTOR);
