#pragma once

// The in-memory agent views: tab views as records with a parent window, a rectangle and a
// visibility; the agent window as a window of the fake shell (so the shell's window operations
// reach it) with a view record beside it. Every call is logged ("add agent-tab-1 main 0,0,1x1",
// "hide agent-tab-1", ...) and any operation can be told to fail. Tests play the pages' side by
// calling the handlers of a view.
//
// Threads: like AgentViews; `exists` and the test accessors may be used from any thread.

#include <map>
#include <mutex>

#include "platform/agent_views.hpp"
#include "platform/fake/fake_shell.hpp"

namespace qelt::platform::fake {

class FakeAgentViews final : public AgentViews {
  public:
    struct View {
        std::string label;
        std::string url;
        std::string parent; // the window that holds a tab view; the label itself for the window
        ViewRect rect;
        bool visible = true;
        bool child = true;

        std::optional<std::string> data_dir;
        AgentViewHandlers handlers;
        bool pending = false; // a navigation has begun and not yet replaced the document
    };

    explicit FakeAgentViews(FakeShell& shell);
    ~FakeAgentViews() override;

    bool exists(std::string_view label) const override;
    Status add_child(const AgentViewOptions& options, std::string_view parent, ViewRect rect) override;
    Status create_window(const AgentWindowOptions& options) override;
    Result<std::string> url(std::string_view label) const override;
    Status navigate(std::string_view label, std::string_view url) override;
    Status reload(std::string_view label) override;
    void eval(std::string_view label, std::string_view script, EvalDone done) override;
    // As `eval` (logged the same way): the fake pages have no globals to keep apart.
    void eval_isolated(std::string_view label, std::string_view script, EvalDone done) override;
    Result<bool> navigation_pending(std::string_view label) const override;
    Status focus(std::string_view label) override;
    Status close(std::string_view label) override;
    Status show(std::string_view label) override;
    Status hide(std::string_view label) override;
    Status set_bounds(std::string_view label, ViewRect rect) override;
    Status reparent(std::string_view label, std::string_view window) override;

    // --- What tests drive and read.

    // Operation names as in the log ("add", "window", "url", "navigate", "reload", "eval", "focus", "close",
    // "show", "hide", "bounds", "reparent"): the next calls of `op` fail with `text`.
    void fail(std::string op, std::string text);
    void succeed(std::string op);
    std::vector<std::string> calls() const;
    void clear_calls();
    std::optional<View> view(std::string_view label) const;
    // The options the agent window was made with, when it was.
    std::optional<AgentWindowOptions> window_options() const;
    // The view has begun a navigation whose document has not come yet (or has ended one).
    void set_pending(std::string_view label, bool pending);
    // A view vanishes without a word, as when the window that held it went.
    void vanish(std::string_view label);
    // Answers the scripts of `eval`; without one every script answers null.
    void set_eval_answer(std::function<Result<Json>(std::string_view label, std::string_view script)> answer);

  private:
    Status record(std::string entry, const std::string& op, std::string_view label, bool must_exist = true);
    View* find(std::string_view label);

    FakeShell& shell_;
    mutable std::mutex mutex_; // guards everything below
    std::map<std::string, View, std::less<>> views_;
    std::vector<std::string> calls_;
    std::map<std::string, std::string> failures_;
    std::optional<AgentWindowOptions> window_options_;
    std::function<Result<Json>(std::string_view, std::string_view)> eval_answer_;
};

} // namespace qelt::platform::fake
