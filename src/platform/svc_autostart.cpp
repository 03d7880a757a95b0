/*
 * Writes, removes and reads back the per-user entry that starts the program at sign-in, and
 * replaces the running process with a fresh run of the program. `is_enabled` judges the file on
 * disk rather than a remembered flag, so changes made by the desktop or the user count. It looks
 * for the same " --hidden" ending that `entry_text` writes, so the two must change together.
 */
#include "platform/svc_autostart.hpp"

#include "base/files.hpp"
#include "config/app_config.hpp"
#include "platform/svc_files.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace qelt::platform {

namespace {

// A desktop-entry argument in double quotes, with the characters the format reserves escaped.
std::string quoted(const std::string& arg) {
    // The path /opt/my $app becomes "/opt/my \$app": the quotes keep the space inside one
    // argument, the backslash keeps the dollar sign literal.
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

XdgAutostart::XdgAutostart(fs::path folder, fs::path executable)
    : folder_(std::move(folder)), executable_(std::move(executable)) {}

fs::path XdgAutostart::user_folder() {
    return xdg_folder(XdgFolder::config).value_or(fs::path("/.config")) / "autostart";
}

std::string XdgAutostart::entry_text() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           std::string(config::product_name) +
           "\n"
           "Exec=" +
           quoted(executable_.string()) +
           " --hidden\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

Status XdgAutostart::enable() {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec)
        return fail(ec.message() + ": " + folder_.string());
    return write_file_atomic(entry_path(), entry_text());
}

Status XdgAutostart::disable() {
    std::error_code ec;
    // Removing a missing entry sets no error, so disabling twice succeeds.
    fs::remove(entry_path(), ec);
    if (ec)
        return fail(ec.message() + ": " + entry_path().string());
    return {};
}

Result<bool> XdgAutostart::is_enabled() {
    std::error_code ec;
    if (!fs::exists(entry_path(), ec))
        return false;
    auto text = read_whole_file(entry_path(), 1 << 16);
    if (!text)
        return fail(text.error());
    bool exec_hidden = false;
    std::size_t start = 0;
    while (start < text->size()) {
        auto end = text->find('\n', start);
        if (end == std::string::npos)
            end = text->size();
        std::string_view line = std::string_view(*text).substr(start, end - start);
        // Lets "Hidden=true\r" still match the exact comparison below.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
        // If there are several Exec lines the last one decides; with none the result stays false.
        if (line.starts_with("Exec="))
            exec_hidden = line.ends_with(" --hidden");
        start = end + 1;
    }
    return exec_hidden;
}

ExecRestart::ExecRestart(fs::path executable, std::vector<std::string> argv, std::function<void()> before)
    : executable_(std::move(executable)), argv_(std::move(argv)), before_(std::move(before)) {}

Status ExecRestart::restart() {
    if (before_)
        before_();
    std::vector<char*> args;
    for (auto& a : argv_)
        args.push_back(a.data());
    // execv finds the end of the list by this null. The other pointers lead into `argv_`, which
    // outlives the call.
    args.push_back(nullptr);
    ::execv(executable_.c_str(), args.data());
    // A successful execv does not return, so reaching this line means it failed and `before_` has
    // already run.
    return fail(std::string("cannot restart: ") + std::strerror(errno));
}

} // namespace qelt::platform
