#include "emupc/dos/dos.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "emupc/dos/exe_header.h"
#include "emupc/errors.h"
#include "emupc/keyboard.h"
#include "emupc/machine.h"

namespace emupc {

namespace {

constexpr uint8_t carry = Regs::carry_flag;
constexpr uint16_t zero_flag = 0x0040;

constexpr uint32_t bda_linear = 0x400;
constexpr uint16_t keyboard_mode = 0x96;  // BIOS data byte: bit 4, an enhanced keyboard
constexpr uint8_t enhanced_keyboard = 0x10;

// What a console function costs besides the INT itself: the dispatcher, the request to
// the console driver and the driver's call of the keyboard BIOS.
constexpr Nanoseconds console_request = 20000;

uint32_t at(uint16_t seg) { return uint32_t(seg) << 4; }

// The program's name as DOS 4 and later put it into its control block: the file name
// without directory and extension, at most 8 characters.
std::string program_name(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  if (name.size() > 8) name.resize(8);
  for (char& c : name) c = char(std::toupper(uint8_t(c)));
  return name;
}

// An unopened FCB as DOS fills it from one argument of the command line (INT 21h 29h
// with leading separators skipped): drive (0 = default), 8 name and 3 extension bytes
// blank-padded and upper case, '*' filling its field with '?'. An argument that starts
// with a terminator such as '/' gives a blank name.
void parse_fcb(const std::string& arg, uint8_t fcb[12]) {
  std::memset(fcb, ' ', 12);
  fcb[0] = 0;
  size_t i = 0;
  if (arg.size() >= 2 && arg[1] == ':' && std::isalpha(uint8_t(arg[0]))) {
    fcb[0] = uint8_t(std::toupper(uint8_t(arg[0])) - 'A' + 1);
    i = 2;
  }
  auto terminator = [](char c) {
    return uint8_t(c) < 0x21 || std::strchr("./\\\"[]:|<>+=;,", c) != nullptr;
  };
  auto field = [&](unsigned first, unsigned length) {
    for (unsigned k = 0; i < arg.size() && !terminator(arg[i]); ++i) {
      if (arg[i] == '*') {
        for (; k < length; ++k) fcb[first + k] = '?';
      } else if (k < length) {
        fcb[first + k++] = uint8_t(std::toupper(uint8_t(arg[i])));
      }
    }
  };
  field(1, 8);
  if (i < arg.size() && arg[i] == '.') {
    ++i;
    field(9, 3);
  }
}

std::vector<std::string> arguments_of(const std::string& tail) {
  std::vector<std::string> args;
  std::string current;
  for (char c : tail) {
    if (c == ' ' || c == '\t') {
      if (!current.empty()) args.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) args.push_back(current);
  return args;
}

}  // namespace

std::string command_tail(const std::string& arguments) {
  return arguments.empty() ? std::string() : " " + arguments;
}

Dos::Dos(Machine& machine) : m_(machine), arena_(machine.memory()) {
  // The arena ends one paragraph below the top of conventional memory (9FFFh with
  // 640 KB), where DOSBox's DOS keeps it too.
  arena_end_ = uint16_t(uint32_t(m_.config().memory_kb) * 64 - 1);
  arena_.create(arena_start, arena_end_);

  RomRoutines& rom = m_.rom();
  m_.set_vector(0x20, rom.add("DOS terminate", [this](Regs&) { terminate(0); }));
  m_.set_vector(0x21, rom.add("DOS services", [this](Regs& r) { int21(r); }));
  // Terminate address, Ctrl-C and critical-error handlers of the command interpreter.
  // They are copied into every PSP and put back from there when a program ends.
  m_.set_vector(0x22, rom.add("command interpreter: return from a program", [](Regs&) {
    throw EmulationError("INT 22h holds a return address and is not called");
  }));
  // With no batch file running, the interpreter's handler asks DOS to end the program:
  // it returns with the carry set, as with RETF.
  m_.set_vector(0x23,
                rom.add("command interpreter: Ctrl-C handler", [](Regs& r) { r.flags |= carry; }));
  m_.set_vector(0x24, rom.add("command interpreter: critical error handler", [](Regs&) {
    throw EmulationError("INT 24h: critical error handling is not modelled");
  }));

  // The console driver's Ctrl-Break hook: the BIOS calls it from its keyboard
  // interrupt, and the driver keeps a Ctrl-C for its next read.
  m_.set_vector(0x1B, rom.add("DOS console driver: Ctrl-Break", [this](Regs&) { con_held_ = 3; }));
  // The driver reads the keyboard with the enhanced keyboard's functions when the BIOS
  // reports one.
  if (m_.memory().read8(bda_linear + keyboard_mode) & enhanced_keyboard) con_read_function_ = 0x10;

  const McbArena::Result r = arena_.allocate(interpreter_paragraphs, arena_start + 1);
  interpreter_psp_ = r.segment;
  arena_.set_name(interpreter_psp_, "COMMAND");
  write_psp(interpreter_psp_, interpreter_psp_, 0,
            uint16_t(interpreter_psp_ + interpreter_paragraphs), LoadOptions{});
  current_psp_ = interpreter_psp_;
}

void Dos::write_psp(uint16_t psp, uint16_t parent, uint16_t environment, uint16_t top,
                    const LoadOptions& o) {
  Memory& mem = m_.memory();
  const uint32_t p = at(psp);
  for (uint32_t i = 0; i < 256; ++i) mem.write8(p + i, 0);
  mem.write8(p + 0x00, 0xCD);  // INT 20h
  mem.write8(p + 0x01, 0x20);
  mem.write16(p + 0x02, top);  // first segment beyond the program's memory
  // CP/M-style far call into DOS; its offset word doubles as the segment size.
  const uint8_t cpm_call[5] = {0x9A, 0xF0, 0xFE, 0x1D, 0xF0};
  for (unsigned i = 0; i < 5; ++i) mem.write8(p + 0x05 + i, cpm_call[i]);
  mem.far_write_pointer(psp, 0x0A, m_.vector(0x22));
  mem.far_write_pointer(psp, 0x0E, m_.vector(0x23));
  mem.far_write_pointer(psp, 0x12, m_.vector(0x24));
  mem.write16(p + 0x16, parent);
  // Job file table: handles 0-2 on the console, 3 on AUX, 4 on PRN, the rest closed.
  const uint8_t jft[5] = {0x01, 0x01, 0x01, 0x00, 0x02};
  for (unsigned i = 0; i < 20; ++i) mem.write8(p + 0x18 + i, i < 5 ? jft[i] : 0xFF);
  mem.write16(p + 0x2C, environment);
  mem.write16(p + 0x32, 20);
  mem.far_write_pointer(psp, 0x34, FarPtr{0x18, psp});
  mem.far_write_pointer(psp, 0x38, FarPtr{0xFFFF, 0xFFFF});
  mem.write16(p + 0x40, 0x0005);  // DOS 5.0
  mem.write8(p + 0x50, 0xCD);     // INT 21h, RETF
  mem.write8(p + 0x51, 0x21);
  mem.write8(p + 0x52, 0xCB);

  const std::vector<std::string> args = arguments_of(o.tail);
  for (unsigned k = 0; k < 2; ++k) {
    uint8_t fcb[12];
    parse_fcb(k < args.size() ? args[k] : std::string(), fcb);
    for (unsigned i = 0; i < 12; ++i) mem.write8(p + (k ? 0x6C : 0x5C) + i, fcb[i]);
  }

  std::string tail = o.tail;
  if (o.tail_end == TailEnd::carriage_return) {
    if (tail.size() > 126) throw std::invalid_argument("a command tail holds at most 126 bytes");
    mem.write8(p + 0x80, uint8_t(tail.size()));
    for (size_t i = 0; i < tail.size(); ++i) mem.write8(p + 0x81 + uint32_t(i), uint8_t(tail[i]));
    mem.write8(p + 0x81 + uint32_t(tail.size()), 0x0D);
  } else {
    if (tail.size() > 127) throw std::invalid_argument("a command tail holds at most 127 bytes");
    tail.resize(127, ' ');
    mem.write8(p + 0x80, 127);
    for (size_t i = 0; i < tail.size(); ++i) mem.write8(p + 0x81 + uint32_t(i), uint8_t(tail[i]));
  }
}

LoadedProgram Dos::load(std::span<const uint8_t> file, const LoadOptions& o) {
  if (program_) throw LoadError("this machine has already loaded a program");
  const ExeHeader h = parse_exe_header(file);
  Memory& mem = m_.memory();

  if (o.poison) {
    for (const Mcb& b : arena_.blocks())
      if (b.owner == 0) mem.fill(at(b.block()), uint32_t(b.size) * 16, *o.poison);
  }

  // The environment: NUL-terminated strings, an empty one, the word 1 and the program's
  // full path.
  std::vector<uint8_t> env;
  for (const std::string& s : o.environment) {
    env.insert(env.end(), s.begin(), s.end());
    env.push_back(0);
  }
  env.push_back(0);
  env.push_back(1);
  env.push_back(0);
  env.insert(env.end(), o.program_path.begin(), o.program_path.end());
  env.push_back(0);
  const McbArena::Result e = arena_.allocate(uint16_t((env.size() + 15) / 16), current_psp_);
  if (e.error) throw LoadError("no memory for the environment block");
  for (size_t i = 0; i < env.size(); ++i) mem.write8(at(e.segment) + uint32_t(i), env[i]);

  // The program's block: the image, the PSP and the extra paragraphs. Maximum FFFFh
  // (and anything more than there is) takes the largest free block; minimum and
  // maximum both 0 ask for the image at the top of that block.
  const uint32_t declared = h.declared_image_bytes();
  const uint32_t image_paragraphs = (declared + 15) / 16;
  const uint16_t largest = arena_.allocate(0xFFFF, 0).largest;
  const uint32_t needed = image_paragraphs + 0x10 + h.min_extra;
  if (needed > largest) {
    arena_.release(e.segment);
    char text[120];
    std::snprintf(text, sizeof text,
                  "not enough memory: the program needs %u paragraphs, %u are free", needed,
                  unsigned(largest));
    throw LoadError(text);
  }
  const bool load_high = h.min_extra == 0 && h.max_extra == 0;
  const uint32_t wanted =
      load_high ? largest
                : std::clamp<uint32_t>(image_paragraphs + 0x10 + h.max_extra, needed, largest);
  const McbArena::Result b = arena_.allocate(uint16_t(wanted), current_psp_);
  const uint16_t psp = b.segment;
  arena_.set_owner(e.segment, psp);
  arena_.set_owner(psp, psp);
  arena_.set_name(psp, program_name(o.program_path));
  const uint16_t top = uint16_t(psp + wanted);
  write_psp(psp, interpreter_psp_, e.segment, top, o);

  // The image: what the header declares, as far as the file holds it. DOS refuses no
  // file for being shorter than its header says. Measured under DOSBox with picture
  // executables cut at 60 % of their length (at a multiple of 512 bytes and not), in
  // the stub, right behind the header and inside it: EXEC started every one. It reads
  // what the file holds and leaves the rest of the image as memory was: zeros where no
  // program ran since the machine started, otherwise what the last one left there (a
  // program that wrote its image to a file saw zeros behind its 49 bytes of code on the
  // first run, and a filler program's bytes on a run after that filler). A file cut
  // inside its header gets an empty image, and its entry point runs whatever memory
  // holds; one shorter than the header's fields DOS runs as a COM program (refused in
  // parse_exe_header). What a cut picture shows depends on that memory; here it reads
  // as LoadOptions::past_file_end, zero unless a test asks for other memory, so that a
  // cut file shows what it shows on a freshly started PC, the first program there.
  const uint32_t available =
      file.size() > h.header_bytes() ? uint32_t(file.size()) - h.header_bytes() : 0;
  const uint32_t loaded = std::min(declared, available);
  const uint16_t image = load_high ? uint16_t(top - image_paragraphs) : uint16_t(psp + 0x10);
  if (loaded) mem.write(at(image), file.subspan(h.header_bytes(), loaded));
  if (o.past_file_end && loaded < declared)
    mem.fill(at(image) + loaded, declared - loaded, *o.past_file_end);

  for (const Relocation& rel : h.relocations) {
    const uint32_t where = uint32_t(rel.segment) * 16 + rel.offset;
    if (where + 2 > loaded) {
      char text[96];
      std::snprintf(text, sizeof text, "relocation %04X:%04X lies outside the load image",
                    rel.segment, rel.offset);
      arena_.release(psp);
      arena_.release(e.segment);
      throw LoadError(text);
    }
    mem.write16(at(image) + where, uint16_t(mem.read16(at(image) + where) + image));
  }

  LoadedProgram lp;
  lp.psp = psp;
  lp.environment = e.segment;
  lp.image_segment = image;
  lp.cs = uint16_t(image + h.cs);
  lp.ip = h.ip;
  lp.ss = uint16_t(image + h.ss);
  lp.sp = h.sp;
  lp.declared_image_bytes = declared;
  lp.loaded_image_bytes = loaded;
  lp.block_paragraphs = uint16_t(wanted);
  program_ = lp;
  current_psp_ = psp;
  return lp;
}

void Dos::fail(Regs& r, uint16_t error) {
  r.ax = error;
  r.flags |= carry;
}

void Dos::int21(Regs& r) {
  switch (r.ah) {
    case 0x01:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x0B:
    case 0x0C:
      return console_function(r);
    case 0x25:  // set vector AL to DS:DX
      m_.set_vector(r.al, FarPtr{r.dx, r.ds});
      return;
    case 0x35: {  // get vector AL into ES:BX
      const FarPtr v = m_.vector(r.al);
      r.es = v.seg;
      r.bx = v.off;
      return;
    }
    case 0x40:
      return write_handle(r);
    case 0x48:
      return allocate(r);
    case 0x49:
      return release(r);
    case 0x4A:
      return resize(r);
    case 0x4C:
      terminate(r.al);
    default: {
      // DOS answers a function it does not have with AL = 0 and nothing else changed.
      char text[80];
      std::snprintf(text, sizeof text, "INT 21h AH=%02Xh: a DOS function not provided, AL = 0",
                    r.ah);
      m_.trace().note(m_.clock().now(), text);
      r.al = 0;
      return;
    }
  }
}

// AH=40h: CX bytes from DS:DX to handle BX. AX = bytes written; CX = 0 writes nothing
// and succeeds.
void Dos::write_handle(Regs& r) {
  const Memory& mem = m_.memory();
  const uint16_t psp = current_psp_;
  const uint8_t sft = r.bx < 20 ? mem.read8(at(psp) + 0x18 + r.bx) : 0xFF;
  if (sft == 0xFF) return fail(r, 6);  // invalid handle
  std::string* sink = nullptr;
  if (r.bx == 1) sink = &stdout_;
  if (r.bx == 2) sink = &stderr_;
  if (r.bx == 0) sink = &console_;
  if (!sink) {
    char text[80];
    std::snprintf(text, sizeof text, "INT 21h AH=40h: handle %u (AUX or PRN) is not emulated",
                  r.bx);
    throw EmulationError(text);
  }
  for (uint16_t i = 0; i < r.cx; ++i)
    sink->push_back(char(mem.far_read8(r.ds, uint16_t(r.dx + i))));
  r.ax = r.cx;
  r.flags &= uint16_t(~carry);
}

// AH=48h: BX paragraphs; AX = segment, or carry with AX = error and BX = the largest
// block there is.
void Dos::allocate(Regs& r) {
  if (m_.config().dos_failures.refuse_allocate) {
    const McbArena::Result probe = arena_.allocate(0xFFFF, 0);
    r.bx = probe.largest;
    return fail(r, dos_error::insufficient_memory);
  }
  const McbArena::Result a = arena_.allocate(r.bx, current_psp_);
  if (a.error) {
    r.bx = a.largest;
    return fail(r, a.error);
  }
  const uint32_t first = at(a.segment);
  m_.guards().release_allocated(first, first + uint32_t(r.bx) * 16);
  r.ax = a.segment;
  r.flags &= uint16_t(~carry);
}

// AH=49h: frees the block at ES.
void Dos::release(Regs& r) {
  if (uint16_t error = arena_.release(r.es)) return fail(r, error);
  r.flags &= uint16_t(~carry);
}

// AH=4Ah: the block at ES to BX paragraphs; on failure BX = the most it can have.
// On success AX holds the block's segment, as DOSBox leaves it.
void Dos::resize(Regs& r) {
  if (m_.config().dos_failures.refuse_resize) {
    r.bx = arena_.joinable_size(r.es);
    return fail(r, dos_error::insufficient_memory);
  }
  const McbArena::Result s = arena_.resize(r.es, r.bx, current_psp_);
  if (s.error) {
    if (s.error == dos_error::insufficient_memory) r.bx = s.largest;
    return fail(r, s.error);
  }
  r.ax = r.es;
  r.flags &= uint16_t(~carry);
}

// ---------------------------------------------------------------------------------
// Console input
//
// The character functions read standard input, which is the console device (CON).
// Its driver reads the keyboard BIOS through INT 16h and keeps one character back: the
// scan code of an extended key, which comes as 00h and then the code on the next read,
// and the Ctrl-C that its Ctrl-Break hook (INT 1Bh) leaves. The word 0000h that the
// BIOS files after a Ctrl-Break is no key and is skipped. While a read waits, DOS
// calls the idle interrupt 28h between its looks at the keyboard.
//
// Functions 01h, 08h and 0Bh (and 0Ch with them) check for breaks: a Ctrl-C that they
// read is echoed as ^C on the console and DOS calls INT 23h through the vector table.
// When the handler returns with the carry clear, DOS starts the function again with the
// registers as the handler left them; with the carry set (a RETF), DOS ends the
// program.

void Dos::console_function(Regs& r) {
  m_.clock().advance(console_request);
  const Regs entry = r;
  if (run_console_function(r)) return;
  r = entry;
  control_c(r);
  int21(r);
}

void Dos::control_c(Regs& r) {
  console_ += "^C\r\n";
  r.flags = uint16_t(r.flags & ~carry);
  m_.call_vector(0x23, r);
  if (r.flags & carry) terminate(0, Termination::ctrl_c);
}

bool Dos::run_console_function(Regs& r) {
  switch (r.ah) {
    case 0x01: {  // read with echo, break check
      const uint8_t c = con_read_waiting();
      if (c == 0x03) return false;
      stdout_.push_back(char(c));
      r.al = c;
      return true;
    }
    case 0x06:  // direct console I/O: DL = FFh reads without waiting, else writes DL
      if (r.dl != 0xFF) {
        stdout_.push_back(char(r.dl));
        r.al = r.dl;
      } else if (con_status()) {
        r.al = con_read();
        r.flags = uint16_t(r.flags & ~zero_flag);
      } else {
        r.al = 0x00;
        r.flags = uint16_t(r.flags | zero_flag);
      }
      return true;
    case 0x07:  // read without echo, no break check
      r.al = con_read_waiting();
      return true;
    case 0x08: {  // read without echo, break check
      const uint8_t c = con_read_waiting();
      if (c == 0x03) return false;
      r.al = c;
      return true;
    }
    case 0x0B: {  // input status, break check: AL = FFh when a character is ready
      const std::optional<uint8_t> c = con_status();
      if (c == 0x03) {
        con_read();
        return false;
      }
      r.al = c ? 0xFF : 0x00;
      return true;
    }
    default: {  // 0Ch: flush the type-ahead, then the input function in AL
      con_flush();
      const uint8_t f = r.al;
      if (f == 0x01 || f == 0x06 || f == 0x07 || f == 0x08) {
        r.ah = f;
        const bool done = run_console_function(r);
        r.ah = 0x0C;
        return done;
      }
      if (f == 0x0A) throw EmulationError("INT 21h AH=0Ch AL=0Ah: buffered input is not emulated");
      r.al = 0x00;
      return true;
    }
  }
}

std::optional<uint8_t> Dos::con_status() {
  if (con_held_) return con_held_;
  for (;;) {
    Regs k{};
    k.ah = uint8_t(con_read_function_ + 1);
    m_.call_vector(0x16, k);
    if (k.flags & zero_flag) return std::nullopt;
    if (k.ax != 0x0000) return k.al == 0xE0 && k.ah ? 0x00 : k.al;
    Regs skip{};
    skip.ah = con_read_function_;
    m_.call_vector(0x16, skip);
  }
}

uint8_t Dos::con_read() {
  for (;;) {
    if (con_held_) {
      const uint8_t c = con_held_;
      con_held_ = 0;
      return c;
    }
    Regs k{};
    k.ah = con_read_function_;
    m_.call_vector(0x16, k);
    if (k.ax == 0x0000) continue;
    const uint8_t c = k.al == 0xE0 && k.ah ? 0x00 : k.al;
    if (c == 0x00) con_held_ = k.ah;
    return c;
  }
}

uint8_t Dos::con_read_waiting() {
  m_.keyboard().wait_until(
      [this] {
        if (con_status()) return true;
        Regs idle{};
        m_.call_vector(0x28, idle);
        return false;
      },
      "DOS console input");
  return con_read();
}

void Dos::con_flush() {
  con_held_ = 0;
  for (;;) {
    Regs k{};
    k.ah = uint8_t(con_read_function_ + 1);
    m_.call_vector(0x16, k);
    if (k.flags & zero_flag) return;
    Regs take{};
    take.ah = con_read_function_;
    m_.call_vector(0x16, take);
  }
}

// ---------------------------------------------------------------------------------

uint16_t Dos::install_resident(const std::string& name, uint16_t paragraphs) {
  if (program_) throw std::logic_error("a resident program is loaded before the program");
  if (paragraphs < 0x10) throw std::invalid_argument("a resident block holds at least its prefix");
  const McbArena::Result a = arena_.allocate(paragraphs, current_psp_);
  if (a.error) throw std::invalid_argument("no memory for the resident program");
  const uint16_t psp = a.segment;
  arena_.set_owner(psp, psp);
  arena_.set_name(psp, name);
  write_psp(psp, interpreter_psp_, 0, uint16_t(psp + paragraphs), LoadOptions{});
  return psp;
}

uint16_t Dos::allocate_for(uint16_t owner, uint16_t paragraphs) {
  const McbArena::Result a = arena_.allocate(paragraphs, owner);
  return a.error ? 0 : a.segment;
}

// The end of the program: DOS notes what it still owned, puts back the terminate,
// Ctrl-C and critical-error vectors from its PSP and releases its memory.
void Dos::terminate(uint8_t code, Termination how) {
  const uint16_t psp = current_psp_;
  if (psp == interpreter_psp_) throw EmulationError("terminate without a running program");
  ExitReport report;
  report.code = code;
  report.how = how;
  for (const Mcb& b : arena_.blocks())
    if (b.owner == psp) report.blocks_owned.push_back(b);
  const Memory& mem = m_.memory();
  m_.set_vector(0x22, mem.far_read_pointer(psp, 0x0A));
  m_.set_vector(0x23, mem.far_read_pointer(psp, 0x0E));
  m_.set_vector(0x24, mem.far_read_pointer(psp, 0x12));
  for (const Mcb& b : report.blocks_owned) arena_.release(b.block());
  exit_ = std::move(report);
  current_psp_ = mem.read16(at(psp) + 0x16);
  throw ProgramExit{code};
}

}  // namespace emupc
