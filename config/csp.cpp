/*
 * Builds the policy text in two steps: csp_directives() puts the message origin and the script
 * hosts into a fixed set of directives, and csp_text() joins them into one string.
 * content_security_policy() does this once for the build's constants and keeps the result.
 */
#include "config/csp.hpp"

namespace qelt::config {

std::vector<CspDirective> csp_directives(std::string_view ipc_origin,
                                         std::span<const std::string_view> cdn_hosts) {
    const std::string ipc(ipc_origin);
    // Scripts get no general "https:" source, unlike styles, images and fonts, so each host is
    // added by name. Browsers ignore 'unsafe-inline' once a nonce or hash stands in the same list,
    // so adding one would stop inline scripts.
    std::vector<std::string> scripts = {"'self'", "'unsafe-inline'", "'unsafe-eval'", "'wasm-unsafe-eval'",
                                        "blob:"};
    for (auto host : cdn_hosts)
        scripts.push_back("https://" + std::string(host));
    // The single quotes belong to the keywords; without them a browser would read self as a host
    // name. A specific directive replaces default-src instead of adding to it, which is why
    // connect-src repeats the ipc sources.
    return {
        {"base-uri", {"'self'"}},
        {"child-src", {"'self'", "blob:"}},
        {"connect-src", {"'self'", "ipc:", ipc, "https:", "wss:", "blob:", "data:"}},
        {"default-src", {"'self'", "ipc:", ipc}},
        {"font-src", {"'self'", "data:", "https:"}},
        {"form-action", {"'self'", "https:"}},
        {"frame-src", {"'self'", "blob:", "data:", "https:"}},
        {"img-src", {"'self'", "data:", "blob:", "https:"}},
        {"media-src", {"'self'", "data:", "blob:", "https:"}},
        {"object-src", {"'none'"}},
        {"script-src", std::move(scripts)},
        {"style-src", {"'self'", "'unsafe-inline'", "https:"}},
        {"worker-src", {"'self'", "blob:"}},
    };
}

std::string csp_text(std::span<const CspDirective> directives) {
    std::string text;
    for (const auto& directive : directives) {
        if (!text.empty())
            text += "; ";
        text += directive.name;
        for (const auto& source : directive.sources)
            text += " " + source;
    }
    return text;
}

const std::string& content_security_policy() {
    static const std::string policy = csp_text(csp_directives(local_ipc_origin, script_cdn_hosts));
    return policy;
}

} // namespace qelt::config
