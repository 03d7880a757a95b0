/*
 * Derives the service's two host names from one bare domain and compares a parsed address with
 * them by exact string equality.
 */
#include "main/app/service_url.hpp"

#include "config/service_hosts.hpp"

namespace qelt::host {

ServiceHosts ServiceHosts::for_domain(std::string bare_domain, std::uint16_t port) {
    // Built first, because the return statement moves bare_domain away.
    std::string app = "app." + bare_domain;
    return ServiceHosts{std::move(bare_domain), std::move(app), port};
}

const ServiceHosts& ServiceHosts::of_build() {
    // Built on the first call; later calls share this object.
    static const ServiceHosts hosts =
        for_domain(std::string(config::service_domain()), config::service_port());
    return hosts;
}

bool is_service_url(const url::Url& address, const ServiceHosts& hosts) {
    if (address.scheme != "https" || address.host_kind != url::HostKind::domain)
        return false;
    return (address.host == hosts.bare || address.host == hosts.app) &&
           address.port_or_default() == hosts.port;
}

} // namespace qelt::host
