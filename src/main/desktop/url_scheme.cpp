/*
 * Builds a desktop entry for the running executable, writes it and asks xdg-mime to make it the
 * default handler. The executable's path passes through desktop_exec_argument on its way into the
 * Exec line, and register_url_scheme runs the steps in order, with the command runner supplied by
 * the caller.
 */
#include "main/desktop/url_scheme.hpp"

#include "base/files.hpp"
#include "main/storage/data_files.hpp"

#include <cstdlib>

namespace qelt::host {

std::string desktop_exec_argument(std::string_view arg) {
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string exec;
    // An empty argument is quoted too, since otherwise it would vanish from the line.
    if (!arg.empty() && arg.find_first_of(reserved) == std::string_view::npos) {
        exec = arg;
    } else {
        exec = "\"";
        for (char c : arg) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') {
                exec += '\\';
            }
            exec += c;
        }
        exec += '"';
    }
    // The Exec value is itself a string value: field codes start with '%', and a backslash is
    // written as two.
    std::string out;
    // This pass must follow the quoting, so that the backslashes added there are doubled as well:
    // a $ in the path ends up as two backslashes and $, and a single backslash becomes four.
    for (char c : exec) {
        if (c == '%') {
            out += "%%";
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

// The %u is appended after the escaping; inside the argument it would become %%u and no longer
// stand for the URL.
std::string scheme_desktop_entry(const std::filesystem::path& exe) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Квелт\n"
           "Comment=URL:ai.qelt.desktop protocol\n"
           "Exec=" +
           desktop_exec_argument(exe.string()) +
           " %u\n"
           "Icon=ai.qelt.desktop\n"
           "MimeType=x-scheme-handler/qelt;\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

std::filesystem::path user_applications_folder() {
    return xdg_folder(XdgFolder::data).value_or(std::filesystem::path("/.local/share")) / "applications";
}

Status register_url_scheme(const std::filesystem::path& exe, const std::filesystem::path& applications,
                           const RunCommand& run) {
    auto written = write_data_file(applications / scheme_entry_name, scheme_desktop_entry(exe),
                                   std::filesystem::perms(0644));
    // Stopping here keeps xdg-mime from naming an entry that was not written.
    if (!written) {
        return written;
    }
    auto status = run({"xdg-mime", "default", std::string(scheme_entry_name), "x-scheme-handler/qelt"});
    if (!status) {
        return std::unexpected(status.error());
    }
    if (*status != 0) {
        return fail("xdg-mime exited with " + std::to_string(*status));
    }
    return {};
}

} // namespace qelt::host
