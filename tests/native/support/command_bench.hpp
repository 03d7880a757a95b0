#pragma once

// The command harness with the desktop side attached: a `Desktop` over the in-memory shell and
// the fake shortcuts, tray, notifications and foreground, and `DesktopServices` over the fake
// clipboard, keyboard, dialogs and taskbar, a real file-system scope, a session vault and a data
// folder of its own. Every timed wait moves the harness's fake clock instead of sleeping, and the
// wall clock follows it, so a two-minute wait takes no time.

#include "tests/native/support/harness.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "main/app/desktop_services.hpp"
#include "main/desktop/desktop.hpp"
#include "main/storage/token_vault.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "platform/fake/fake_shell_services.hpp"
#include "platform/fake/fake_taskbar_progress.hpp"
#include "platform/key_store.hpp"

namespace qelt::testing {

namespace fs = std::filesystem;

class Bench {
  public:
    // `task_threads`: the most workers of the harness's async pool.
    explicit Bench(std::size_t task_threads = 16)
        : h(host::default_command_table(), task_threads),
          root_(fs::temp_directory_path() /
                ("qelt-commands-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          wall_start_(std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now())),
          vault_(host::DataFolder{root_ / "data"}, no_keys_) {
        fs::remove_all(root_);
        fs::create_directories(root_);
        h.shell().monitor = platform::MonitorInfo{0, 0, 1920, 1080, 1.0};
        desktop_ = std::make_unique<host::Desktop>(host::DesktopParts{
            h.shell(),
            shortcuts,
            tray,
            notifications,
            foreground,
            desktop_log,
            h.state(),
            host::DataFolder{root_ / "data"},
            [this](const std::string& u) { opened.push_back(u); },
            [](std::function<void()>) {},
            [](std::chrono::milliseconds, std::function<void()>) {},
            [](int) {},
            [](const std::string&) {},
            [] { return Status{}; },
            [] {},
        });
        auto ok = desktop_->setup({});
        EXPECT_TRUE(ok) << (ok ? "" : ok.error());

        services.clipboard = &clipboard;
        services.keyboard = &keyboard;
        services.foreground = &foreground;
        services.dialogs = &dialogs;
        services.fs_scope = &scope;
        services.taskbar = &taskbar;
        services.vault = &vault_;
        services.folder = host::DataFolder{root_ / "data"};
        services.capture_dir = root_ / "shots";
        services.start_snip_tool = [this] { return start_snip(); };
        services.sleep = [this](std::chrono::milliseconds d) { sleep(d); };
        services.steady_now = [this] { return h.clock().now(); };
        services.wall_now = [this] { return wall_start_ + (h.clock().now() - TimePoint{}); };
        h.context().desktop = desktop_.get();
        h.context().services = &services;
    }

    ~Bench() { fs::remove_all(root_); }

    Harness h;
    platform::fake::FakeShortcuts shortcuts;
    platform::fake::FakeTray tray;
    platform::fake::FakeNotifications notifications;
    platform::fake::FakeForeground foreground;
    platform::fake::FakeClipboard clipboard;
    platform::fake::FakeKeyboard keyboard;
    platform::fake::FakeDialogs dialogs;
    platform::fake::FakeTaskbarProgress taskbar;
    platform::PathScope scope;
    MemoryLogSink desktop_log;
    host::DesktopServices services;
    std::vector<std::string> opened;

    // The snip tool: it starts (or fails with `snip_failure`) and, once `snip_delay` has passed
    // on the fake clock, puts `snip_image` on the clipboard. `main_visible_at_snip` records
    // whether "main" was on screen when the tool started.
    std::optional<platform::RgbaImage> snip_image;
    std::chrono::milliseconds snip_delay{1500};
    std::optional<std::string> snip_failure;
    std::optional<std::string> snip_throws; // the snip job ends by a fault with this message
    std::optional<bool> main_visible_at_snip;
    int snips = 0;
    // Runs at each timed wait of this length, after the clock has moved.
    std::map<long, std::function<void()>> at_wait;

    host::Desktop& desktop() { return *desktop_; }
    const fs::path& root() const { return root_; }
    fs::path data(std::string_view name) const { return root_ / "data" / name; }
    fs::path shots() const { return root_ / "shots"; }
    std::chrono::system_clock::time_point wall_now() const { return services.wall_now(); }
    Duration elapsed() { return h.clock().now() - TimePoint{}; }

    bool visible(std::string_view label) {
        for (const auto& w : h.shell().windows()) {
            if (w.label == label) {
                return w.visible;
            }
        }
        return false;
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const auto& w : h.shell().windows()) {
            out.push_back(w.label);
        }
        return out;
    }
    std::string tray_text(std::string_view id) const {
        for (const auto& entry : tray.menu()) {
            if (entry.id == id) {
                return entry.text;
            }
        }
        return "<no item>";
    }
    static std::optional<std::string> read_file(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void write_file(const fs::path& path, std::string_view bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

  private:
    Status start_snip() {
        ++snips;
        main_visible_at_snip = visible("main");
        if (snip_throws) {
            throw std::runtime_error(*snip_throws);
        }
        if (snip_failure) {
            return fail(*snip_failure);
        }
        snip_due_ = h.clock().now() + snip_delay;
        return {};
    }

    void sleep(std::chrono::milliseconds d) {
        h.clock().advance(d);
        if (snip_due_ && snip_image && h.clock().now() >= *snip_due_) {
            clipboard.set_image(*snip_image);
            snip_due_.reset();
        }
        if (auto it = at_wait.find(static_cast<long>(d.count())); it != at_wait.end()) {
            it->second();
        }
    }

    fs::path root_;
    std::chrono::system_clock::time_point wall_start_;
    platform::NoKeyStore no_keys_;
    host::SessionVault vault_;
    std::unique_ptr<host::Desktop> desktop_;
    std::optional<TimePoint> snip_due_;
};

} // namespace qelt::testing
