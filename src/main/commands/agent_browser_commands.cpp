// The agent browser's commands: four on the main thread, the rest on the async pool. They reach
// the shared `AgentBrowser` state as `ctx.state.agent`.

#include "main/commands/commands.hpp"

namespace qelt::host::commands {

Result<Json> agent_browser_config(AppContext&, const Call& call, std::vector<std::string>) {
    return not_available(call.name);
}

Result<Json> agent_browser_human(AppContext&, const Call& call, bool) {
    return not_available(call.name);
}

Result<Json> agent_browser_show(AppContext&, const Call& call) {
    return not_available(call.name);
}

Result<Json> agent_browser_close(AppContext&, const Call& call) {
    return not_available(call.name);
}

Result<Json> agent_browser_open(AppContext&, const Call& call, std::string, std::optional<bool>) {
    return not_available(call.name);
}

Result<Json> agent_browser_go(AppContext&, const Call& call, std::string, std::optional<bool>) {
    return not_available(call.name);
}

Result<Json> agent_browser_panel(AppContext&, const Call& call, double, double, double, double, bool) {
    return not_available(call.name);
}

Result<Json> agent_browser_tab(AppContext&, const Call& call, std::string, std::optional<std::string>) {
    return not_available(call.name);
}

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
