#include "browser/page_call.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <utility>

namespace qelt::browser {

namespace {

std::uint64_t unix_nanos() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

// What the view or the timer saw: the view's answer, or none (silence, or a released callback).
using Waited = std::optional<Result<Json>>;

// One call in flight. The first of the view's callback, its release unanswered and the timer to
// settle it hands `done` what it saw; the later ones find nothing left to do.
struct PendingCall {
    AgentApp app;
    TimerService& timers;
    std::string view;
    std::mutex mutex;
    PageDone done; // empty once settled
    std::optional<TimerId> timer;

    PendingCall(const AgentApp& app, TimerService& timers, std::string view, PageDone done)
        : app(app), timers(timers), view(std::move(view)), done(std::move(done)) {}

    void settle(Waited got) {
        PageDone taken;
        std::optional<TimerId> timer_id;
        {
            std::lock_guard hold(mutex);
            taken = std::exchange(done, nullptr);
            timer_id = std::exchange(timer, std::nullopt);
        }
        if (!taken)
            return;
        if (timer_id)
            timers.cancel(*timer_id);
        // Reading the answer (and the log line) is work for the pool, not for the main thread or
        // the timer's thread.
        app.tasks->post([app = app, view = view, taken = std::move(taken), got = std::move(got)]() mutable {
            taken(judge(app, view, std::move(got)));
        });
    }

    static Result<Json> judge(const AgentApp& app, const std::string& view, Waited got) {
        if (!got)
            return fail(std::string(page_silent_text));
        if (!*got) {
            // A view that went away during the call has nothing more to say.
            if (!app.views->exists(view))
                return fail(std::string(page_silent_text));
            app.log->line("[agent-browser] the page of " + view +
                          " could not run the agent's script: " + escape_line_breaks(got->error()));
            return fail(std::string(page_wrong_answer_text));
        }
        return decode_page_answer(**got);
    }
};

// The view's end of the call: released without an answer, it settles the call with none, so the
// call ends at once rather than at the limit.
struct AnswerEnd {
    std::shared_ptr<PendingCall> call;
    ~AnswerEnd() { call->settle(std::nullopt); }
};

// A call that ends before the view has it: `done` gets `failure` on the pool.
void end_early(const AgentApp& app, PageDone done, std::string failure) {
    app.tasks->post([done = std::move(done), failure = std::move(failure)] { done(fail(failure)); });
}

} // namespace

Result<std::string> page_attr(AgentBrowser& state) {
    auto held = TRY(state.page_attr.lock());
    auto& name = *held;
    if (name.empty())
        name = make_page_attr(unix_nanos(), static_cast<std::uint32_t>(::getpid()));
    return name;
}

void page_call(const AgentApp& app, TimerService& timers, std::string_view label, std::string_view op,
               const Json& args, std::chrono::milliseconds limit, const std::optional<std::string>& origin,
               PageDone done) {
    auto attr = page_attr(*app.state);
    if (!attr)
        return end_early(app, std::move(done), attr.error());

    auto call = std::make_shared<PendingCall>(app, timers, std::string(label), std::move(done));
    const std::string script = "return " + call_script(op, args, *attr, origin);
    auto handed = on_main(app, [&]() -> Status {
        if (!app.views->exists(call->view))
            return fail(platform::no_view_text(call->view));
        {
            std::lock_guard hold(call->mutex);
            call->timer = timers.after(limit, [call] { call->settle(std::nullopt); });
        }
        auto end = std::make_shared<AnswerEnd>(call);
        app.views->eval_isolated(call->view, script, [end = std::move(end)](Result<Json> value) {
            end->call->settle(std::move(value));
        });
        return {};
    });
    Status status = handed ? std::move(*handed) : Status(fail(handed.error()));
    if (!status) {
        PageDone taken;
        {
            std::lock_guard hold(call->mutex);
            taken = std::exchange(call->done, nullptr);
        }
        if (taken)
            end_early(app, std::move(taken), status.error());
    }
}

} // namespace qelt::browser
