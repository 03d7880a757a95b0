#pragma once

// The `qelt` URL scheme for the current user: a desktop entry that handles
// x-scheme-handler/qelt, made the default handler with xdg-mime. Written at every start so the
// entry points at the executable that runs now.

#include "base/result.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::host {

inline constexpr std::string_view scheme_entry_name = "qelt-desktop-url.desktop";

// One argument of an Exec line, quoted by the Desktop Entry rules when it needs it, and escaped
// for the string value that holds the line.
std::string desktop_exec_argument(std::string_view arg);

// The entry's text for the executable at `exe`.
std::string scheme_desktop_entry(const std::filesystem::path& exe);

// $XDG_DATA_HOME/applications (or ~/.local/share/applications).
std::filesystem::path user_applications_folder();

using RunCommand = std::function<Result<int>(const std::vector<std::string>&)>;

// Writes the entry and makes it the default handler; the first failing step's error.
Status register_url_scheme(const std::filesystem::path& exe, const std::filesystem::path& applications,
                           const RunCommand& run);

} // namespace qelt::host
