/*
 * Builds the app host and origin from one build-time domain, and lets QELT_SERVICE_ORIGIN replace
 * the origin and port for a run. The cached values are function-local statics, each built on its
 * first call, so no start-up order matters. Origin and port read the variable separately, so it
 * must be set before the first call of either.
 */
#include "config/service_hosts.hpp"

#include "config/build_settings.hpp"

#include <charconv>
#include <cstdlib>

namespace qelt::config {

std::string_view service_domain() {
    return build::service_host;
}

std::string app_host_for(std::string_view domain) {
    return "app." + std::string(domain);
}

const std::string& app_host() {
    static const std::string host = app_host_for(service_domain());
    return host;
}

const std::string& app_origin() {
    static const std::string origin = "https://" + app_host();
    return origin;
}

std::uint16_t origin_port(std::string_view origin) {
    const auto start = origin.find("://");
    if (start == std::string_view::npos)
        return 443;
    auto authority = origin.substr(start + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const auto colon = authority.rfind(':');
    // A "]" after the last colon means that colon is inside a bracketed IPv6 address: "[::1]"
    // gives 443, "[::1]:8443" gives 8443.
    if (colon == std::string_view::npos || authority.find(']', colon) != std::string_view::npos)
        return 443;
    const auto digits = authority.substr(colon + 1);
    unsigned port = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The number must fill the whole text, so "8443x" falls back to 443.
    if (error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
        return 443;
    return static_cast<std::uint16_t>(port);
}

const std::string& service_origin() {
    static const std::string origin = [] {
        const char* moved = std::getenv("QELT_SERVICE_ORIGIN");
        return moved && *moved ? std::string(moved) : app_origin();
    }();
    return origin;
}

std::uint16_t service_port() {
    static const std::uint16_t port = [] {
        const char* moved = std::getenv("QELT_SERVICE_ORIGIN");
        return moved && *moved ? origin_port(moved) : std::uint16_t{443};
    }();
    return port;
}

} // namespace qelt::config
