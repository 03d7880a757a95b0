/*
 * Runs requests through serve_local_page with a small in-memory table in place of real page files.
 * The lookup callback turns a path into file text or nothing, and the response is then compared by
 * status, body, content type and policy header. The URL helpers are checked separately, as they
 * need no files.
 */
#include "platform/local_pages.hpp"

#include <gtest/gtest.h>
#include <map>

namespace qelt::platform {
namespace {

// The transparent comparator std::less<> lets find take a string_view without building a
// std::string first.
const std::map<std::string, std::string, std::less<>> files = {
    {"/index.html", "<html>main</html>"},
    {"/quick.html", "<html>quick</html>"},
    {"/assets/main-x.js", "console.log(1)"},
};

std::optional<std::string> lookup(std::string_view path) {
    auto it = files.find(path);
    // An empty optional is how the callback reports an unknown path, and the 404 rows below depend
    // on it.
    return it == files.end() ? std::nullopt : std::optional(it->second);
}

// Names are compared exactly, and an absent header gives an empty string, so the policy check
// fails cleanly instead of crashing.
std::string header(const PageResponse& response, std::string_view name) {
    for (const auto& [key, value] : response.headers)
        if (key == name)
            return value;
    return "";
}

TEST(LocalPages, ServesFilesWithTypeAndPolicy) {
    struct Case {
        const char* url;
        int status;
        const char* body;
        const char* type;
    };
    // Query and fragment are cut before the lookup: "/quick.html?mode=dictate#x" is found as
    // "/quick.html". A bare "/" serves the index page, but a URL with no slash after the host does
    // not, and letter case matters.
    for (const auto& c : {
             Case{"qelt-app://localhost/index.html", 200, "<html>main</html>", "text/html; charset=utf-8"},
             Case{"qelt-app://localhost/", 200, "<html>main</html>", "text/html; charset=utf-8"},
             Case{"qelt-app://localhost/index.html?chat=42", 200, "<html>main</html>",
                  "text/html; charset=utf-8"},
             Case{"qelt-app://localhost/quick.html?mode=dictate#x", 200, "<html>quick</html>",
                  "text/html; charset=utf-8"},
             Case{"qelt-app://localhost/assets/main-x.js", 200, "console.log(1)",
                  "text/javascript; charset=utf-8"},
             Case{"qelt-app://localhost/INDEX.html", 404, "not found", "text/plain; charset=utf-8"},
             Case{"qelt-app://localhost/missing.js", 404, "not found", "text/plain; charset=utf-8"},
             Case{"qelt-app://localhost", 404, "not found", "text/plain; charset=utf-8"},
             Case{"qelt-app://other/index.html", 404, "not found", "text/plain; charset=utf-8"},
             Case{"https://localhost/index.html", 404, "not found", "text/plain; charset=utf-8"},
         }) {
        auto response = serve_local_page(c.url, lookup, "default-src 'self'");
        EXPECT_EQ(response.status, c.status) << c.url;
        EXPECT_EQ(response.body, c.body) << c.url;
        EXPECT_EQ(response.content_type, c.type) << c.url;
        // The policy is expected on the 404 answers too, not just on served files.
        EXPECT_EQ(header(response, "Content-Security-Policy"), "default-src 'self'") << c.url;
    }
}

TEST(LocalPages, LocalPageUrls) {
    EXPECT_EQ(page_url("/index.html"), "qelt-app://localhost/index.html");
    for (const char* url : {"qelt-app://localhost/", "qelt-app://localhost/quick.html?mode=dictate"})
        EXPECT_TRUE(is_local_page_url(url)) << url;
    for (const char* url :
         {"qelt-app://localhost", "qelt-app://localhost:8080/", "qelt-app://localhost.evil/",
          "qelt-app://user@localhost/", "QELT-APP://localhost/", "https://app.localhost/", "about:blank", "",
          "qelt://localhost/"})
        EXPECT_FALSE(is_local_page_url(url)) << url;
}

} // namespace
} // namespace qelt::platform
