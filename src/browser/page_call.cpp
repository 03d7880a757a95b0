#include "browser/page_call.hpp"

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace qelt::browser {

namespace {

std::uint64_t unix_nanos() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

// The sending end of the answer: the first call of the view's callback sends, later ones find it
// empty. When every copy of the callback is gone without a call, the end is released unsent and
// the waiting side wakes at once.
struct AnswerSlot {
    std::mutex mutex;
    std::optional<std::promise<Result<Json>>> sender{std::in_place};
};

// What the blocking wait saw: the view's answer, or none (silence, or a released callback).
using Waited = std::optional<Result<Json>>;

} // namespace

Result<std::string> page_attr(AgentBrowser& state) {
    auto held = TRY(state.page_attr.lock());
    auto& name = *held;
    if (name.empty())
        name = make_page_attr(unix_nanos(), static_cast<std::uint32_t>(::getpid()));
    return name;
}

Result<Json> page_call(const AgentApp& app, ThreadPool& blocking, std::string_view label, std::string_view op,
                       const Json& args, std::chrono::milliseconds limit,
                       const std::optional<std::string>& origin) {
    const std::string attr = TRY(page_attr(*app.state));

    auto slot = std::make_shared<AnswerSlot>();
    auto answer = slot->sender->get_future();
    platform::EvalDone done = [slot](Result<Json> value) {
        std::lock_guard hold(slot->mutex);
        if (auto sender = std::exchange(slot->sender, std::nullopt))
            sender->set_value(std::move(value));
    };
    // The slot now lives only in the callback: releasing the callback releases the sender.
    slot.reset();

    const std::string view(label);
    const std::string script = "return " + call_script(op, args, attr, origin);
    TRY(TRY(on_main(app, [&]() -> Status {
        if (!app.views->exists(view))
            return fail("no view " + view);
        app.views->eval_isolated(view, script, std::move(done));
        return {};
    })));

    // The wait runs on the blocking pool, which is there for timed waits.
    auto waited = std::make_shared<std::promise<Waited>>();
    auto outcome = waited->get_future();
    const bool posted = blocking.post([waited, answer = std::move(answer), limit]() mutable {
        Waited got;
        if (answer.wait_for(limit) == std::future_status::ready) {
            try {
                got = answer.get();
            } catch (const std::future_error&) {
                // released unsent: no answer
            }
        }
        waited->set_value(std::move(got));
    });
    if (!posted)
        return fail("the blocking pool has stopped");
    Waited got;
    try {
        got = outcome.get();
    } catch (const std::future_error&) {
        return fail("the wait for the page was dropped before it ran");
    }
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

} // namespace qelt::browser
