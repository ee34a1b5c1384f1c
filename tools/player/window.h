// The player's window: the emulated monitor, scaled to 4:3 in whatever size the window
// has, and the host keyboard as the emulated one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/player/host_keys.h"
#include "tools/player/session.h"
#include "tools/player/window_module.h"

namespace player {

class Window : public Monitor {
 public:
  // Opens the window, loading the window module (window_module.h) first; nullptr, with
  // the reason in `why`, when there is no display or the module cannot be loaded.
  static std::unique_ptr<Window> open(const WindowOptions& options, std::string& why);

  void set_title(const std::string& title) { host_->set_title(title); }
  // Whether the window is on a screen somebody looks at (HostWindow::on_screen).
  bool on_screen() const { return host_->on_screen(); }
  void show(const emupc::RgbImage& screen) override { host_->show(screen); }
  bool poll(std::vector<emupc::Keystroke>& keys) override;

 private:
  explicit Window(std::unique_ptr<HostWindow> host) : host_(std::move(host)) {}
  std::unique_ptr<HostWindow> host_;
  std::vector<HostKey> pressed_;
};

}  // namespace player
