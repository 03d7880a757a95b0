#pragma once

// The command table: every command's name, where it runs, its arguments in reading order and
// the function that is its body.
//
// A body is a plain function `Result<Json> body(AppContext&, const Call&, <argument values>...)`;
// `command<&body>(name, runs, arg::Text{"key"}, ...)` makes its table entry, which reads the
// arguments in the order given (the first one that cannot be read is the reply, and the body does
// not run) and then calls the body with their values. The bodies live in main/commands/, one file
// per group; replacing a body means editing its function, and its table line when its arguments
// change.
//
// A body that answers later (its waits run on timers, not on a thread) is
// `Status body(AppContext&, const Call&, Later answer, <argument values>...)`, made into its entry
// by `later_command<&body>(name, ...)`: a failure it returns is the answer at once; after a success
// it answers by calling `answer`, once, from any thread.

#include "base/result.hpp"
#include "main/app/app_context.hpp"
#include "main/commands/arguments.hpp"

#include <functional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace qelt::host {

enum class Runs {
    main,  // inside the dispatcher, on the main thread, to completion
    task,  // on a task of the async pool; the reply comes when the body ends
    later, // begins on a task of the async pool; the reply comes when the body calls its `Later`
};

// The answer of a `Runs::later` call. Its copies share one reply: the first call answers, and the
// call is answered "Команда NAME не ответила" when the last copy goes unanswered.
using Later = std::function<void(Result<Json>)>;

// What a body knows of its call besides its arguments.
struct Call {
    std::string_view name;          // the command's name
    const platform::Caller& caller; // the calling view: its label, address and channels
    Later later = {};               // `Runs::later` calls only
};

using CommandBody = std::function<Result<Json>(AppContext&, const Call&, const ArgReader&)>;

struct CommandSpec {
    std::string_view name;
    Runs runs;
    CommandBody run;
};

namespace detail {
template <class Run, class Done> Result<Json> read_then_run(const Run& run, const ArgReader&, Done done) {
    return std::apply(run, std::move(done));
}

template <class Run, class Done, class First, class... Rest>
Result<Json> read_then_run(const Run& run, const ArgReader& args, Done done, const First& first,
                           const Rest&... rest) {
    auto value = first.read(args);
    if (!value) {
        return fail(std::move(value).error());
    }
    return read_then_run(run, args, std::tuple_cat(std::move(done), std::tuple(std::move(*value))), rest...);
}
} // namespace detail

template <auto Body, class... Kinds> CommandSpec command(std::string_view name, Runs runs, Kinds... kinds) {
    return {name, runs, [kinds...](AppContext& ctx, const Call& call, const ArgReader& args) {
                auto run = [&](auto&&... values) { return Body(ctx, call, std::move(values)...); };
                return detail::read_then_run(run, args, std::tuple<>(), kinds...);
            }};
}

// The entry of a body that answers later; its value, when the body has begun, is null.
template <auto Body, class... Kinds> CommandSpec later_command(std::string_view name, Kinds... kinds) {
    return {name, Runs::later, [kinds...](AppContext& ctx, const Call& call, const ArgReader& args) {
                auto run = [&](auto&&... values) -> Result<Json> {
                    TRY(Body(ctx, call, call.later, std::move(values)...));
                    return Json(nullptr);
                };
                return detail::read_then_run(run, args, std::tuple<>(), kinds...);
            }};
}

// All 40 commands of the program.
std::vector<CommandSpec> default_command_table();

} // namespace qelt::host
