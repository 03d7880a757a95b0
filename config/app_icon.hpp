#pragma once

// The program's icon as built in: icons/32x32.png, the default icon of every window on Linux.
//
// Pure functions; any thread. Link qelt_assets.

#include <optional>
#include <string>

namespace qelt::config {

// The PNG file's bytes.
std::optional<std::string> app_icon_png();

} // namespace qelt::config
