#pragma once

// `page_call`: runs one operation of the page script in an agent tab and gives its answer. It is
// the only road by which native code reads or acts on a page. It checks no policy (human control,
// read-only sites, operation names): its callers do.
//
// Threads: any thread but the main thread. The script goes to the main thread, which hands it to
// the view; no thread waits for the answer: the view's callback, or a timer of `timers` after
// `limit`, settles the call, and `done` runs on a task of the async pool (`app.tasks`). No
// agent-browser lock is held meanwhile; the page-attribute lock is taken only to read or make the
// name.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/thread_pool.hpp"
#include "base/timers.hpp"
#include "browser/agent_app.hpp"
#include "browser/page_script.hpp"

namespace qelt::browser {

inline constexpr std::chrono::milliseconds page_answer_limit{10'000};

// The element-numbering attribute of this process: made from the wall clock and the process id
// by the first call, the same for every later one. Error: `poisoned_lock_text`.
Result<std::string> page_attr(AgentBrowser& state);

// What a page call ends with; called once, on a task of the async pool (never when that pool has
// stopped: then it is released uncalled).
using PageDone = std::function<void(Result<Json>)>;

// Gives `done` the value `v` of the page's answer, or an error text: `poisoned_lock_text`; the shell's text
// when the script could not be handed to the view; `page_silent_text` when no answer came within
// `limit` or the view went away first (then at once); `page_wrong_answer_text` when the page could
// not run the script (the engine's own text goes to the log); the decoding errors of
// `decode_page_answer`. The script runs in the agent's own script world; `origin`, when given, is
// the only document origin in which a click or a typing acts.
void page_call(const AgentApp& app, TimerService& timers, std::string_view label, std::string_view op,
               const Json& args, std::chrono::milliseconds limit, const std::optional<std::string>& origin,
               PageDone done);

} // namespace qelt::browser
