#pragma once

// Which addresses belong to the service. The upload, the two downloads and the site preview accept
// only these, so the session token they carry goes to the service's own hosts alone.
//
// Pure functions; any thread.

#include "base/url/url.hpp"

#include <cstdint>
#include <string>

namespace qelt::host {

// The service's two hosts, in the form the URL parser yields (lower-case ASCII, punycode, no port).
struct ServiceHosts {
    std::string bare;         // the bare domain, for example "localhost"
    std::string app;          // "app." + the bare domain
    std::uint16_t port = 443; // the service origin's port: the only one on which these hosts count

    static ServiceHosts for_domain(std::string bare_domain, std::uint16_t port = 443);
    // The hosts of this build (the QELT_SERVICE_HOST setting).
    static const ServiceHosts& of_build();
};

// True exactly when the scheme is "https", the host is a domain equal to one of the two hosts and
// the port is the service's. Credentials, path, query and fragment are not looked at.
bool is_service_url(const url::Url& address, const ServiceHosts& hosts = ServiceHosts::of_build());

} // namespace qelt::host
