#pragma once

// The local page scheme "qelt-app": the program's own pages, served from the embedded assets
// with the content-security policy. `serve_local_page` is what the backends' scheme handlers call.
//
// Pure functions; any thread.

#include "base/result.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qelt::platform {

inline constexpr std::string_view page_scheme = "qelt-app";
inline constexpr std::string_view page_origin = "qelt-app://localhost";

// page_origin + path ("/index.html" -> "qelt-app://localhost/index.html").
std::string page_url(std::string_view path);

// True when the address is a document of the local page origin (scheme, host and no port,
// credentials or other authority).
bool is_local_page_url(std::string_view url);

struct PageResponse {
    int status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The file lookup: the embedded table in the program, a map in tests.
using AssetLookup = std::function<std::optional<std::string>(std::string_view path)>;

// The response to a request of the local page scheme. The path is the request's path without
// query or fragment; "/" serves "/index.html". Every response carries the policy as
// Content-Security-Policy; a path not in the table is 404 with a short text body.
PageResponse serve_local_page(std::string_view url, const AssetLookup& lookup, std::string_view csp);

// Reply bodies of the pages' HTTP service, served on the page scheme at one-time addresses
// (page_origin + page_body_path + token), so that large bodies reach the page as bytes.
inline constexpr std::string_view page_body_path = "/__body/";

class BodyPipe;

struct PageBody {
    std::string bytes;              // what had come when it was asked for; the whole body without a pipe
    std::shared_ptr<BodyPipe> pipe; // the rest as it arrives (platform/body_pipe.hpp)
};

// The body at a one-time address, asked for by the page of the window `label` with the address's
// token. Each address serves once, to the window that made the request only.
using PageBodySource = std::function<Result<PageBody>(std::string_view label, std::string_view token)>;

} // namespace qelt::platform
