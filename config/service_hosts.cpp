#include "config/service_hosts.hpp"

#include "config/build_settings.hpp"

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

} // namespace qelt::config
