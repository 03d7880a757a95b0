/*
 * Checks the content security policy by reading its text back into a map and comparing each
 * directive's sources in order. The first two tests cover the policy the application uses, and the
 * third builds one from a made-up origin and host list to show that both inputs reach the text.
 */
#include "config/csp.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace qelt::config {
namespace {

// The policy text read back into directive -> sources.
std::map<std::string, std::vector<std::string>> parse(const std::string& text) {
    std::map<std::string, std::vector<std::string>> out;
    std::stringstream directives(text);
    std::string directive;
    // Splitting at ';' swallows a trailing semicolon, and an empty directive turns into an entry
    // with an empty name.
    while (std::getline(directives, directive, ';')) {
        std::stringstream words(directive);
        std::string name, source;
        words >> name;
        // Browsers ignore a repeated directive, while the map would merge both into one list, so a
        // repeat has to be caught here.
        EXPECT_FALSE(out.contains(name)) << "directive twice: " << name;
        auto& sources = out[name];
        while (words >> source)
            sources.push_back(source);
    }
    return out;
}

using Sources = std::vector<std::string>;

TEST(Csp, DirectivesOfThePolicy) {
    auto policy = parse(content_security_policy());
    // Twelve directives are compared below and script-src in the next test. The size is checked
    // first because operator[] adds an empty entry for a missing name.
    ASSERT_EQ(policy.size(), 13u);
    EXPECT_EQ(policy["base-uri"], (Sources{"'self'"}));
    EXPECT_EQ(policy["child-src"], (Sources{"'self'", "blob:"}));
    // A directive that is present replaces default-src instead of adding to it, so the ipc sources
    // have to be repeated here.
    EXPECT_EQ(policy["connect-src"],
              (Sources{"'self'", "ipc:", "http://ipc.localhost", "https:", "wss:", "blob:", "data:"}));
    EXPECT_EQ(policy["default-src"], (Sources{"'self'", "ipc:", "http://ipc.localhost"}));
    EXPECT_EQ(policy["font-src"], (Sources{"'self'", "data:", "https:"}));
    EXPECT_EQ(policy["form-action"], (Sources{"'self'", "https:"}));
    EXPECT_EQ(policy["frame-src"], (Sources{"'self'", "blob:", "data:", "https:"}));
    EXPECT_EQ(policy["img-src"], (Sources{"'self'", "data:", "blob:", "https:"}));
    EXPECT_EQ(policy["media-src"], (Sources{"'self'", "data:", "blob:", "https:"}));
    EXPECT_EQ(policy["object-src"], (Sources{"'none'"}));
    EXPECT_EQ(policy["style-src"], (Sources{"'self'", "'unsafe-inline'", "https:"}));
    EXPECT_EQ(policy["worker-src"], (Sources{"'self'", "blob:"}));
}

TEST(Csp, ScriptsOnlyFromTheEightCdns) {
    auto scripts = parse(content_security_policy())["script-src"];
    Sources want = {"'self'", "'unsafe-inline'", "'unsafe-eval'", "'wasm-unsafe-eval'", "blob:"};
    for (auto host : script_cdn_hosts)
        want.push_back("https://" + std::string(host));
    EXPECT_EQ(scripts, want);
    // Five fixed sources and eight hosts make 13. The comparison above follows script_cdn_hosts
    // when it grows; this count does not.
    EXPECT_EQ(scripts.size(), 13u);
    // No blanket https: for scripts, and the Python runtime's CDN is on the list.
    EXPECT_EQ(std::count(scripts.begin(), scripts.end(), "https:"), 0);
    EXPECT_EQ(std::count(scripts.begin(), scripts.end(), "https://cdn.jsdelivr.net"), 1);
}

TEST(Csp, BuiltFromTheGivenOriginAndHosts) {
    std::array<std::string_view, 2> hosts = {"a.example", "b.example"};
    auto text = csp_text(csp_directives("http://ipc.test", hosts));
    auto policy = parse(text);
    EXPECT_EQ(policy["default-src"], (Sources{"'self'", "ipc:", "http://ipc.test"}));
    EXPECT_EQ(policy["script-src"].back(), "https://b.example");
    // These two look at the raw text because parse does not report stray semicolons.
    EXPECT_EQ(text.find(";;"), std::string::npos);
    EXPECT_NE(text.back(), ';');
}

} // namespace
} // namespace qelt::config
