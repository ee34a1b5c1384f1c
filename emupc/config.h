// How an emulated PC is put together, and the state its operator left it in.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emupc {

// Which poll loops the machine moves on in one step (emupc/steady_polls.h).
enum class PollSteps : uint8_t { none, same_value, seen_changes };

// The display adapter and the video BIOS that drives it.
enum class AdapterKind : uint8_t {
  none,        // no display adapter: the system BIOS found no video card
  mda,         // monochrome display adapter, driven by the system BIOS
  cga,         // colour graphics adapter, driven by the system BIOS
  hercules,    // monochrome graphics card; its BIOS support is that of the MDA
  ega_colour,  // EGA with its own BIOS, on an enhanced colour display
  ega_mono,    // EGA with its own BIOS, on a monochrome display
  vga,         // VGA with its own BIOS, on an analogue colour display
};

// The chipset on a VGA card, whose unit (emupc/chipsets/chipset.h) extends the VGA core and
// its BIOS. `none` is the plain VGA. Two kinds are boards whose chip and BIOS do not
// match the usual pair: a chip with the Video Seven extension registers behind a BIOS
// that does not answer as Video Seven's, and an Everex BIOS on a board whose code says
// it carries a Trident chip.
enum class ChipsetKind : uint8_t {
  none = 0,
  ati,
  everex,
  trident,
  video_seven,
  video_seven_registers_only,
  paradise,
  chips,
  et3000,
  et4000,
  ahead_a,
  ahead_b,
  oak,
  everex_trident,
};

const char* adapter_name(AdapterKind kind);
bool has_ega_bios(AdapterKind kind);  // EGA or VGA: a video BIOS extension at C000h

// Test switches that make DOS refuse memory requests that it would otherwise grant.
// A refused call answers as DOS does when memory is short: carry set, AX = 8, BX = the
// most that could have been had.
struct DosFailureSwitches {
  bool refuse_allocate = false;  // INT 21h AH=48h
  bool refuse_resize = false;    // INT 21h AH=4Ah
};

// One keystroke of the operator, as the keyboard BIOS translates it: the word it puts
// into the type-ahead buffer, scan code in the high byte and character in the low byte
// (0 for an extended key, E0h for a key of the enhanced keyboard's own cursor block).
// Ctrl-Break is not a word of its own: the BIOS calls INT 1Bh for it and stores 0000h.
// emupc/keyboard.h names the keys.
struct Keystroke {
  uint16_t word = 0;
  bool ctrl_break = false;
};

// A keystroke and the virtual time, from the start of the machine, of its press.
struct TimedKeystroke {
  uint64_t at_ns = 0;
  Keystroke key;
};

// The resident capture program double (emupc/dos/resident_double.h): whether one is loaded
// before the program starts, and how it answers the private request on INT 16h.
enum class ResidentMode : uint8_t {
  absent,   // none is loaded
  silent,   // loaded and hooked into INT 16h and 10h, but it answers nothing
  quiet,    // answers AX = BX = CX = the reply word: show the picture, leave it on screen
  buffers,  // answers AX = BX = the reply word, DS:SI = its four plane buffer segments
  custom,   // answers with the registers of `custom`
};

struct ResidentAnswer {
  uint16_t ax = 0, bx = 0, cx = 0;
  bool with_segments = false;  // DS:SI points to the four segments as in a buffer answer
};

struct ResidentConfig {
  ResidentMode mode = ResidentMode::absent;
  // Each plane buffer is a DOS memory block of the resident program's own, of this many
  // bytes (1 to 65536), filled with `buffer_fill` when it is allocated.
  uint32_t buffer_bytes = 38400;
  uint8_t buffer_fill = 0xF6;
  uint16_t buffers_cx = 0;  // CX of a buffer answer
  // Segments handed over in place of those of its buffers (a first one of A000h, say).
  std::optional<std::array<uint16_t, 4>> segments;
  ResidentAnswer custom;
  // Whether it answers the palette handshake (AX = the reply word). A silent one never
  // does.
  bool answer_palette = true;
};

// A key wait limit that never passes: a read waits for its key however long it takes.
constexpr uint64_t no_key_wait_limit = ~uint64_t(0);

struct MachineConfig {
  AdapterKind adapter = AdapterKind::vga;
  // The chipset of a VGA; other adapters have none.
  ChipsetKind chipset = ChipsetKind::none;

  // The video mode the operator's screen is in, as the last mode set was asked for:
  // bit 7 set (83h, say) means that set asked the BIOS to keep video memory, which an
  // EGA or VGA BIOS remembers in bit 7 of 0040:0087. Unset: 07h on a monochrome
  // adapter, 03h otherwise.
  std::optional<uint8_t> start_mode;
  // Cursor start line (high byte) and end line (low byte). Unset: what the BIOS's mode
  // set leaves (0607h, or 0B0Ch in mode 07h).
  std::optional<uint16_t> cursor_shape;
  // The height of a ROM text font loaded over the start mode's own (8, 14 or 16), as a
  // program that gives the screen 43 or 50 lines does with INT 10h AX=1112h: the mode's
  // scan lines hold rows of that height. EGA and VGA text modes only. Unset: the mode's
  // own font.
  std::optional<uint8_t> text_font_height;
  uint8_t cursor_row = 1;
  uint8_t cursor_column = 0;
  // The operator's text screen: the lines on page 0 from the top, all cells in one
  // attribute (text modes only).
  std::vector<std::string> screen_lines = {"C:\\>VIEWER"};
  uint8_t screen_attribute = 0x07;

  // The word at C000:0040 of the video ROM (EGA/VGA), which some chipset BIOSes use to
  // identify themselves.
  uint16_t video_rom_word_40h = 0x0000;

  // Video memory of an EGA (128 or 256 KB) or VGA (256 KB, or what its chipset can
  // hold); unused on other cards.
  uint16_t video_memory_kb = 256;

  // Conventional memory in KB, at most 640.
  uint16_t memory_kb = 640;

  DosFailureSwitches dos_failures;

  // The operator at the keyboard: what is pressed when. Keys pressed at one time arrive
  // in their order here; more can be pressed while the machine runs (Keyboard::press).
  std::vector<TimedKeystroke> keys;
  // How much virtual time a read that waits for a key (the BIOS's or DOS's) lets pass
  // without one before the run is given up as waiting forever; no_key_wait_limit: none,
  // as on a real PC (somebody at the keyboard, as in the player's window).
  uint64_t key_wait_limit_ns = 10ull * 60 * 1'000'000'000;
  // How much virtual time a program may poll input status 1 without seeing its retrace
  // bit change before the run is given up as waiting forever (emupc/retrace_watch.h).
  // Every EGA and VGA mode has a retrace at least every 20 ms.
  uint64_t retrace_wait_limit_ns = 1'000'000'000;
  // Poll loops on input status 1 moved on in one step while they would read what they
  // were seen to go on after (emupc/steady_polls.h, its two rules): the same values at
  // the same virtual times, at a fraction of the host time, for programs whose loops
  // keep no count of their polls. Off, every poll is an operation of its own.
  PollSteps poll_steps = PollSteps::none;
  // The BIOS's time-of-day count (0040:006Ch) as the machine starts: 0 is midnight,
  // 1800AFh the last tick before the next one.
  uint32_t start_tick_count = 0;

  ResidentConfig resident;
};

// The start mode in effect for a configuration, bit 7 included.
uint8_t start_mode_of(const MachineConfig& config);

}  // namespace emupc
