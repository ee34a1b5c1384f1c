#include "tools/player/window.h"

#include "emupc/keyboard.h"
#include "tools/modules/module_loader.h"

namespace player {

namespace {

// The module's entry, once loaded. It stays loaded for the rest of the process: SDL keeps
// state of its own until the process ends.
OpenHostWindow* load_window_module(std::string& why) {
  static OpenHostWindow* entry = nullptr;
  if (!entry)
    entry = reinterpret_cast<OpenHostWindow*>(
        modules::module_entry(WINDOW_MODULE_NAME, open_host_window_entry, "window module", why));
  return entry;
}

}  // namespace

std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string& why) {
  OpenHostWindow* open_host = load_window_module(why);
  if (!open_host) return nullptr;
  std::unique_ptr<HostWindow> host(open_host(options, why));
  if (!host) return nullptr;
  return std::unique_ptr<Window>(new Window(std::move(host)));
}

bool Window::poll(std::vector<emupc::Keystroke>& keys) {
  pressed_.clear();
  const bool open = host_->poll(pressed_);
  for (const HostKey& k : pressed_)
    if (const std::optional<emupc::Keystroke> key = keystroke_for(k)) keys.push_back(*key);
  return open;
}

}  // namespace player
