#pragma once

// Where the pages' commands enter the host.
//
// The dispatcher matches the command name exactly against its table, then either runs the
// command on the main thread inside `invoke` or moves the whole call (arguments, caller, reply)
// into a new task of the async pool and returns at once (a `Runs::later` body begins there and
// answers when its continuation ends; no thread waits for it meanwhile). Every call is answered exactly once:
// a body that throws is answered with `internal_error_text` (the exception's message goes to the
// log as a "[command] " line), and a task that never runs is answered by its `OnceReply`. A name
// that is none of the table's is answered "Command NAME not found"; names starting with "plugin:"
// go to the platform-service handler when one is set.
//
// Main thread: `invoke` (a call from another thread is moved to the main thread first).

#include "main/app/app_context.hpp"
#include "main/commands/command_table.hpp"
#include "main/commands/reply_once.hpp"
#include "platform/bridge.hpp"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qelt::host {

// "Внутренняя ошибка команды NAME".
std::string internal_error_text(std::string_view name);

class Dispatcher final : public platform::InvokeHandler {
  public:
    // A name that appears twice in `table` is a bug: std::logic_error.
    Dispatcher(AppContext& context, std::vector<CommandSpec> table);

    void invoke(const platform::Caller& caller, std::string_view name, Json args,
                platform::Reply reply) override;

    // False, with `reply` untouched, when no command has this name; otherwise the call is taken
    // and `reply` answered now or by its task.
    bool dispatch_command(const platform::Caller& caller, std::string_view name, Json args, OnceReply& reply);

    // Receives the "plugin:" operations (the capability-checked platform services). Set once at
    // start-up, before the first call.
    void set_plugin_handler(platform::InvokeHandler* handler) { plugins_ = handler; }

    bool has_command(std::string_view name) const;

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    AppContext& context_;
    std::vector<CommandSpec> table_;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> by_name_;
    platform::InvokeHandler* plugins_ = nullptr;
};

} // namespace qelt::host
