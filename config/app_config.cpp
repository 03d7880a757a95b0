/*
 * Turns the constants of the build into one configuration record and parses version strings for
 * it. app_config() calls build_app_config() once with the build's host and update key; that parses
 * version_text first, so a malformed version ends the work before any of the record is assembled.
 * Errors travel up as Result values, and app_config() is where they turn into a message and an
 * abort. The only shared state is the finished record, which is constant.
 */
#include "config/app_config.hpp"

#include "config/build_settings.hpp"
#include "config/service_hosts.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace qelt::config {

namespace {

// One numeric part of a version: digits only, no leading zero unless it is "0".
Result<unsigned> version_number(std::string_view part, std::string_view whole) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars stops at the first character that is no digit, so comparing `end` catches "1x",
    // while `ec` catches a number too large for unsigned. The last test refuses "04" but lets "0"
    // through.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size() ||
        (part.size() > 1 && part[0] == '0'))
        return fail("malformed version \"" + std::string(whole) + "\"");
    return value;
}

} // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    std::string_view core = text;
    // Build metadata comes off before the pre-release because it may itself hold a "-":
    // "1.2.3+a-b" gives build "a-b" and no pre-release. In the other order "b" would pass for a
    // pre-release.
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        version.build = std::string(core.substr(plus + 1));
        core = core.substr(0, plus);
        if (version.build.empty())
            return fail("malformed version \"" + std::string(text) + "\"");
    }
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(core.substr(dash + 1));
        core = core.substr(0, dash);
        if (version.pre_release.empty())
            return fail("malformed version \"" + std::string(text) + "\"");
    }
    unsigned* parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        auto dot = core.find('.');
        if ((i < 2) == (dot == std::string_view::npos))
            return fail("malformed version \"" + std::string(text) + "\"");
        auto number = version_number(core.substr(0, dot), text);
        if (!number)
            return std::unexpected(number.error());
        *parts[i] = *number;
        core = dot == std::string_view::npos ? std::string_view() : core.substr(dot + 1);
    }
    return version;
}

Result<AppConfig> build_app_config(std::string_view app_host, std::string_view update_pubkey) {
    auto version = parse_semantic_version(version_text);
    if (!version)
        return std::unexpected(version.error());
    AppConfig config{
        .product_name = std::string(product_name),
        .version = std::string(version_text),
        .identifier = std::string(identifier),
        .package =
            PackageInfo{
                .name = std::string(product_name),
                .version = *version,
                .authors = "",
                .description = std::string(package_description),
                .package_name = std::string(config::package_name),
            },
        .plugins = nlohmann::json::object(),
    };
    // In these brace lists nlohmann::json makes an object of pairs that begin with a string and an
    // array of anything else, so the single scheme here and the single endpoint below become
    // one-element arrays.
    config.plugins["deep-link"] = {{"desktop", {{"schemes", {std::string(deep_link_scheme)}}}}};
    config.plugins["fs"] = {{"requireLiteralLeadingDot", false}};
    // The {{target}}, {{arch}} and {{current_version}} marks stay in the address as literal text.
    config.plugins["updater"] = {
        {"endpoints", {"https://" + std::string(app_host) + std::string(update_endpoint_path)}},
        {"pubkey", std::string(update_pubkey)},
        {"windows", {{"installMode", "passive"}}},
    };
    return config;
}

const AppConfig& app_config() {
    // Initialising a local static runs once even when several threads arrive together, and the
    // returned reference stays valid until the program ends.
    static const AppConfig config = [] {
        auto built = build_app_config(app_host(), build::update_pubkey);
        if (!built) {
            std::fprintf(stderr, "configuration: %s\n", built.error().c_str());
            std::abort();
        }
        return *std::move(built);
    }();
    return config;
}

} // namespace qelt::config
