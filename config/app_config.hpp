#pragma once

// The program's built-in configuration record: identity, package information and the settings of
// the platform services. Every value is a constant of this build; nothing is read from disk or
// changed at run time.
//
// Pure data; any thread.

#include "base/result.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace qelt::config {

inline constexpr std::string_view product_name = "Квелт";
inline constexpr std::string_view version_text = "0.4.8";
inline constexpr std::string_view identifier = "ai.qelt.desktop";
inline constexpr std::string_view package_name = "qelt-desktop";
inline constexpr std::string_view package_description =
    "Квелт: нейросети для работы и жизни на вашем компьютере";
inline constexpr std::string_view deep_link_scheme = "qelt";
inline constexpr std::string_view update_endpoint_path =
    "/api/app/desktop/{{target}}/{{arch}}/{{current_version}}";

struct SemanticVersion {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    std::string pre_release; // the text after "-", without build metadata
    std::string build;       // the text after "+"

    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// "MAJOR.MINOR.PATCH[-pre][+build]"; numbers without leading zeros.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors; // empty: the package names no authors
    std::string description;
    std::string package_name;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    PackageInfo package;
    // Keyed by platform service name ("deep-link", "fs", "updater"); services without an entry use
    // their defaults.
    nlohmann::json plugins;
};

// Builds the record for an app host and update key. Fails only on an internal fault (a malformed
// built-in constant).
Result<AppConfig> build_app_config(std::string_view app_host, std::string_view update_pubkey);

// The record of this build (QELT_SERVICE_HOST and QELT_UPDATE_PUBKEY), built on first use. A
// built-in constant that fails to parse is a bug of the build and aborts.
const AppConfig& app_config();

} // namespace qelt::config
