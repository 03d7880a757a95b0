#include "base/files.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace qelt {

namespace {

std::optional<fs::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value && value[0] == '/')
        return fs::path(value);
    return std::nullopt;
}

} // namespace

std::optional<fs::path> home_folder() {
    if (auto home = absolute_variable("HOME"))
        return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return fs::path(found->pw_dir);
    return std::nullopt;
}

std::optional<fs::path> xdg_folder(XdgFolder which) {
    const char* variable = "XDG_DATA_HOME";
    const char* below_home = ".local/share";
    if (which == XdgFolder::config) {
        variable = "XDG_CONFIG_HOME";
        below_home = ".config";
    } else if (which == XdgFolder::cache) {
        variable = "XDG_CACHE_HOME";
        below_home = ".cache";
    }
    if (auto set = absolute_variable(variable))
        return set;
    if (auto home = home_folder())
        return *home / below_home;
    return std::nullopt;
}

std::optional<fs::path> xdg_runtime_folder() {
    return absolute_variable("XDG_RUNTIME_DIR");
}

} // namespace qelt
