// DOS: the program loader and the INT 21h services a program of this kind uses, on the
// real memory arena in emulated memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/regs.h"
#include "emupc/dos/mcb_arena.h"

namespace emupc {

class Machine;

enum class TailEnd : uint8_t {
  carriage_return,  // as DOS builds it: the text, then 0Dh (not counted)
  none,             // a test case DOS never makes: 127 bytes of text and no 0Dh
};

struct LoadOptions {
  // The command tail as it stands at PSP:0081h. The command interpreter passes what
  // follows the program name, the blank in front included: see command_tail().
  std::string tail;
  TailEnd tail_end = TailEnd::carriage_return;
  // Free memory is filled with this byte before loading, so that a reader of memory
  // that nobody wrote sees it; nullopt leaves it as it was (zero).
  std::optional<uint8_t> poison = 0xF6;
  // The part of the declared load image that a file shorter than its header declares
  // does not fill: DOS leaves it as memory was, which is zero on a machine where no
  // program ran there before. nullopt leaves the poison, as after an earlier program.
  std::optional<uint8_t> past_file_end = 0x00;
  std::string program_path = "C:\\VIEWER.EXE";
  std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
};

// The tail DOS passes for arguments typed after the program name: a blank and the
// arguments, or nothing.
std::string command_tail(const std::string& arguments);

struct LoadedProgram {
  uint16_t psp = 0;
  uint16_t environment = 0;
  uint16_t image_segment = 0;  // where the load image begins
  uint16_t cs = 0, ip = 0, ss = 0, sp = 0;
  uint32_t declared_image_bytes = 0;  // as the header declares it
  uint32_t loaded_image_bytes = 0;    // what the file held of it
  uint16_t block_paragraphs = 0;      // the program's memory block, PSP included
};

// How a program ended.
enum class Termination : uint8_t {
  normal,  // function 4Ch or INT 20h
  ctrl_c,  // DOS ended it after Ctrl-C or Ctrl-Break: its INT 23h handler asked for that
};

// What DOS found when the program ended, before it released the program's memory.
struct ExitReport {
  uint8_t code = 0;
  Termination how = Termination::normal;
  std::vector<Mcb> blocks_owned;  // every block the program still owned, its own included
};

class Dos {
 public:
  // The command interpreter's block opens the arena.
  static constexpr uint16_t arena_start = 0x0100;
  static constexpr uint16_t interpreter_paragraphs = 0x40;

  explicit Dos(Machine& machine);

  // Loads an MZ file as DOS function 4B00h would: environment block, PSP, load image,
  // relocations, the program's memory block. Throws LoadError for a file DOS refuses.
  LoadedProgram load(std::span<const uint8_t> file, const LoadOptions& options = {});
  const std::optional<LoadedProgram>& program() const { return program_; }
  uint16_t current_psp() const { return current_psp_; }
  // The segment after the last paragraph of the arena.
  uint16_t arena_end() const { return arena_end_; }

  std::vector<Mcb> arena() const { return arena_.blocks(); }
  McbArena& arena_blocks() { return arena_; }

  // What the program wrote to handles 1 (standard output), 2 (standard error) and 0
  // (the console, opened for input but writable).
  const std::string& stdout_bytes() const { return stdout_; }
  const std::string& stderr_bytes() const { return stderr_; }
  const std::string& console_bytes() const { return console_; }
  const std::optional<ExitReport>& exit_report() const { return exit_; }

  // A resident program that the command interpreter loaded before this one: a memory
  // block of its own with a prefix at its start, owned by itself. Returns the prefix
  // segment; the block holds `paragraphs` paragraphs, the prefix included.
  uint16_t install_resident(const std::string& name, uint16_t paragraphs);
  // A memory block for an owner (the segment of its prefix); 0 when there is no room.
  uint16_t allocate_for(uint16_t owner, uint16_t paragraphs);

  void int21(Regs& r);
  [[noreturn]] void terminate(uint8_t code, Termination how = Termination::normal);

  // The console driver's character held back for the next read: the scan code of an
  // extended key whose 00h was read, or the 03h that Ctrl-Break leaves (0 = none).
  uint8_t console_held() const { return con_held_; }

 private:
  // The console functions 01h, 06h-08h, 0Bh and 0Ch. run_console_function returns
  // false when a function that checks for breaks read a Ctrl-C; control_c then calls
  // the program's break handler.
  void console_function(Regs& r);
  bool run_console_function(Regs& r);
  void control_c(Regs& r);
  // The console device (CON) on the keyboard BIOS.
  std::optional<uint8_t> con_status();
  uint8_t con_read();
  uint8_t con_read_waiting();
  void con_flush();

  void write_handle(Regs& r);
  void allocate(Regs& r);
  void release(Regs& r);
  void resize(Regs& r);
  void write_psp(uint16_t psp, uint16_t parent, uint16_t environment, uint16_t top,
                 const LoadOptions& options);
  void fail(Regs& r, uint16_t error);

  Machine& m_;
  McbArena arena_;
  uint16_t arena_end_ = 0;
  uint16_t interpreter_psp_ = 0;
  uint16_t current_psp_ = 0;
  std::optional<LoadedProgram> program_;
  std::optional<ExitReport> exit_;
  std::string stdout_, stderr_, console_;
  uint8_t con_held_ = 0;
  uint8_t con_read_function_ = 0x00;  // INT 16h read: 00h, or 10h on an enhanced keyboard
};

}  // namespace emupc
