#pragma once

// What every command handler receives: the threads it may use, the event sink, the log and the
// shared state records. Made once by the run function (tests make their own over fakes) and
// outliving the dispatcher.

#include "base/log.hpp"
#include "base/main_thread.hpp"
#include "base/thread_pool.hpp"
#include "base/timers.hpp"
#include "main/app/app_state.hpp"
#include "platform/agent_views.hpp"
#include "platform/bridge.hpp"
#include "platform/shell.hpp"

namespace qelt::host {

class Desktop;
struct DesktopServices;

struct AppContext {
    MainThread& main;            // windows and views are touched only here
    ThreadPool& tasks;           // the async pool: the commands that wait, and their short tasks
    ThreadPool& blocking;        // file I/O, keystrokes, PNG encoding, timed waits
    TimerService& timers;        // delayed and periodic callbacks (they run off the main thread)
    platform::EventSink& events; // native events to the program's own views
    LogSink& log;                // the tagged stderr lines
    AppState& state;             // Keys, TrayQuick, UpdState, AgentBrowser
    platform::Shell& shell;      // the windows by label; main thread only (but `events`, `main_thread`)
    Desktop* desktop = nullptr;  // the fixed windows, shortcuts, tray, notifications; main thread
    DesktopServices* services = nullptr;         // clipboard, keyboard, dialogs, scopes, token vault
    platform::AgentViews* agent_views = nullptr; // the agent browser's views; main thread (but `exists`)
};

} // namespace qelt::host
