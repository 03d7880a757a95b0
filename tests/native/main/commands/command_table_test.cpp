/*
 * Pins the commands the pages can call by comparing the default table with a list written out
 * here, names and place of running together. The entries are first gathered into a map, which
 * exposes repeated names and makes the order of the table irrelevant. A second test builds a
 * harness from a table with a repeated name and expects the construction itself to throw, before
 * any call is made.
 */
#include "main/commands/command_table.hpp"
#include "tests/native/support/harness.hpp"

#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

namespace qelt::host {
namespace {

// The contract with the pages: every name and where it runs.
const std::map<std::string_view, Runs> expected_commands = {
    {"log_line", Runs::main},
    {"token_get", Runs::main},
    {"token_set", Runs::main},
    {"token_clear", Runs::main},
    {"quick_hide", Runs::main},
    {"quick_resize", Runs::main},
    {"dictate_hide", Runs::main},
    {"upload_cancel", Runs::main},
    {"shortcuts_pause", Runs::main},
    {"quick_shortcut_label", Runs::main},
    {"open_chat_window", Runs::main},
    {"open_site_preview", Runs::main},
    {"open_in_main", Runs::main},
    {"session_ended", Runs::main},
    {"set_work_progress", Runs::main},
    {"notify_open", Runs::main},
    {"update_cancel", Runs::main},
    {"auth_callback_take", Runs::main},
    {"shortcuts_get", Runs::main},
    {"shortcut_set", Runs::main},
    {"agent_browser_config", Runs::main},
    {"agent_browser_human", Runs::main},
    {"agent_browser_show", Runs::main},
    {"agent_browser_close", Runs::main},
    {"paste_text", Runs::task},
    {"upload_file", Runs::task},
    {"download_save", Runs::task},
    {"download_open", Runs::task},
    {"update_check", Runs::task},
    {"update_install", Runs::task},
    {"screenshot_capture", Runs::task},
    {"project_folder_pick", Runs::task},
    {"agent_browser_open", Runs::task},
    {"agent_browser_go", Runs::task},
    {"agent_browser_panel", Runs::task},
    {"agent_browser_tab", Runs::task},
    {"agent_browser_nav", Runs::task},
    {"agent_browser_wait", Runs::later},
    {"agent_browser_call", Runs::later},
    {"agent_browser_screenshot", Runs::later},
};

// Adding, removing or moving a command means changing expected_commands, and for a new total also
// the count here.
TEST(CommandTable, HoldsTheFortyCommandsEachOnceOnItsThread) {
    auto table = default_command_table();
    ASSERT_EQ(table.size(), 40u);
    std::map<std::string_view, Runs> actual;
    for (const auto& spec : table) {
        // On a name already present emplace changes nothing and returns false, so the repeat is
        // reported by name.
        EXPECT_TRUE(actual.emplace(spec.name, spec.runs).second) << spec.name << " is listed twice";
        // The bounds are those of the present names: log_line has 8 characters,
        // agent_browser_screenshot has 24.
        EXPECT_GE(spec.name.size(), 8u);
        EXPECT_LE(spec.name.size(), 24u);
    }
    EXPECT_EQ(actual, expected_commands);
}

Result<Json> answer_null(AppContext&, const Call&) {
    return nullptr;
}

TEST(CommandTable, DuplicateNameIsRefusedAtStart) {
    // The two entries differ in where they run, so the name alone must be enough for the refusal.
    std::vector<CommandSpec> table{command<&answer_null>("same_name", Runs::main),
                                   command<&answer_null>("same_name", Runs::task)};
    EXPECT_THROW(testing::Harness{std::move(table)}, std::logic_error);
}

} // namespace
} // namespace qelt::host
