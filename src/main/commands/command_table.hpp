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
    main, // inside the dispatcher, on the main thread, to completion
    task, // on a task of the async pool; the reply comes when the body ends
};

// What a body knows of its call besides its arguments.
struct Call {
    std::string_view name;          // the command's name
    const platform::Caller& caller; // the calling view: its label, address and channels
};

using CommandBody = std::function<Result<Json>(AppContext&, const Call&, const ArgReader&)>;

struct CommandSpec {
    std::string_view name;
    Runs runs;
    CommandBody run;
};

namespace detail {
template <auto Body, class Done>
Result<Json> read_then_run(AppContext& ctx, const Call& call, const ArgReader&, Done done) {
    return std::apply([&](auto&&... values) { return Body(ctx, call, std::move(values)...); },
                      std::move(done));
}

template <auto Body, class Done, class First, class... Rest>
Result<Json> read_then_run(AppContext& ctx, const Call& call, const ArgReader& args, Done done,
                           const First& first, const Rest&... rest) {
    auto value = first.read(args);
    if (!value) {
        return fail(std::move(value).error());
    }
    return read_then_run<Body>(ctx, call, args,
                               std::tuple_cat(std::move(done), std::tuple(std::move(*value))), rest...);
}
} // namespace detail

template <auto Body, class... Kinds> CommandSpec command(std::string_view name, Runs runs, Kinds... kinds) {
    return {name, runs, [kinds...](AppContext& ctx, const Call& call, const ArgReader& args) {
                return detail::read_then_run<Body>(ctx, call, args, std::tuple<>(), kinds...);
            }};
}

// All 40 commands of the program.
std::vector<CommandSpec> default_command_table();

} // namespace qelt::host
