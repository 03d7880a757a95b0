#pragma once

// The content-security policy of the program's own pages, sent with every page response of the
// local page scheme.
//
// Pure functions; any thread.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::config {

// The http origin of the local pseudo-host that carries page commands where the "ipc:" scheme is
// not available.
inline constexpr std::string_view local_ipc_origin = "http://ipc.localhost";

// Public script CDNs that the code workspace and site previews load libraries from (the Python
// runtime comes from cdn.jsdelivr.net). Scripts from any other https host are refused.
inline constexpr std::array<std::string_view, 8> script_cdn_hosts = {
    "cdn.jsdelivr.net", "unpkg.com",  "cdnjs.cloudflare.com", "esm.sh",
    "cdn.skypack.dev",  "ga.jspm.io", "cdn.tailwindcss.com",  "code.jquery.com",
};

struct CspDirective {
    std::string name;
    std::vector<std::string> sources;
};

// The thirteen directives, in name order.
std::vector<CspDirective> csp_directives(std::string_view ipc_origin,
                                         std::span<const std::string_view> cdn_hosts);

// "name source source; name source; ..." in the order given.
std::string csp_text(std::span<const CspDirective> directives);

// The policy of this build.
const std::string& content_security_policy();

} // namespace qelt::config
