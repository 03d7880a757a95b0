// The agent browser's page commands: navigation, waiting, page actions and the screenshot, on
// the async pool. The others are in agent_browser_tab_commands.cpp; `agent_app` (agent_browser.hpp)
// gives the agent browser's handle.

#include "main/commands/commands.hpp"

namespace qelt::host::commands {

Result<Json> agent_browser_nav(AppContext&, const Call& call, std::string) {
    return not_available(call.name);
}

Result<Json> agent_browser_wait(AppContext&, const Call& call, std::optional<std::uint64_t>,
                                std::optional<std::string>) {
    return not_available(call.name);
}

Result<Json> agent_browser_call(AppContext&, const Call& call, std::string, Json) {
    return not_available(call.name);
}

Result<Json> agent_browser_screenshot(AppContext&, const Call& call, std::optional<double>) {
    return not_available(call.name);
}

} // namespace qelt::host::commands
