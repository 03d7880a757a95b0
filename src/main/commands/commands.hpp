#pragma once

// The bodies of the 40 commands, one function each, grouped by file as the table groups them.
// Each receives its arguments already read and checked, in the order of the command table, and
// answers a JSON value (null for "nothing") or the error text the page sees.
//
// Threads: the bodies in inline_commands.cpp, window_commands.cpp, session_commands.cpp,
// shortcut_commands.cpp and the four agent-browser main commands run on the main thread; the
// others run on the async pool and reach windows only through `ctx.main`.

#include "main/commands/command_table.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qelt::host::commands {

using Channel = std::shared_ptr<platform::Channel>;

// inline_commands.cpp: the log, the session token, the quick popup and the dictation pill.
Result<Json> log_line(AppContext&, const Call&, std::string line);
Result<Json> token_get(AppContext&, const Call&);
Result<Json> token_set(AppContext&, const Call&, std::string token);
Result<Json> token_clear(AppContext&, const Call&);
Result<Json> quick_hide(AppContext&, const Call&);
Result<Json> quick_resize(AppContext&, const Call&, double height);
Result<Json> dictate_hide(AppContext&, const Call&);
Result<Json> upload_cancel(AppContext&, const Call&, std::string id);
Result<Json> shortcuts_pause(AppContext&, const Call&, bool paused);
Result<Json> quick_shortcut_label(AppContext&, const Call&);
// Tasks launched by the dispatcher itself.
Result<Json> screenshot_capture(AppContext&, const Call&);
Result<Json> project_folder_pick(AppContext&, const Call&);

// window_commands.cpp: chat and site-preview windows.
Result<Json> open_chat_window(AppContext&, const Call&, std::string chat_id,
                              std::optional<std::string> title);
Result<Json> open_site_preview(AppContext&, const Call&, std::string id, std::string url, std::string title);

// session_commands.cpp: the main window, the session, progress, notifications, updates, sign-in.
Result<Json> open_in_main(AppContext&, const Call&, std::optional<std::string> chat_id);
Result<Json> session_ended(AppContext&, const Call&, bool expired);
Result<Json> set_work_progress(AppContext&, const Call&, std::uint32_t count);
Result<Json> notify_open(AppContext&, const Call&, std::string title, std::string body,
                         std::optional<std::string> action, std::optional<std::string> arg);
Result<Json> auth_callback_take(AppContext&, const Call&);

// shortcut_commands.cpp
Result<Json> shortcuts_get(AppContext&, const Call&);
Result<Json> shortcut_set(AppContext&, const Call&, std::string kind, std::optional<std::string> accel);

// desktop_tasks.cpp: paste (a task). Uploads, downloads and updates: main/commands/transfer_commands.hpp.
Result<Json> paste_text(AppContext&, const Call&, std::string text, std::optional<bool> restore);

// agent_browser_tab_commands.cpp: four main-thread commands, then the tasks that open pages and
// place and list tabs; agent_browser_commands.cpp: the page commands.
Result<Json> agent_browser_config(AppContext&, const Call&, std::vector<std::string> domains);
Result<Json> agent_browser_human(AppContext&, const Call&, bool on);
Result<Json> agent_browser_show(AppContext&, const Call&);
Result<Json> agent_browser_close(AppContext&, const Call&);
Result<Json> agent_browser_open(AppContext&, const Call&, std::string url, std::optional<bool> new_tab);
Result<Json> agent_browser_go(AppContext&, const Call&, std::string url, std::optional<bool> new_tab);
Result<Json> agent_browser_panel(AppContext&, const Call&, double x, double y, double width, double height,
                                 bool visible);
Result<Json> agent_browser_tab(AppContext&, const Call&, std::string op, std::optional<std::string> id);
Result<Json> agent_browser_nav(AppContext&, const Call&, std::string op);
// These answer later: their pauses and page calls run on timers (`later_command`).
Status agent_browser_wait(AppContext&, const Call&, Later answer, std::optional<std::uint64_t> ms,
                          std::optional<std::string> text);
Status agent_browser_call(AppContext&, const Call&, Later answer, std::string op, Json args);
Status agent_browser_screenshot(AppContext&, const Call&, Later answer, std::optional<double> max_px);

} // namespace qelt::host::commands
