#pragma once

// In-memory desktop pieces for the platform services: each records its calls and answers what the
// test told it to. Dialogs and menus answer at once with the scripted answer, or are held until
// the test calls `answer_*` when `hold` is set.
//
// Main thread only, like the interfaces.

#include "platform/desktop.hpp"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qelt::platform::fake {

class FakeDialogs final : public Dialogs {
  public:
    void open(std::string_view window, OpenDialogOptions options,
              std::function<void(std::vector<std::string>)> done) override;
    void save(std::string_view window, SaveDialogOptions options,
              std::function<void(std::optional<std::string>)> done) override;
    void ask(std::string_view window, AskOptions options, std::function<void(bool)> done) override;

    std::vector<std::string> next_open;   // empty: cancelled
    std::optional<std::string> next_save; // none: cancelled
    bool next_ask = true;

    std::vector<OpenDialogOptions> opened;
    std::vector<SaveDialogOptions> saved;
    std::vector<AskOptions> asked;
    std::vector<std::string> windows; // the window of each call, in order
};

class FakeOpener final : public Opener {
  public:
    void open_url(std::string_view window, std::string_view url, Opened done) override;
    void open_path(std::string_view path, Opened done) override;
    void reveal(std::string_view path, Opened done) override;

    std::optional<std::string> fail_with;
    // While set, a reveal's outcome waits in `pending_reveals` until the test answers it.
    bool hold_reveals = false;
    std::vector<Opened> pending_reveals;
    std::vector<std::string> urls, paths, revealed;
};

class FakeNotifier final : public Notifier {
  public:
    Status notify(std::string_view title, std::string_view body) override;

    std::optional<std::string> fail_with;
    std::vector<std::pair<std::string, std::string>> shown;
};

class FakeWindowOps final : public WindowOps {
  public:
    struct State {
        bool minimized = false;
        bool maximized = false;
        bool closed = false;
        int drags = 0;
        std::optional<std::string> theme;
        std::string title;
        int shows = 0;
    };
    Status minimize(std::string_view window) override;
    Status toggle_maximize(std::string_view window) override;
    Status close(std::string_view window) override;
    Result<bool> is_maximized(std::string_view window) override;
    Status set_theme(std::string_view window, std::optional<std::string> theme) override;
    Result<std::optional<std::string>> theme(std::string_view window) override;
    Status start_dragging(std::string_view window) override;
    Status set_title(std::string_view window, std::string_view title) override;
    Status show(std::string_view window) override;

    // Windows that exist; others fail with "no window <label>".
    std::map<std::string, State, std::less<>> windows;

  private:
    Result<State*> find(std::string_view window);
};

class FakePopupMenu final : public PopupMenu {
  public:
    void popup(std::string_view window, std::vector<MenuEntry> entries,
               std::function<void(std::optional<std::string>)> done) override;

    std::optional<std::string> next_choice; // none: dismissed
    std::vector<std::vector<MenuEntry>> shown;
};

class FakeProcess final : public ProcessControl {
  public:
    Status restart() override;
    int restarts = 0;
};

class FakeAutostart final : public Autostart {
  public:
    Status enable() override;
    Status disable() override;
    Result<bool> is_enabled() override;
    bool enabled = false;
};

// One of each, wired into a `Desktop`.
struct FakeDesktop {
    FakeDialogs dialogs;
    FakeOpener opener;
    FakeNotifier notifier;
    FakeWindowOps windows;
    FakePopupMenu menus;
    FakeProcess process;
    FakeAutostart autostart;

    Desktop desktop() {
        return Desktop{&dialogs, &opener, &notifier, &windows, &menus, &process, &autostart};
    }
};

} // namespace qelt::platform::fake
