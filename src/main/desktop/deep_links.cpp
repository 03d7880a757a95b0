/*
 * Sorts links by what they ask for and picks one out of a launch's arguments; it acts on none of
 * them itself.
 */
#include "main/desktop/deep_links.hpp"

#include "base/url/url.hpp"

namespace qelt::host {

deep_link::Kind classify_deep_link(std::string_view text) {
    auto parsed = qelt::url::parse(text);
    if (!parsed || parsed->scheme != "qelt") {
        return deep_link::Ignore{};
    }
    std::string_view path;
    // Owns the text that the path views, so it must live as long as the view.
    std::string joined;
    if (parsed->opaque_path) {
        path = parsed->path.empty() ? std::string_view{} : std::string_view(parsed->path.front());
    } else {
        joined = parsed->pathname();
        path = joined;
    }
    while (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    while (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    if (parsed->host == "auth" || path == "auth") {
        return deep_link::SignIn{parsed->href()};
    }
    return deep_link::ShowMain{};
}

std::optional<std::string> deep_link_argument(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (arg.size() > 4 && arg.starts_with("qelt:")) {
            return arg;
        }
    }
    return std::nullopt;
}

} // namespace qelt::host
