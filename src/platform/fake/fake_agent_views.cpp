/*
 * Keeps agent views as records in a map and answers operations from them, without loading a page.
 * Most operations take the mutex, pass through `record`, which logs the call and picks its
 * failure, and then change the view's record. The agent window also lives in the fake shell:
 * creating and closing it goes through the shell, whose `on_destroyed` callback drops the record.
 * That callback takes the same mutex, so the mutex is released before the shell creates or
 * destroys a window. Script answers and the window's `destroyed` handler are posted to the main
 * thread's loop.
 */
#include "platform/fake/fake_agent_views.hpp"

#include <sstream>

namespace qelt::platform::fake {

namespace {

// A view at 10,20 that is 300 wide and 200 high reads "10,20,300x200" in the log.
std::string rect_text(const ViewRect& r) {
    std::ostringstream out;
    out << r.x << ',' << r.y << ',' << r.width << 'x' << r.height;
    return out.str();
}

} // namespace

// The shell must outlive this object, which keeps a reference to it and writes to it again in the
// destructor.
FakeAgentViews::FakeAgentViews(FakeShell& shell) : shell_(shell) {
    // The agent window's view goes with its window, and the browser hears of it from the loop.
    shell_.on_destroyed = [this](std::string_view label) {
        // Copied out under the lock and posted after it is released, so the handler can call back
        // into this object.
        std::function<void()> destroyed;
        {
            std::lock_guard hold(mutex_);
            auto it = views_.find(label);
            // Only the agent window's own record goes here. Tab views whose `parent` is the
            // destroyed window stay in the map until they are closed or a test calls `vanish`.
            if (it == views_.end() || it->second.child)
                return;
            views_.erase(it);
            if (window_options_)
                destroyed = window_options_->destroyed;
        }
        if (destroyed)
            shell_.main_thread().post(std::move(destroyed));
    };
}

FakeAgentViews::~FakeAgentViews() {
    // The callback holds `this`, so a shell that lives on must not keep it.
    shell_.on_destroyed = nullptr;
}

// The caller holds `mutex_`. The pointer stays good until that record is erased; adding other
// views does not move it.
FakeAgentViews::View* FakeAgentViews::find(std::string_view label) {
    auto it = views_.find(label);
    return it == views_.end() ? nullptr : &it->second;
}

// The caller holds `mutex_`. The entry is logged first, so failed calls show in the log too. A
// failure set by a test comes before the label check: after `fail("hide", "x")`, hiding an unknown
// view gives "x". Operations that make a view pass false for `must_exist`.
Status FakeAgentViews::record(std::string entry, const std::string& op, std::string_view label,
                              bool must_exist) {
    calls_.push_back(std::move(entry));
    if (auto it = failures_.find(op); it != failures_.end())
        return qelt::fail(it->second);
    if (must_exist && !find(label))
        return qelt::fail(no_view_text(label));
    return {};
}

bool FakeAgentViews::exists(std::string_view label) const {
    std::lock_guard hold(mutex_);
    return views_.contains(label);
}

// Checks run in order: the failure set by a test, a missing parent window, a label already in use.
// Tab views and the agent window share one map, so neither can take the other's label. A refused
// call leaves the map unchanged.
Status FakeAgentViews::add_child(const AgentViewOptions& options, std::string_view parent, ViewRect rect) {
    std::lock_guard hold(mutex_);
    if (auto status = record("add " + options.label + " " + std::string(parent) + " " + rect_text(rect),
                             "add", options.label, false);
        !status)
        return status;
    if (!shell_.has_window(parent))
        return qelt::fail(no_window_text(parent));
    if (find(options.label))
        return qelt::fail(view_in_use_text(options.label));
    // The values follow the order of the fields in `View`: the two flags are `visible` and
    // `child`, and `pending` keeps its default of false.
    views_[options.label] = View{options.label, options.url, std::string(parent), rect,
                                 true,          true,        options.data_dir,    options.handlers};
    return {};
}

Status FakeAgentViews::create_window(const AgentWindowOptions& options) {
    const auto& label = options.view.label;
    {
        std::lock_guard hold(mutex_);
        if (auto status = record("window " + label + " " + options.view.url, "window", label, false); !status)
            return status;
        // A label in use is refused before the shell is asked, so no window is made for it.
        if (find(label))
            return qelt::fail(window_in_use_text(label));
    }
    WindowOptions window;
    window.label = label;
    window.url = options.view.url;
    window.title = options.title;
    window.width = options.width;
    window.height = options.height;
    window.min_width = options.min_width;
    window.min_height = options.min_height;
    // Without a position the window is centered. A given position is not passed to the shell here,
    // but tests can read it from `window_options`.
    window.centered = !options.position;
    if (auto made = shell_.create_window(window); !made)
        return made;
    std::lock_guard hold(mutex_);
    // The window's record names itself as parent and has `child` false, by which `close` and the
    // destroyed callback tell it from a tab view.
    views_[label] =
        View{label, options.view.url, label, {}, true, false, options.view.data_dir, options.view.handlers};
    window_options_ = options;
    return {};
}

Result<std::string> FakeAgentViews::url(std::string_view label) const {
    std::lock_guard hold(mutex_);
    // `url` is const for its callers but still writes to the log, so the cast is needed to reach
    // `record`.
    auto* self = const_cast<FakeAgentViews*>(this);
    if (auto status = self->record("url " + std::string(label), "url", label); !status)
        return qelt::fail(status.error());
    return self->find(label)->url;
}

Status FakeAgentViews::navigate(std::string_view label, std::string_view url) {
    std::lock_guard hold(mutex_);
    if (auto status = record("navigate " + std::string(label) + " " + std::string(url), "navigate", label);
        !status)
        return status;
    // `record` has just found the label under the same lock, so `find` cannot give null. The
    // address changes at once and `pending` is left as it was.
    find(label)->url = std::string(url);
    return {};
}

Status FakeAgentViews::reload(std::string_view label) {
    std::lock_guard hold(mutex_);
    return record("reload " + std::string(label), "reload", label);
}

// A failure or an unknown label becomes the answer itself, so `done` is posted in every case.
void FakeAgentViews::eval(std::string_view label, std::string_view script, EvalDone done) {
    Result<Json> answer = Json(nullptr);
    {
        std::lock_guard hold(mutex_);
        // The test's answer function runs with the mutex held, so it must not call this object:
        // the mutex is not recursive.
        if (auto status = record("eval " + std::string(label), "eval", label); !status)
            answer = qelt::fail(status.error());
        else if (eval_answer_)
            answer = eval_answer_(label, script);
    }
    shell_.main_thread().post(
        [done = std::move(done), answer = std::move(answer)]() mutable { done(answer); });
}

void FakeAgentViews::eval_isolated(std::string_view label, std::string_view script, EvalDone done) {
    eval(label, script, std::move(done));
}

// Because it bypasses `record`, `fail` cannot reach it; only an unknown label makes it fail.
Result<bool> FakeAgentViews::navigation_pending(std::string_view label) const {
    std::lock_guard hold(mutex_);
    // Not logged: it is asked before every click and typing, beside the address.
    auto found = views_.find(label);
    if (found == views_.end())
        return qelt::fail(no_view_text(label));
    return found->second.pending;
}

void FakeAgentViews::set_pending(std::string_view label, bool pending) {
    std::lock_guard hold(mutex_);
    if (auto* v = find(label))
        v->pending = pending;
}

// No record keeps the focus; the log is the only trace of it.
Status FakeAgentViews::focus(std::string_view label) {
    std::lock_guard hold(mutex_);
    return record("focus " + std::string(label), "focus", label);
}

Status FakeAgentViews::close(std::string_view label) {
    bool window = false;
    {
        std::lock_guard hold(mutex_);
        if (auto status = record("close " + std::string(label), "close", label); !status)
            return status;
        // A tab view is erased here. The window's record stays until the shell reports the window
        // destroyed, which also posts its `destroyed` handler.
        window = !find(label)->child;
        if (!window)
            views_.erase(views_.find(label));
    }
    if (window)
        return shell_.destroy(label);
    return {};
}

Status FakeAgentViews::show(std::string_view label) {
    std::lock_guard hold(mutex_);
    if (auto status = record("show " + std::string(label), "show", label); !status)
        return status;
    find(label)->visible = true;
    return {};
}

Status FakeAgentViews::hide(std::string_view label) {
    std::lock_guard hold(mutex_);
    if (auto status = record("hide " + std::string(label), "hide", label); !status)
        return status;
    find(label)->visible = false;
    return {};
}

Status FakeAgentViews::set_bounds(std::string_view label, ViewRect rect) {
    std::lock_guard hold(mutex_);
    if (auto status = record("bounds " + std::string(label) + " " + rect_text(rect), "bounds", label);
        !status)
        return status;
    find(label)->rect = rect;
    return {};
}

// The view is checked before the new window, and a missing window leaves the old parent. Rectangle
// and visibility do not change.
Status FakeAgentViews::reparent(std::string_view label, std::string_view window) {
    std::lock_guard hold(mutex_);
    if (auto status = record("reparent " + std::string(label) + " " + std::string(window), "reparent", label);
        !status)
        return status;
    if (!shell_.has_window(window))
        return qelt::fail(no_window_text(window));
    find(label)->parent = std::string(window);
    return {};
}

// The failure holds for all labels until `succeed` is called; a second text for the same operation
// replaces the first.
void FakeAgentViews::fail(std::string op, std::string text) {
    std::lock_guard hold(mutex_);
    failures_[std::move(op)] = std::move(text);
}

void FakeAgentViews::succeed(std::string op) {
    std::lock_guard hold(mutex_);
    failures_.erase(op);
}

std::vector<std::string> FakeAgentViews::calls() const {
    std::lock_guard hold(mutex_);
    return calls_;
}

void FakeAgentViews::clear_calls() {
    std::lock_guard hold(mutex_);
    calls_.clear();
}

std::optional<FakeAgentViews::View> FakeAgentViews::view(std::string_view label) const {
    std::lock_guard hold(mutex_);
    auto it = views_.find(label);
    if (it == views_.end())
        return std::nullopt;
    return it->second;
}

// Nothing resets the options, so they can still be read after the window has closed.
std::optional<AgentWindowOptions> FakeAgentViews::window_options() const {
    std::lock_guard hold(mutex_);
    return window_options_;
}

// Neither logged nor told to a handler, and the shell is not asked to destroy anything.
void FakeAgentViews::vanish(std::string_view label) {
    std::lock_guard hold(mutex_);
    if (auto it = views_.find(label); it != views_.end())
        views_.erase(it);
}

void FakeAgentViews::set_eval_answer(std::function<Result<Json>(std::string_view, std::string_view)> answer) {
    std::lock_guard hold(mutex_);
    eval_answer_ = std::move(answer);
}

} // namespace qelt::platform::fake
