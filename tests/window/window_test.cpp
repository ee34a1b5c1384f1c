// picexe play in a window on a real X server (Xvfb, one for the test run: the xvfb
// fixture), used as an operator uses it: the test waits for the window, reads its
// pixels back from the server until they are the picture, and presses keys through the
// XTEST extension or closes the window as a window manager asks a client to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/image.h"
#include "tests/support/operator_cases.h"
#include "tests/support/picexe_tool.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using cases::OperatorPicture;

// How long one step (a window to appear, a picture to be complete, the program to end
// after its key) may take before the test gives up: generous, for a sanitized build on
// a machine that runs other tests at the same time.
constexpr auto patience = 120s;
// How long the operator looks at the picture before pressing a key: far longer than
// the viewer takes to begin reading keys (a timer tick) or than a wait that expires at
// once (the fault this guards against) lasts.
constexpr auto looking_time = 1500ms;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The fixture's server, else the DISPLAY the test was started with.
std::string display_name() {
  std::string name;
  if (std::ifstream in(XVFB_DISPLAY_FILE); in >> name) return name;
  const char* d = std::getenv("DISPLAY");
  return d ? d : "";
}

// X errors are the test's to report, not a reason to end the test program, as Xlib's
// default handler would: the windows a test looks through while it searches can go away
// between two requests (SDL makes short-lived ones of its own), so only those on the
// player's window count.
std::vector<XID> x_error_resources;
int record_x_error(Display*, XErrorEvent* e) {
  x_error_resources.push_back(e->resourceid);
  return 0;
}

size_t x_errors_on(Window w) {
  return size_t(std::count(x_error_resources.begin(), x_error_resources.end(), w));
}

// One picexe run, started with its own environment: the test's X display, no other.
class PlayerProcess {
 public:
  PlayerProcess(const fs::path& tool, const std::vector<std::string>& args,
                const std::string& display, const fs::path& dir)
      : out_(dir / "stdout"), err_(dir / "stderr") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
          v.rfind("SDL_VIDEODRIVER=", 0) != 0 && v.rfind("ASAN_OPTIONS=", 0) != 0)
        env.push_back(v);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("SDL_AUDIODRIVER=dummy");
    // The X, D-Bus and GL libraries that SDL loads for a window leave memory behind at
    // exit, which a sanitized build would report; play's own code is leak-checked in the
    // runs under SDL's dummy driver.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                  "detect_leaks=0");
    std::vector<char*> envp, argv;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {tool.string()};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    started_ = Clock::now();
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~PlayerProcess() {
    if (running()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  PlayerProcess(const PlayerProcess&) = delete;
  PlayerProcess& operator=(const PlayerProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  Clock::time_point start_time() const { return started_; }
  Clock::time_point end_time() const { return ended_; }

  bool running() {
    if (!started() || status_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = Clock::now();
      status_ = status;
      return false;
    }
    return true;
  }
  // The exit code, once the process has ended by `deadline`; -1 when it was ended by a
  // signal; nothing while it still runs.
  std::optional<int> exit_code_by(Clock::time_point deadline) {
    while (running() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    if (!status_) return std::nullopt;
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
  }
  std::string err() const { return picexe_test::slurp(err_); }

 private:
  fs::path out_, err_;
  pid_t pid_ = 0;
  std::optional<int> status_;
  Clock::time_point started_, ended_;
};

// The connection to the server, as a window manager and an operator use it.
class XServer {
 public:
  explicit XServer(const std::string& name) : d_(XOpenDisplay(name.c_str())) {
    XSetErrorHandler(record_x_error);
  }
  ~XServer() {
    if (d_) XCloseDisplay(d_);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  Display* display() const { return d_; }
  bool has_xtest() const {
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(d_, &event, &error, &major, &minor);
  }

  // The mapped top-level window of the process `pid` (SDL names its process in
  // _NET_WM_PID), waiting for it until `deadline`.
  std::optional<Window> window_of(pid_t pid, Clock::time_point deadline,
                                  const std::function<bool()>& alive) {
    const Atom pid_atom = XInternAtom(d_, "_NET_WM_PID", False);
    do {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      std::optional<Window> found;
      if (XQueryTree(d_, DefaultRootWindow(d_), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i)
          if (cardinal(children[i], pid_atom) == uint64_t(pid) && viewable(children[i]))
            found = children[i];
        XFree(children);
      }
      if (found) return found;
      std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline && alive());
    return std::nullopt;
  }

  bool viewable(Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d_, w, &a) && a.map_state == IsViewable;
  }

  std::string title(Window w) {
    const Atom name = XInternAtom(d_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d_, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(d_, w, name, 0, 1024, False, utf8, &type, &format, &items, &after,
                           &data) == Success &&
        data) {
      text.assign(reinterpret_cast<const char*>(data), items);
      XFree(data);
    }
    return text;
  }

  // What the window shows, as the server holds it; empty when the window is gone.
  builder::RgbImage pixels(Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d_, w, &a)) return {};
    XImage* image =
        XGetImage(d_, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return {};
    builder::RgbImage out(a.width, a.height);
    const auto channel = [](unsigned long pixel, unsigned long mask) {
      if (!mask) return uint8_t(0);
      while (!(mask & 1)) {
        mask >>= 1;
        pixel >>= 1;
      }
      return uint8_t((pixel & mask) * 255 / mask);
    };
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        uint8_t* q = out.at(x, y);
        q[0] = channel(p, image->red_mask);
        q[1] = channel(p, image->green_mask);
        q[2] = channel(p, image->blue_mask);
      }
    XDestroyImage(image);
    return out;
  }

  // The keyboard focus to the window, as a click on it gives with a window manager.
  void focus(Window w) {
    XSetInputFocus(d_, w, RevertToPointerRoot, CurrentTime);
    XSync(d_, False);
  }

  // Keys pressed together through XTEST (Control_L, c: Ctrl-C), released in turn.
  void press(const std::vector<KeySym>& keys) {
    for (KeySym k : keys) XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, k), True, CurrentTime);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
      XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, *k), False, CurrentTime);
    XSync(d_, False);
  }

  // What a window manager sends when the operator clicks the window's close button.
  void close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d_, w, False, NoEventMask, &e);
    XSync(d_, False);
  }

 private:
  std::optional<uint64_t> cardinal(Window w, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<uint64_t> value;
    if (XGetWindowProperty(d_, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data) {
      if (format == 32 && items == 1) value = uint64_t(*reinterpret_cast<unsigned long*>(data));
      XFree(data);
    }
    return value;
  }

  Display* d_;
};

std::string rgb_text(const uint8_t* p) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X%02X%02Xh", p[0], p[1], p[2]);
  return text;
}

// Whether the window shows `picture` as the player draws it with --scale nearest: the
// largest 4:3 area in the middle, each pixel the picture's pixel under its centre.
// Where a centre falls within a hundredth of a pixel of a border between two picture
// pixels, either one is taken: renderers round that case each their own way. Empty
// when it does; else how it differs.
std::string difference_from(const builder::RgbImage& window, const builder::RgbImage& picture) {
  if (window.width == 0) return "the window is gone";
  int aw = window.width, ah = window.width * 3 / 4;
  if (window.width * 3 > window.height * 4) {
    ah = window.height;
    aw = window.height * 4 / 3;
  }
  const int ax = (window.width - aw) / 2, ay = (window.height - ah) / 2;
  const auto sources = [](int at, int area, int size) {
    const double u = (at + 0.5) * size / area;
    int a = int(u - 0.01), b = int(u + 0.01);
    return std::pair{std::min(a, size - 1), std::min(b, size - 1)};
  };
  size_t wrong = 0;
  std::string first;
  for (int y = 0; y < window.height; ++y)
    for (int x = 0; x < window.width; ++x) {
      const uint8_t* got = window.at(x, y);
      bool right = false;
      std::string want;
      if (x < ax || x >= ax + aw || y < ay || y >= ay + ah) {
        const uint8_t black[3] = {0, 0, 0};
        right = std::equal(got, got + 3, black);
        want = "black";
      } else {
        const auto [x0, x1] = sources(x - ax, aw, picture.width);
        const auto [y0, y1] = sources(y - ay, ah, picture.height);
        for (int sy : {y0, y1})
          for (int sx : {x0, x1}) right = right || std::equal(got, got + 3, picture.at(sx, sy));
        want = rgb_text(picture.at(x0, y0));
      }
      if (!right && wrong++ == 0)
        first = "first at (" + std::to_string(x) + ", " + std::to_string(y) +
                "): " + rgb_text(got) + ", expected " + want;
    }
  return wrong ? std::to_string(wrong) + " of " + std::to_string(window.width * window.height) +
                     " pixels differ, " + first
               : "";
}

enum class Act : uint8_t { none, escape, letter_n, enter, ctrl_c, close };

std::vector<KeySym> keys_of(Act a) {
  switch (a) {
    case Act::escape:
      return {XK_Escape};
    case Act::letter_n:
      return {XK_n};
    case Act::enter:
      return {XK_Return};
    case Act::ctrl_c:
      return {XK_Control_L, XK_c};
    default:
      return {};
  }
}

class PlayerWindow : public picexe_test::PicexeTool {
 protected:
  void SetUp() override {
    PicexeTool::SetUp();
    if (HasFatalFailure()) return;
    display_ = display_name();
    ASSERT_FALSE(display_.empty())
        << "no X server: run through ctest (its xvfb fixture starts one) or set DISPLAY";
    x_ = std::make_unique<XServer>(display_);
    ASSERT_NE(x_->display(), nullptr) << "cannot open X display " << display_;
    ASSERT_TRUE(x_->has_xtest()) << display_ << " has no XTEST extension";
  }

  fs::path write_picture(OperatorPicture p) {
    const std::vector<uint8_t> file = cases::operator_picture_file(p);
    picture_ = builder::extract_picture(file, builder::inspect(file)).shown;
    return write("SAMPLE.EXE", file);
  }

  std::unique_ptr<PlayerProcess> start(const std::vector<std::string>& args) {
    auto p = std::make_unique<PlayerProcess>(tool_, args, display_, dir_);
    EXPECT_TRUE(p->started()) << tool_;
    return p;
  }

  std::optional<Window> window_of(PlayerProcess& p) {
    const std::optional<Window> w =
        x_->window_of(p.pid(), Clock::now() + patience, [&p] { return p.running(); });
    if (w) x_->focus(*w);
    return w;
  }

  // Waits until the window shows the picture; the difference when it never did.
  std::string wait_for_picture(PlayerProcess& p, Window w) {
    const Clock::time_point deadline = Clock::now() + patience;
    std::string difference;
    do {
      difference = difference_from(x_->pixels(w), picture_);
      if (difference.empty()) return "";
      std::this_thread::sleep_for(50ms);
    } while (Clock::now() < deadline && p.running());
    return difference;
  }

  // The operator's act, and again each second while the program goes on: a key that
  // came while the viewer was still in its first tick is read and dropped, as on DOS.
  std::optional<int> act_until_end(PlayerProcess& p, Window w, Act a) {
    const Clock::time_point deadline = Clock::now() + patience;
    for (;;) {
      if (a == Act::close)
        x_->close(w);
      else
        x_->press(keys_of(a));
      if (std::optional<int> code = p.exit_code_by(std::min(deadline, Clock::now() + 1s)))
        return code;
      if (Clock::now() >= deadline || a == Act::close) return p.exit_code_by(deadline);
    }
  }

  std::string display_;
  std::unique_ptr<XServer> x_;
  builder::RgbImage picture_;
};

// --- A run to its end --------------------------------------------------------------

struct EndCase {
  const char* name;
  OperatorPicture picture;
  const char* tail;  // the DOS command tail
  Act act;           // what the operator does once the picture is complete
  int exit_code;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

const EndCase end_cases[] = {
    {"NoLimitThenEsc", OperatorPicture::shipped_12, "", Act::escape, 0},
    {"KeyListThenN", OperatorPicture::shipped_12, "/KYN", Act::letter_n, 2},
    {"CtrlC", OperatorPicture::shipped_12, "", Act::ctrl_c, 255},
    {"WindowClosed", OperatorPicture::shipped_12, "", Act::close, 254},
    {"TimeLimitEndsByItself", OperatorPicture::shipped_12, "/T2", Act::none, 0},
    // 640x350 on a 4:3 monitor: rows drawn taller than columns are wide.
    {"Mode10ThenEsc", OperatorPicture::shipped_10, "", Act::escape, 0},
};

class PlayerWindowEnd : public PlayerWindow, public testing::WithParamInterface<EndCase> {};

// The window shows the picture scaled from extract's; without a time limit it waits as
// long as the operator looks, and the operator's key, Ctrl-C or the window's close
// button ends the run with its exit code; a time limit ends it by itself.
TEST_P(PlayerWindowEnd, ShowsThePictureAndEndsAsTheOperatorSays) {
  const EndCase& c = GetParam();
  const fs::path exe = write_picture(c.picture);
  std::vector<std::string> args = {"play", exe.string(), "--scale", "nearest"};
  if (*c.tail) args.insert(args.end(), {"--", c.tail});
  const std::unique_ptr<PlayerProcess> p = start(args);
  ASSERT_TRUE(p->started());
  const std::optional<Window> w = window_of(*p);
  ASSERT_TRUE(w.has_value()) << "no window; " << p->err();
  EXPECT_EQ(wait_for_picture(*p, *w), "") << p->err();
  const Clock::time_point seen = Clock::now();

  std::optional<int> code;
  if (c.act == Act::none) {
    code = p->exit_code_by(Clock::now() + patience);
    ASSERT_TRUE(code.has_value()) << "still running after " << seconds(patience) << " s";
    // The limit counts from the viewer's wait, which begins once the picture is complete:
    // never shorter than the limit, and not much longer than it after the picture.
    const double total = seconds(p->end_time() - p->start_time());
    const double after_picture = seconds(p->end_time() - seen);
    std::printf("/T2: %.2f s from the start, %.2f s after the picture was seen\n", total,
                after_picture);
    EXPECT_GE(total, 2.0);
    EXPECT_LE(after_picture, 2.0 + 10.0);
  } else {
    std::this_thread::sleep_for(looking_time);
    ASSERT_TRUE(p->running()) << "ended before the operator acted: " << p->err();
    code = act_until_end(*p, *w, c.act);
  }
  ASSERT_TRUE(code.has_value()) << "still running after the operator's act";
  EXPECT_EQ(*code, c.exit_code) << p->err();
  EXPECT_EQ(p->err(), "");
  EXPECT_EQ(x_errors_on(*w), 0u);
}

INSTANTIATE_TEST_SUITE_P(Runs, PlayerWindowEnd, testing::ValuesIn(end_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- --hold ------------------------------------------------------------------------

struct HoldCase {
  const char* name;
  const char* tail;
  Act act;  // what ends the hold
  int exit_code;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

const HoldCase hold_cases[] = {
    {"TimeLimitThenKey", "/T1", Act::enter, 0},
    // Closing the held window is no longer closing it on a running program: the exit
    // code stays the program's.
    {"TimeLimitThenClose", "/T1", Act::close, 0},
    // A refusal ends the program before the screen changes: the held window shows the
    // operator's screen and the exit code is the refusal's.
    {"RefusalThenKey", "/F", Act::enter, 255},
};

class PlayerWindowHold : public PlayerWindow, public testing::WithParamInterface<HoldCase> {};

// After the program ends the window stays open, as the viewer left the screen, its
// title saying so, until a key or the window is closed.
TEST_P(PlayerWindowHold, KeepsTheScreenUntilAKeyOrClose) {
  const HoldCase& c = GetParam();
  const fs::path exe = write_picture(OperatorPicture::shipped_12);
  const std::unique_ptr<PlayerProcess> p =
      start({"play", exe.string(), "--scale", "nearest", "--hold", "--", c.tail});
  ASSERT_TRUE(p->started());
  const std::optional<Window> w = window_of(*p);
  ASSERT_TRUE(w.has_value()) << "no window; " << p->err();

  const std::string ended = "ended with exit code " + std::to_string(c.exit_code);
  const Clock::time_point deadline = Clock::now() + patience;
  while (x_->title(*w).find(ended) == std::string::npos && p->running() && Clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_NE(x_->title(*w).find(ended), std::string::npos) << x_->title(*w) << "; " << p->err();
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(p->running()) << "the window did not stay open: " << p->err();

  // The operator's text screen as the viewer gave it back, not the picture: lit cells
  // only in the top rows (the cursor on the line below the command; after a refusal the
  // command line itself), the rest black.
  const builder::RgbImage held = x_->pixels(*w);
  ASSERT_GT(held.width, 0);
  EXPECT_NE(difference_from(held, picture_), "");
  size_t lit_top = 0, lit_rest = 0;
  for (int y = 0; y < held.height; ++y)
    for (int x = 0; x < held.width; ++x) {
      const uint8_t* q = held.at(x, y);
      if (q[0] || q[1] || q[2]) ++(y < held.height / 10 ? lit_top : lit_rest);
    }
  EXPECT_GT(lit_top, 0u);
  EXPECT_EQ(lit_rest, 0u);

  const std::optional<int> code = act_until_end(*p, *w, c.act);
  ASSERT_TRUE(code.has_value()) << "the held window did not close";
  EXPECT_EQ(*code, c.exit_code) << p->err();
  EXPECT_EQ(x_errors_on(*w), 0u);
}

INSTANTIATE_TEST_SUITE_P(Runs, PlayerWindowHold, testing::ValuesIn(hold_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
