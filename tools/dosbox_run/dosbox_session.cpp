/*
 * Runs a batch of DOS programs in one emulator start and reads their results back from files.
 * run_batch checks that the tools exist, fills a fresh directory, starts the emulator through
 * run_logged and turns the files left there into one Outcome per program. A caller may then fetch
 * further files with read_result_file, and should do so before remove_dir. The signal handler and
 * run_logged share pending_signal and running_child, so that a caught signal ends the child and
 * not this process; run_batch also looks at pending_signal before it starts anything.
 */
#include "tools/dosbox_run/dosbox_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace dosbox {
namespace fs = std::filesystem;

namespace {

// Static storage: the span that machine_types() returns stays valid for the life of the program.
constexpr const char* machine_names[] = {"svga_et4000", "svga_paradise", "svga_et3000", "svga_s3",
                                         "vgaonly",     "ega",           "cga",         "hercules"};

// Set by the signal handler: the signal, and the process that a run is waiting for.
volatile sig_atomic_t pending_signal = 0;
volatile sig_atomic_t running_child = 0;

// The signal is stored before the child is looked up, while run_logged stores the child before it
// looks at the signal. Whichever comes first, one of the two sides sees both values and sends
// SIGTERM. Only an assignment and kill() happen here because a handler may call nothing but
// async-signal-safe functions.
void pass_signal_on(int signal_number) {
  pending_signal = signal_number;
  const pid_t child = pid_t(running_child);
  // With 0, kill() would signal this process's whole group, so 0 in running_child has to mean that
  // there is no child.
  if (child > 0) kill(child, SIGTERM);
}

void write_file(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_text(const fs::path& path, const std::string& text) {
  write_file(path, text.data(), text.size());
}

// DOSBox creates files under the names that DOS passes, in upper case; look them up
// without regard to case all the same.
std::optional<std::string> read_dos_file(const fs::path& dir, const std::string& name) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string found = entry.path().filename().string();
    // Equal lengths make every index of `found` valid in `name` as well.
    if (found.size() != name.size()) continue;
    bool same = true;
    // toupper is undefined for negative values other than EOF, and char may be signed, hence the
    // casts to uint8_t.
    for (size_t i = 0; i < found.size(); ++i)
      same = same && std::toupper(uint8_t(found[i])) == std::toupper(uint8_t(name[i]));
    if (!same) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  return std::nullopt;
}

// A name of 1 to 8 characters with, optionally, a dot and an extension of 1 to 3.
bool dos_file_name(const std::string& name) {
  // Without a dot, find gives npos and the whole name becomes the base. "README" and "DOSRUN.COM"
  // pass; "NAME." fails because a dot needs an extension after it, and "A.B.C" fails on the second
  // dot, although its extension "B.C" is only 3 characters long.
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  return !base.empty() && base.size() <= 8 && ext.size() <= 3 &&
         ext.find('.') == std::string::npos && (dot == std::string::npos || !ext.empty());
}

bool executable_on_path(const std::string& program) {
  // A name with a slash is taken as a path and not looked up in PATH, as a shell does it.
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  return false;
}

// The [autoexec] section drives the run: it mounts the working directory as C:, runs RUN.BAT and
// leaves the emulator. `call` matters, since a batch file started without it would not return to
// the `exit` line. The mount path is quoted so that blanks in it do not split it.
std::string configuration(const Session& s, const fs::path& dir) {
  std::ostringstream c;
  c << "[sdl]\nusescancodes=false\n"
    << "[dosbox]\nmachine=" << s.machine << "\nmemsize=16\n"
    << "[cpu]\ncore=" << s.core << "\ncputype=auto\ncycles=" << s.cycles << "\n"
    << "[mixer]\nnosound=true\n"
    << "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
    << "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\n"
    << "[serial]\nserial1=disabled\nserial2=disabled\n"
    << "[dos]\nkeyboardlayout=none\n"
    << "[autoexec]\nmount c \"" << dir.string() << "\"\nc:\ncall RUN.BAT\nexit\n";
  return c.str();
}

// Runs `argv` with SDL kept off any display and sound device; output goes to `log`.
// Returns the exit status as a shell would report it.
int run_logged(const std::vector<std::string>& argv, const fs::path& log) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    // An inherited value is dropped, not just followed by the new one: with two entries of the
    // same name, a lookup usually finds the first.
    if (v.rfind("SDL_VIDEODRIVER=", 0) == 0 || v.rfind("SDL_AUDIODRIVER=", 0) == 0) continue;
    env_strings.push_back(v);
  }
  env_strings.push_back("SDL_VIDEODRIVER=dummy");
  env_strings.push_back("SDL_AUDIODRIVER=dummy");
  // These arrays point into env_strings and argv_copy, so both must be complete before the
  // pointers are taken and must outlive the spawn call. Both arrays end with a null pointer, as
  // exec requires.
  std::vector<char*> envp, args;
  for (auto& v : env_strings) envp.push_back(v.data());
  envp.push_back(nullptr);
  // posix_spawnp wants pointers to non-const char, which the const `argv` cannot give.
  std::vector<std::string> argv_copy = argv;
  for (auto& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in the order they were added: handle 1 is already the log here, so handle 2
  // joins it in the same file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself. 127 is what a shell reports for a command it
  // cannot start.
  if (rc != 0) return 127;
  // A signal that came while the child was being started is passed on here; `timeout`
  // passes it to DOSBox and kills DOSBox 5 s later if it has not ended.
  running_child = pid;
  if (pending_signal != 0) kill(pid, SIGTERM);
  int status = 0;
  // A caught signal interrupts the wait with EINTR. The loop then waits again, so the child is
  // reaped before this function returns.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      running_child = 0;
      return 127;
    }
  }
  running_child = 0;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL (9) gives 137, the value that run_batch compares with as 128 + 9.
  return 128 + WTERMSIG(status);
}

// Handle 2 is kept even when there is no return code, so the output of a program that never ended
// is not lost. The .COD text is a number, or 'E' and a number when EXEC failed: "0" gives
// exit_code 0, "E2" gives exec_error 2. In both cases `finished` is true, so callers have to look
// at which of the two is set.
Outcome read_outcome(const fs::path& dir, const std::string& name) {
  Outcome o;
  const auto code = read_dos_file(dir, name + ".COD");
  const auto err = read_dos_file(dir, name + ".ERR");
  if (err) o.handle2 = *err;
  if (!code || code->empty()) return o;
  o.finished = true;
  const std::string& text = *code;
  const bool exec_failed = text[0] == 'E';
  try {
    // stoi throws before the assignment when there is no number or it does not fit an int, so
    // neither field is set then. It stops at the first character after the digits, which lets a
    // line end follow.
    const int value = std::stoi(exec_failed ? text.substr(1) : text);
    (exec_failed ? o.exec_error : o.exit_code) = value;
  } catch (const std::exception&) {
    o.finished = false;  // unreadable: treated as not finished
  }
  return o;
}

// Empty when the session's emulator can be started, else what is missing.
std::string missing_emulator(const Session& session) {
  // DOSBox needs one program. DOSBox-X needs node and also the npm package, which is looked for in
  // node_modules beside the runner script.
  if (session.emulator == Emulator::dosbox) {
    if (executable_on_path(session.dosbox)) return "";
    return "'" + session.dosbox +
           "' not found: install DOSBox (Debian package dosbox; scripts/setup.sh installs it)";
  }
  if (!executable_on_path(session.node))
    return "'" + session.node +
           "' not found: install Node.js (Debian package nodejs; scripts/setup.sh installs it)";
  const fs::path package =
      fs::path(DOSBOX_X_RUNNER_PATH).parent_path() / "node_modules" / "emulators" / "package.json";
  if (!fs::exists(package))
    return "DOSBox-X not installed: no " + package.string() +
           " (npm ci in tools/dosbox_x; scripts/setup.sh does it)";
  return "";
}

}  // namespace

std::span<const char* const> machine_types() { return machine_names; }

const std::map<std::string, Emulator>& emulator_names() {
  static const std::map<std::string, Emulator> names = {{"dosbox", Emulator::dosbox},
                                                        {"dosbox-x", Emulator::dosbox_x}};
  return names;
}

std::string emulator_label(Emulator emulator) {
  return emulator == Emulator::dosbox_x ? "DOSBox-X" : "DOSBox";
}

// Failures come out in two ways: missing tools, a signal, a timeout or a bad exit status set
// `error`, while a bad name or a failed write throws. The checks come before the directory is
// made, so their early returns leave `dir` empty and there is nothing to remove.
BatchResult run_batch(const Session& session, const std::vector<Program>& programs,
                      const std::vector<File>& files) {
  BatchResult result;
  // Nothing sets pending_signal back to 0, so one caught signal refuses all later batches too.
  if (pending_signal != 0) {
    result.error = "stopped by signal " + std::to_string(int(pending_signal));
    return result;
  }
  if (const std::string missing = missing_emulator(session); !missing.empty()) {
    result.error = missing;
    return result;
  }
  // Both emulators are started under `timeout`, so it is needed whichever one is chosen.
  if (!executable_on_path("timeout")) {
    result.error = "'timeout' (coreutils) not found";
    return result;
  }
  std::ifstream dosrun(session.dosrun_com, std::ios::binary);
  const std::string dosrun_bytes(std::istreambuf_iterator<char>(dosrun), {});
  // A file that cannot be opened reads as empty, so this one test covers a missing and an empty
  // DOSRUN.COM.
  if (dosrun_bytes.empty()) {
    result.error = "cannot read " + session.dosrun_com;
    return result;
  }

  // mkdtemp replaces the six X in place; afterwards `pattern` holds the real path.
  std::string pattern = (fs::temp_directory_path() / "dosbox_run.XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    result.error = "cannot create a temporary directory";
    return result;
  }
  const fs::path dir = pattern;
  result.dir = dir.string();
  const fs::path conf = dir / "dosbox.conf";
  try {
    write_text(dir / "DOSRUN.COM", dosrun_bytes);
    for (const File& f : files) {
      if (!dos_file_name(f.name))
        throw std::invalid_argument("not a DOS file name: '" + f.name + "'");
      write_file(dir / f.name, f.bytes.data(), f.bytes.size());
    }
    std::string batch = "@ECHO OFF\r\n";
    for (const Program& p : programs) {
      if (p.name.empty() || p.name.size() > 8)
        throw std::invalid_argument("not a DOS base name: '" + p.name + "'");
      if (p.extension != "EXE" && p.extension != "COM")
        throw std::invalid_argument("not a program extension: '" + p.extension + "'");
      const std::string file_name = p.name + "." + p.extension;
      write_file(dir / file_name, p.file.data(), p.file.size());
      // For name OPRUN, extension COM and tail "A.OPS" the line is "DOSRUN.COM OPRUN.ERR OPRUN.COD
      // OPRUN.COM A.OPS". read_outcome builds the same .ERR and .COD names from the base name, so
      // the names within a batch must differ.
      batch += "DOSRUN.COM " + p.name + ".ERR " + p.name + ".COD " + file_name;
      if (!p.tail.empty()) batch += " " + p.tail;
      batch += "\r\n";
    }
    write_text(dir / "RUN.BAT", batch);
    write_text(conf, configuration(session, dir));
  } catch (...) {
    // The caller gets no result when an exception leaves, and so could not learn which directory
    // to delete.
    remove_dir(result);
    throw;
  }

  const auto start = std::chrono::steady_clock::now();
  const std::string limit = std::to_string(session.time_limit_seconds);
  const bool dosbox_x = session.emulator == Emulator::dosbox_x;
  // The runner script keeps the time limit itself (and ends with 124, as timeout does),
  // so that it can still write back what the programs wrote; the outer limit is for a
  // script that hangs.
  const int status =
      dosbox_x ? run_logged({"timeout", "-k", "5", std::to_string(session.time_limit_seconds + 30),
                             session.node, DOSBOX_X_RUNNER_PATH, dir.string(), limit},
                            dir / "runner.log")
               : run_logged({"timeout", "-k", "5", limit, session.dosbox, "-conf", conf.string(),
                             "-noconsole", "-exit"},
                            dir / "dosbox.log");
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const std::string name = emulator_label(session.emulator);
  // The signal is tested first because a run ended by it can also leave a nonzero status, which
  // would hide the cause. 124 is timeout's own status for an expired limit; 137 appears when it
  // had to use SIGKILL.
  if (pending_signal != 0)
    result.error = "stopped by signal " + std::to_string(int(pending_signal));
  else if (status == 124 || status == 128 + 9)
    result.error = name + " did not finish within " + limit + " s";
  else if (status != 0)
    result.error = name + " ended with status " + std::to_string(status) +
                   " (log: " + (dir / (dosbox_x ? "runner.log" : "dosbox.log")).string() + ")";

  // Outcomes are read even when `error` is set, so programs that ended before a timeout can still
  // report. Their order is that of `programs`, and callers rely on the index.
  for (const Program& p : programs) result.outcomes.push_back(read_outcome(dir, p.name));
  return result;
}

std::optional<std::vector<uint8_t>> read_result_file(const BatchResult& result,
                                                     const std::string& name) {
  // An empty `dir` means that the batch never got a directory; listing it would throw. The same
  // happens after remove_dir, which leaves `dir` set.
  if (result.dir.empty()) return std::nullopt;
  const auto text = read_dos_file(result.dir, name);
  if (!text) return std::nullopt;
  return std::vector<uint8_t>(text->begin(), text->end());
}

void remove_dir(const BatchResult& result) {
  // File system errors go into `ignored`, so that cleaning up in run_batch does not replace the
  // exception under way.
  std::error_code ignored;
  if (!result.dir.empty()) fs::remove_all(result.dir, ignored);
}

void stop_runs_on_signals() {
  struct sigaction action {};
  action.sa_handler = pass_signal_on;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the wait for DOSBox sees EINTR and goes on
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

int caught_signal() { return int(pending_signal); }

void end_by_caught_signal() {
  const int s = int(pending_signal);
  if (s == 0) return;
  // With pass_signal_on still installed, the raise would only be recorded again and the process
  // would go on.
  std::signal(s, SIG_DFL);
  std::raise(s);
}

std::string visible(const std::string& bytes) {
  std::string out;
  for (const char ch : bytes) {
    // Without the cast, a byte such as 0xE9 could be negative and print as FFFFFFE9.
    const auto c = uint8_t(ch);
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\\')
      out += "\\\\";
    else if (c >= 0x20 && c < 0x7F)
      out += char(c);
    else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace dosbox
