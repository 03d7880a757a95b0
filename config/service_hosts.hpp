#pragma once

// The service's hosts. The bare domain is a build setting (QELT_SERVICE_HOST); the web application
// and its API live on "app." + that domain.
//
// Pure functions; any thread.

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

} // namespace qelt::config
