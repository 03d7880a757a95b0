#pragma once

// The service's hosts. The bare domain is a build setting (QELT_SERVICE_HOST); the web application
// and its API live on "app." + that domain.
//
// Pure functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace qelt::config {

// The bare domain of this build, for example "localhost".
std::string_view service_domain();
// "app." + the bare domain.
std::string app_host_for(std::string_view domain);
// The app host of this build, for example "app.localhost".
const std::string& app_host();
// "https://" + the app host: the origin of the service's web application and API.
const std::string& app_origin();

// The service origin of this run: the one QELT_SERVICE_ORIGIN names when it moves the service to a
// local stand-in (with a port) in development and tests, else `app_origin()`.
const std::string& service_origin();

// The port of the service origin, the only port on which an address belongs to the service: the
// port that QELT_SERVICE_ORIGIN names when it moves the service to a local stand-in, else 443.
std::uint16_t service_port();
// The port of an origin text ("https://app.localhost:8443" -> 8443); 443 when it names none or
// cannot be read.
std::uint16_t origin_port(std::string_view origin);

} // namespace qelt::config
