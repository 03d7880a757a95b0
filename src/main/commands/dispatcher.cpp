/*
 * Takes a page's call by name, runs the matching body and sends back one answer. Calls first reach
 * the main thread, then go to the platform services, run in place or move into a pool task. Bodies
 * run through one guard that turns exceptions into an error answer, and the reply travels with the
 * call, so whichever path takes the call also owns its answer.
 */
#include "main/commands/dispatcher.hpp"

#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace qelt::host {

namespace {

// Runs a body and turns whatever it does into one answer.
Result<Json> run_guarded(const CommandBody& body, AppContext& ctx, const platform::Caller& caller,
                         std::string_view name, const Json& args, Later later = {}) {
    // The reader refers to args and caller without copying them, so both must outlive this call;
    // the pool tasks hold their own copies for that reason.
    try {
        ArgReader reader(name, args, caller);
        return body(ctx, Call{name, caller, std::move(later)}, reader);
    } catch (const std::exception& e) {
        ctx.log.line("[command] " + std::string(name) + ": " + e.what());
    } catch (...) {
        ctx.log.line("[command] " + std::string(name) + ": unknown exception");
    }
    // Reached only after an exception; the page gets this general text while the details stay in
    // the log.
    return fail(internal_error_text(name));
}

// The reply of a `Runs::later` call, which its continuation and a failing body may both answer,
// from different threads.
class SharedReply {
  public:
    explicit SharedReply(OnceReply reply) : reply_(std::move(reply)) {}
    void answer(Result<Json> value) {
        // Makes answers from two threads take turns on the one reply, so the first to get the lock
        // is the one delivered.
        std::lock_guard hold(mutex_);
        reply_(std::move(value));
    }

  private:
    std::mutex mutex_;
    OnceReply reply_;
};

} // namespace

std::string internal_error_text(std::string_view name) {
    std::string out = "Внутренняя ошибка команды ";
    out.append(name);
    return out;
}

Dispatcher::Dispatcher(AppContext& context, std::vector<CommandSpec> table)
    : context_(context), table_(std::move(table)) {
    // The map stores positions in table_, so the table must not be reordered or shortened
    // afterwards.
    for (std::size_t i = 0; i < table_.size(); ++i) {
        if (!table_[i].run) {
            throw std::logic_error("command without a body: " + std::string(table_[i].name));
        }
        if (!by_name_.emplace(std::string(table_[i].name), i).second) {
            throw std::logic_error("command listed twice: " + std::string(table_[i].name));
        }
    }
}

bool Dispatcher::has_command(std::string_view name) const {
    return by_name_.find(name) != by_name_.end();
}

void Dispatcher::invoke(const platform::Caller& caller, std::string_view name, Json args,
                        platform::Reply reply) {
    // The name is copied into a string because the caller's view may be gone when the posted job
    // runs. That job enters invoke again and passes this check.
    if (!context_.main.is_main_thread()) {
        context_.main.post([this, caller, name = std::string(name), args = std::move(args),
                            reply = std::move(reply)]() mutable {
            invoke(caller, name, std::move(args), std::move(reply));
        });
        return;
    }
    // Without a handler, such a name falls through to the ordinary table lookup.
    if (name.starts_with("plugin:") && plugins_) {
        // The same guarantee for the platform services: one answer, even from a dropped reply.
        auto once = std::make_shared<OnceReply>(name, std::move(reply));
        plugins_->invoke(caller, name, std::move(args),
                         [once](Result<Json> answer) { (*once)(std::move(answer)); });
        return;
    }
    OnceReply once(name, std::move(reply));
    // The reply is moved away only when a command is found, so after false it can still carry the
    // error.
    if (!dispatch_command(caller, name, std::move(args), once)) {
        once(fail(command_not_found_text(name)));
    }
}

bool Dispatcher::dispatch_command(const platform::Caller& caller, std::string_view name, Json args,
                                  OnceReply& reply) {
    auto found = by_name_.find(name);
    if (found == by_name_.end()) {
        return false;
    }
    const CommandSpec& spec = table_[found->second];
    if (spec.runs == Runs::main) {
        reply(run_guarded(spec.run, context_, caller, spec.name, args));
        return true;
    }
    if (spec.runs == Runs::later) {
        // Copies the body and name, and moves in the arguments and reply, so the task needs no
        // reference into the table.
        context_.tasks.post([&ctx = context_, body = spec.run, name = std::string(spec.name), caller,
                             args = std::move(args), reply = std::move(reply)]() mutable {
            auto once = std::make_shared<SharedReply>(std::move(reply));
            auto begun = run_guarded(body, ctx, caller, name, args,
                                     [once](Result<Json> answer) { once->answer(std::move(answer)); });
            // Only a failure is answered here. The null of a successful start is dropped, since
            // the real answer comes through the continuation, possibly before this line.
            if (!begun) {
                once->answer(std::move(begun));
            }
        });
        return true;
    }
    // The task owns everything it needs: the dispatcher keeps nothing of it.
    context_.tasks.post(
        [&ctx = context_, body = spec.run, name = std::string(spec.name), caller, args = std::move(args),
         reply = std::move(reply)]() mutable { reply(run_guarded(body, ctx, caller, name, args)); });
    return true;
}

} // namespace qelt::host
