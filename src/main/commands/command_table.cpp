/*
 * Binds the command names to their C++ bodies, the place each one runs and the keys it reads from
 * the JSON arguments. Nothing is executed while the list is built: every entry packs its body and
 * argument kinds into one closure, which the dispatcher calls later with the context, the call and
 * an argument reader. That closure reads the keys from left to right and passes the values on in
 * the same order, so an entry and its body's parameter list have to change together.
 */
#include "main/commands/command_table.hpp"

#include "main/commands/commands.hpp"
#include "main/commands/transfer_commands.hpp"

namespace qelt::host {

// Builds a fresh list on each call. Names and keys are kept as string views, which stay valid
// after the return because they point at literals; a name assembled at run time would dangle.
// Names must be unique, since the dispatcher's constructor throws on a repeat.
std::vector<CommandSpec> default_command_table() {
    using namespace arg;
    namespace c = commands;
    // Shorthands for the entries below. There is none for Runs::later because later_command sets
    // it itself.
    constexpr Runs main = Runs::main;
    constexpr Runs task = Runs::task;
    // The compiler checks argument values against the body's parameter types, but not the key
    // texts or the order of equal types: swapping "id" and "url" in open_site_preview would still
    // build and hand the body the wrong strings. For shortcut_set, a call without "kind" is
    // refused before the body runs, while one without "accel" reaches it with an empty optional.
    // Choose main only for bodies that finish quickly, because they hold up the dispatcher until
    // they return.
    return {
        // The log, the session token, the quick popup and the dictation pill.
        command<&c::log_line>("log_line", main, Text{"line"}),
        command<&c::token_get>("token_get", main),
        command<&c::token_set>("token_set", main, Text{"token"}),
        command<&c::token_clear>("token_clear", main),
        command<&c::quick_hide>("quick_hide", main),
        command<&c::quick_resize>("quick_resize", main, F64{"height"}),
        command<&c::dictate_hide>("dictate_hide", main),
        command<&c::upload_cancel>("upload_cancel", main, Text{"id"}),
        command<&c::shortcuts_pause>("shortcuts_pause", main, Bool{"paused"}),
        command<&c::quick_shortcut_label>("quick_shortcut_label", main),
        // Chat and site-preview windows.
        command<&c::open_chat_window>("open_chat_window", main, Text{"chatId"}, OptText{"title"}),
        command<&c::open_site_preview>("open_site_preview", main, Text{"id"}, Text{"url"}, Text{"title"}),
        // The main window, the session, notifications, updates, sign-in.
        command<&c::open_in_main>("open_in_main", main, OptText{"chatId"}),
        command<&c::session_ended>("session_ended", main, Bool{"expired"}),
        command<&c::set_work_progress>("set_work_progress", main, U32{"count"}),
        command<&c::notify_open>("notify_open", main, Text{"title"}, Text{"body"}, OptText{"action"},
                                 OptText{"arg"}),
        command<&transfer_commands::update_cancel>("update_cancel", main),
        command<&c::auth_callback_take>("auth_callback_take", main),
        // Shortcut settings.
        command<&c::shortcuts_get>("shortcuts_get", main),
        command<&c::shortcut_set>("shortcut_set", main, Text{"kind"}, OptText{"accel"}),
        // The agent browser's main-thread commands.
        command<&c::agent_browser_config>("agent_browser_config", main, Texts{"domains"}),
        command<&c::agent_browser_human>("agent_browser_human", main, Bool{"on"}),
        command<&c::agent_browser_show>("agent_browser_show", main),
        command<&c::agent_browser_close>("agent_browser_close", main),
        // Tasks: paste, transfers, updates, capture, the folder dialog.
        command<&c::paste_text>("paste_text", task, Text{"text"}, OptBool{"restore"}),
        command<&transfer_commands::upload_file>("upload_file", task, Text{"url"}, OptText{"token"},
                                                 Text{"path"}, OptText{"contentType"}, Text{"id"},
                                                 OptValue{"form"}, Channel{"onProgress"}),
        command<&transfer_commands::download_save>("download_save", task, Text{"url"}, OptText{"token"},
                                                   Text{"name"}, Channel{"onProgress"}),
        command<&transfer_commands::download_open>("download_open", task, Text{"url"}, OptText{"token"},
                                                   Text{"name"}, Channel{"onProgress"}),
        command<&transfer_commands::update_check>("update_check", task),
        command<&transfer_commands::update_install>("update_install", task, Channel{"onProgress"}),
        command<&c::screenshot_capture>("screenshot_capture", task),
        command<&c::project_folder_pick>("project_folder_pick", task),
        // Tasks of the agent browser.
        command<&c::agent_browser_open>("agent_browser_open", task, Text{"url"}, OptBool{"newTab"}),
        command<&c::agent_browser_go>("agent_browser_go", task, Text{"url"}, OptBool{"newTab"}),
        command<&c::agent_browser_panel>("agent_browser_panel", task, F64{"x"}, F64{"y"}, F64{"width"},
                                         F64{"height"}, Bool{"visible"}),
        command<&c::agent_browser_tab>("agent_browser_tab", task, Text{"op"}, OptText{"id"}),
        command<&c::agent_browser_nav>("agent_browser_nav", task, Text{"op"}),
        later_command<&c::agent_browser_wait>("agent_browser_wait", OptU64{"ms"}, OptText{"text"}),
        later_command<&c::agent_browser_call>("agent_browser_call", Text{"op"}, Value{"args"}),
        later_command<&c::agent_browser_screenshot>("agent_browser_screenshot", OptF64{"maxPx"}),
    };
}

} // namespace qelt::host
