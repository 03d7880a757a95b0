#pragma once

// The in-memory shell: windows as records, views whose scripts are answered by the test, and a
// bridge that runs the same sender check and protocol as the real one. Every call is recorded as
// a text ("create main", "show main", ...) and any operation can be told to fail.
//
// Threads: like Shell. The main thread is a `QueueMainThread` that the test pumps; `events()`,
// channels and replies may be used from any thread and are recorded in order.

#include <map>
#include <mutex>
#include <set>

#include "platform/shell.hpp"

namespace qelt::platform::fake {

class FakeShell final : public Shell {
  public:
    struct Delivery {
        std::string label;
        std::string event;
        Json payload;
        friend bool operator==(const Delivery&, const Delivery&) = default;
    };
    struct ChannelMessage {
        std::string label;
        std::uint64_t id = 0;
        Json message;
        friend bool operator==(const ChannelMessage&, const ChannelMessage&) = default;
    };

    FakeShell();
    ~FakeShell() override;

    Status create_window(const WindowOptions& options) override;
    std::vector<WindowInfo> windows() const override;
    bool has_window(std::string_view label) const override;
    Status show(std::string_view label) override;
    Status hide(std::string_view label) override;
    Status focus(std::string_view label) override;
    Status close(std::string_view label) override;
    Status destroy(std::string_view label) override;
    Status set_title(std::string_view label, std::string_view title) override;
    Status navigate(std::string_view label, std::string_view url) override;
    void eval(std::string_view label, std::string_view script, EvalDone done) override;
    void set_invoke_handler(InvokeHandler* handler) override;
    void set_close_handler(std::function<bool(std::string_view label)> handler) override;
    EventSink& events() override;
    MainThread& main_thread() override;
    void quit() override;

    std::optional<MonitorInfo> primary_monitor() const override { return monitor; }
    std::optional<MonitorInfo> monitor_at_cursor() const override {
        return cursor_monitor ? cursor_monitor : monitor;
    }
    std::optional<WindowState> window_state(std::string_view label) const override;
    Status move(std::string_view label, int x, int y) override;
    Status resize(std::string_view label, int width, int height) override;
    Status unminimize(std::string_view label) override;
    Status set_maximized(std::string_view label, bool on) override;
    Status set_fullscreen(std::string_view label, bool on) override;
    void set_focus_handler(std::function<void(std::string_view, bool)> handler) override;

    // --- What tests drive and read.

    // The monitors; none means "no monitor".
    std::optional<MonitorInfo> monitor;
    std::optional<MonitorInfo> cursor_monitor;
    // Geometry and flags per window; `visible` is taken from the window record. Created with
    // the window's size at (0, 0) when the window is created.
    std::map<std::string, WindowState, std::less<>> geometry;
    // The desktop moves the focus: the focus handler hears it.
    void focus_changed(std::string_view label, bool focused);

    // Runs after a window was destroyed, with its label (the fake agent views listen here).
    std::function<void(std::string_view label)> on_destroyed;

    QueueMainThread& queue() { return main_; }
    // Operation names as in the call log ("create", "show", "hide", "focus", "close", "destroy",
    // "title", "navigate", "eval"): the next calls of `op` fail with `text`.
    void fail(std::string op, std::string text);
    void succeed(std::string op);
    std::vector<std::string> calls() const;
    // Answers the scripts of `eval`; without one every script answers null.
    void set_eval_answer(std::function<Result<Json>(std::string_view label, std::string_view script)> answer);
    std::vector<std::string> scripts(std::string_view label) const;
    // The options a window was created with (none for an unknown label).
    std::optional<WindowOptions> options(std::string_view label) const;

    // A message posted by the top frame of the view (`top_frame` false: by a frame below it,
    // which has no secret). `on_reply` gets the reply text, or never runs when the message is not
    // answered.
    void page_message(std::string_view label, const Json& message, std::function<void(std::string)> on_reply,
                      bool top_frame = true);
    // The same for an invoke with these arguments.
    void page_invoke(std::string_view label, std::string_view name, Json args,
                     std::function<void(Result<Json>)> on_reply, bool top_frame = true);

    std::vector<Delivery> deliveries() const;
    std::vector<ChannelMessage> channel_messages() const;
    bool quit_requested() const { return quit_; }

  private:
    struct Window {
        WindowOptions options;
        std::string url;
        std::string title;
        bool visible = false;
        std::string secret;
        std::vector<std::string> scripts;
    };
    class Sink;
    class FakeChannel;

    Window* find(std::string_view label);
    const Window* find(std::string_view label) const;
    Status record(std::string op, std::string_view label);
    void deliver_to_all(std::string_view event, const Json& payload);

    QueueMainThread main_;
    std::vector<Window> windows_;
    std::vector<std::string> calls_;
    std::map<std::string, std::string> failures_;
    std::function<Result<Json>(std::string_view, std::string_view)> eval_answer_;
    InvokeHandler* handler_ = nullptr;
    std::function<bool(std::string_view)> close_handler_;
    std::unique_ptr<Sink> sink_;
    bool quit_ = false;
    std::function<void(std::string_view, bool)> focus_handler_;

    mutable std::mutex log_mutex_; // guards the two logs below, written from any thread
    std::vector<Delivery> deliveries_;
    std::vector<ChannelMessage> channel_messages_;
};

} // namespace qelt::platform::fake
