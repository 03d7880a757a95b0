#pragma once

// Start at sign-in on Linux: an XDG autostart entry, "<autostart folder>/qelt-desktop.desktop",
// whose command is the program's executable followed by "--hidden". And restarting the program by
// running its executable again in place of this process.
//
// Any thread (they touch only files and the process image).

#include "platform/desktop.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qelt::platform {

namespace fs = std::filesystem;

class XdgAutostart final : public Autostart {
  public:
    // `folder`: $XDG_CONFIG_HOME/autostart; `executable`: the program's absolute path.
    XdgAutostart(fs::path folder, fs::path executable);
    // The folder of this user ($XDG_CONFIG_HOME or ~/.config, then "autostart").
    static fs::path user_folder();

    Status enable() override;
    Status disable() override;
    // True when the entry exists, is not hidden, and its command ends in "--hidden".
    Result<bool> is_enabled() override;

    fs::path entry_path() const { return folder_ / "qelt-desktop.desktop"; }
    // The entry's text.
    std::string entry_text() const;

  private:
    fs::path folder_;
    fs::path executable_;
};

// Runs the program again with `argv` in place of this process (exec), after `before` (which
// saves and releases what must not outlive the process: stores, the single-instance socket).
class ExecRestart final : public ProcessControl {
  public:
    ExecRestart(fs::path executable, std::vector<std::string> argv, std::function<void()> before = {});
    Status restart() override;

  private:
    fs::path executable_;
    std::vector<std::string> argv_;
    std::function<void()> before_;
};

} // namespace qelt::platform
