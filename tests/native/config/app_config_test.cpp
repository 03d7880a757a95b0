/*
 * Checks the application's configuration record and the version parser. Most checks build a record
 * from a host and key passed in, so the expected values do not depend on the build; one reads the
 * shared record and compares it with the build's own hosts. The version tables cover both accepted
 * and malformed text.
 */
#include "config/app_config.hpp"
#include "config/service_hosts.hpp"

#include <gtest/gtest.h>

namespace qelt::config {
namespace {

TEST(AppConfig, IdentityAndPackage) {
    auto config = build_app_config("app.example.com", "KEY");
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->product_name, "Квелт");
    EXPECT_EQ(config->version, "0.4.8");
    EXPECT_EQ(config->identifier, "ai.qelt.desktop");
    EXPECT_EQ(config->package.name, "Квелт");
    // The version text is also held in parsed form; the two empty strings are the pre-release and
    // build parts.
    EXPECT_EQ(config->package.version, (SemanticVersion{0, 4, 8, "", ""}));
    EXPECT_EQ(config->package.authors, "");
    EXPECT_FALSE(config->package.description.empty());
    EXPECT_EQ(config->package.package_name, "qelt-desktop");
}

TEST(AppConfig, PluginSettings) {
    auto config = build_app_config("app.example.com", "UFVCS0VZ");
    ASSERT_TRUE(config) << config.error();
    const auto& plugins = config->plugins;
    // The exact count makes an added or removed plugin section fail here.
    EXPECT_EQ(plugins.size(), 3u);
    EXPECT_EQ(plugins.at("deep-link"), nlohmann::json::parse(R"({"desktop":{"schemes":["qelt"]}})"));
    EXPECT_EQ(plugins.at("fs"), nlohmann::json::parse(R"({"requireLiteralLeadingDot":false})"));
    const auto& updater = plugins.at("updater");
    // The host is filled in when the record is built, but the names in double braces must stay in
    // the text as they are.
    EXPECT_EQ(updater.at("endpoints"),
              nlohmann::json::array(
                  {"https://app.example.com/api/app/desktop/{{target}}/{{arch}}/{{current_version}}"}));
    EXPECT_EQ(updater.at("pubkey"), "UFVCS0VZ");
    EXPECT_EQ(updater.at("windows").at("installMode"), "passive");
}

TEST(AppConfig, BuildRecordUsesTheBuildsHosts) {
    const auto& config = app_config();
    EXPECT_EQ(app_host(), "app." + std::string(service_domain()));
    EXPECT_EQ(app_origin(), "https://" + app_host());
    std::string endpoint = config.plugins.at("updater").at("endpoints").at(0);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // endpoint begins with this prefix.
    EXPECT_EQ(endpoint.rfind(app_origin() + "/api/app/desktop/", 0), 0u) << endpoint;
}

TEST(SemanticVersion, Parses) {
    struct Case {
        const char* text;
        SemanticVersion want;
    };
    // The pre-release part runs from the hyphen to the plus sign and the build part follows it, so
    // "1.0.0-rc1+build.5" gives "rc1" and "build.5".
    for (const auto& c : {
             Case{"0.4.8", {0, 4, 8, "", ""}},
             Case{"10.20.30", {10, 20, 30, "", ""}},
             Case{"1.0.0-beta.2", {1, 0, 0, "beta.2", ""}},
             Case{"1.0.0-rc1+build.5", {1, 0, 0, "rc1", "build.5"}},
             Case{"2.1.0+sha", {2, 1, 0, "", "sha"}},
         }) {
        auto got = parse_semantic_version(c.text);
        ASSERT_TRUE(got) << c.text << ": " << got.error();
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

TEST(SemanticVersion, RefusesMalformedText) {
    // Leading zeros, missing or extra numbers, empty suffixes and a trailing space are all
    // refused. 99999999999 does not fit in 32 bits and must be an error, not a wrapped number.
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1..3", "1.2.x", "1.2.3-",
                             "1.2.3+", "-1.2.3", "1.2.3 ", "99999999999.0.0"}) {
        auto got = parse_semantic_version(text);
        EXPECT_FALSE(got) << '"' << text << '"';
        // The check above lets the loop go on after a wrong success, so the error is read only
        // when there is one.
        if (!got) {
            EXPECT_NE(got.error().find("malformed version"), std::string::npos);
        }
    }
}

} // namespace
} // namespace qelt::config
