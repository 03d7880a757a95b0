/*
 * Builds the two accepted hosts, a bare domain and its "app." subdomain, and tests a parsed
 * address for https and an exact match with either host.
 */
#include "main/service_url.hpp"

#ifndef QELT_SERVICE_HOST
#define QELT_SERVICE_HOST "localhost"
#endif

namespace qelt::host {

ServiceHosts ServiceHosts::for_domain(std::string bare_domain) {
    std::string app = "app." + bare_domain;
    // app is built before this line because the move empties bare_domain.
    return ServiceHosts{std::move(bare_domain), std::move(app)};
}

const ServiceHosts& ServiceHosts::of_build() {
    static const ServiceHosts hosts = for_domain(QELT_SERVICE_HOST);
    return hosts;
}

bool is_service_url(const url::Url& address, const ServiceHosts& hosts) {
    if (address.scheme != "https" || address.host_kind != url::HostKind::domain)
        return false;
    return address.host == hosts.bare || address.host == hosts.app;
}

} // namespace qelt::host
