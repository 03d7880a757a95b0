#pragma once

// Files and folders the one way the host does them: the user's folders by the XDG rules.

#include <filesystem>
#include <optional>

namespace qelt {

namespace fs = std::filesystem;

enum class XdgFolder { data, config, cache };

// $HOME when it is an absolute path, else the home folder of the user's password-database entry;
// none when neither is known.
std::optional<fs::path> home_folder();

// $XDG_DATA_HOME, $XDG_CONFIG_HOME or $XDG_CACHE_HOME when absolute, else the default below the
// home folder (.local/share, .config, .cache); none without a home folder.
std::optional<fs::path> xdg_folder(XdgFolder which);

// $XDG_RUNTIME_DIR when absolute, else none.
std::optional<fs::path> xdg_runtime_folder();

} // namespace qelt
