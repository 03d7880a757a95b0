#include "platform/agent_views.hpp"

namespace qelt::platform {

bool is_agent_label(std::string_view label) {
    return label == agent_window_label || label.starts_with(agent_tab_prefix);
}

} // namespace qelt::platform
