#pragma once

// The updater: `update_check` asks the service's update endpoint for a newer version and keeps the
// update found in `UpdState`; `update_install` downloads that update's package into memory with its
// progress records, checks its minisign signature, writes the Debian package to a private file,
// hands it to the system's package installer and ends the program with exit code 0 once that has
// started; `update_cancel` stops the running download.
//
// Threads: `update_check` and `update_install` block until their work has ended and run on the
// asynchronous worker pool; `update_cancel` only fires a flag and runs on the main thread.

#include <chrono>
#include <compare>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/abort.hpp"
#include "base/result.hpp"
#include "config/app_config.hpp"
#include "main/app/app_state.hpp"
#include "platform/bridge.hpp"

namespace qelt::host {

struct UpdateSettings {
    std::vector<std::string> endpoints; // URL texts with the {{...}} placeholders
    std::string pubkey;                 // Base64 of the minisign public-key file
    std::string current_version;
    std::string target = "linux";
    std::string arch;                                      // the machine's architecture, as uname names it
    std::string bundle_type = "deb";                       // the installer kind of this package
    std::chrono::milliseconds check_timeout{30000};        // each check request, whole
    std::chrono::milliseconds package_head_timeout{30000}; // the package's connection and reply head
    std::chrono::milliseconds package_stall_window{30000}; // no body byte for this long stops it
    std::filesystem::path temp_dir; // where the installer is written; empty: private_temp_dir()
    // Opens the written package with the desktop's default application for its type (its
    // software installer); false when there is none. Unset, or false: "pkexec apt-get install"
    // where both are on PATH.
    std::function<bool(const std::filesystem::path& package)> open_package;
    // Ends the program once the installer runs. Unset: flush the standard streams and _Exit.
    std::function<void(int code)> exit_process;

    // The settings of this build: the configuration record's updater section and version.
    static UpdateSettings of_build();
};

// Semantic-version precedence, build metadata deciding last (compared like a pre-release).
std::strong_ordering compare_versions(const config::SemanticVersion& a, const config::SemanticVersion& b);
// "major.minor.patch[-pre][+build]".
std::string canonical_version(const config::SemanticVersion& version);
// A manifest's version: leading "v" characters dropped, the rest a semantic version.
Result<config::SemanticVersion> parse_offered_version(std::string_view text);

// The request address of one endpoint with its placeholders filled in.
Result<std::string> endpoint_url(std::string_view endpoint, const UpdateSettings& settings);

// The platform keys tried in `platforms`, in order.
std::vector<std::string> platform_keys(const UpdateSettings& settings);

// Reads a release manifest and picks the package, for a version newer than the running one.
// Value: the update, or none when the offered version is not newer.
Result<std::optional<FoundUpdate>> read_manifest(const platform::Json& manifest,
                                                 const UpdateSettings& settings);

// {notes, version} or null; replaces or clears the pending update after a successful check.
Result<platform::Json> update_check(UpdState& state, const UpdateSettings& settings);

// Why a package download ended without the package.
struct DownloadStop {
    bool aborted = false; // stopped through the abort handle: no outcome
    std::string text;     // otherwise the error text
};

// Downloads and checks the package of `update`; progress {got, total} every 256 KiB and at the
// declared end (`total` null when no length was declared).
std::expected<std::string, DownloadStop> download_update(const FoundUpdate& update,
                                                         const UpdateSettings& settings,
                                                         platform::Channel* progress,
                                                         const AbortHandle& stop);

// Whether the bytes are a Debian binary package (an ar archive whose first member is
// "debian-binary").
bool is_debian_package(std::string_view package);

// Starts the system's package installer on the written package: `open_package` when it opens it,
// else "pkexec apt-get install -y <package>" detached. Returns once one has started.
Status hand_to_package_installer(const std::filesystem::path& package, const UpdateSettings& settings);

// Checks the package again, writes it to a private file, hands it to the package installer and
// ends the program. Returns only with an error (or when a test's exit hook returns).
Status install_update(const FoundUpdate& update, std::string_view package, const UpdateSettings& settings);

// Downloads and installs the pending update. Never answers with success in a real run: the
// program ends. Null when a test's exit hook returned.
Result<platform::Json> update_install(UpdState& state, const UpdateSettings& settings,
                                      std::shared_ptr<platform::Channel> progress);

// Stops the running update download, if any; null.
platform::Json update_cancel(UpdState& state);

} // namespace qelt::host
