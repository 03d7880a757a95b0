#pragma once

// The agent browser's handle for the command bodies.

#include "browser/agent_app.hpp"
#include "main/app/app_context.hpp"

namespace qelt::host::commands {

// The agent browser as the commands reach it: the `AgentBrowser` state, the agent views, the
// shell, events, threads and the data folder of `ctx` (which must have its agent views).
browser::AgentApp agent_app(AppContext& ctx);

} // namespace qelt::host::commands
