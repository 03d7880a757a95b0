/*
 * Finds a newer release, downloads its package, verifies it and starts the system's installer. A
 * check asks the endpoints in turn, turns the first usable manifest into a `FoundUpdate` and
 * stores it in the shared state, from where an install copies it; an install without an earlier
 * successful find is refused. While the download runs, the state also holds its abort handle,
 * which a cancel call takes out and triggers from another thread. Package bytes stay in memory
 * until their signature has been verified, and only then reach the disk. A successful install
 * normally ends this process.
 */
#include "main/update/update.hpp"

#include "base/files.hpp"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "base/spawn.hpp"
#include "base/url/url.hpp"
#include "config/service_hosts.hpp"
#include "main/transfers/transfers.hpp"
#include "main/update/minisign.hpp"
#include "platform/http_client.hpp"

namespace qelt::host {

namespace http = platform::http;
using platform::Json;

namespace {

// The reply to an install request when no check has left an update in the state.
constexpr std::string_view not_found = "Обновление не найдено - проверьте ещё раз";

// The kernel's own name for the machine, such as "aarch64". It goes into both the endpoint address
// and the platform keys, so manifests must spell it the same way.
std::string machine_arch() {
    utsname names{};
    if (::uname(&names) == 0 && names.machine[0])
        return names.machine;
    return "x86_64";
}

std::string user_agent(const UpdateSettings& settings) {
    return "qelt-desktop-updater/" + settings.current_version;
}

// Compares dot-separated identifiers: numbers as numbers and below texts, texts in ASCII order,
// the longer list greater when one is a prefix of the other.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    auto numeric = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    while (!a.empty() && !b.empty()) {
        // Cuts off the part before the first dot. Without a dot the rest becomes empty, which ends
        // the loop after this round.
        auto take = [](std::string_view& s) {
            auto dot = s.find('.');
            auto part = s.substr(0, dot);
            s = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
            return part;
        };
        auto x = take(a), y = take(b);
        bool nx = numeric(x), ny = numeric(y);
        std::strong_ordering order = std::strong_ordering::equal;
        if (nx && ny) {
            // Leading zeros are dropped, then the longer number is the greater, so numbers of any
            // length compare without overflow: "2" is below "10" because one digit is fewer than
            // two. A text of zeros alone becomes empty, which makes "0" and "00" equal.
            auto tx = x.substr(std::min(x.find_first_not_of('0'), x.size()));
            auto ty = y.substr(std::min(y.find_first_not_of('0'), y.size()));
            order = tx.size() != ty.size() ? tx.size() <=> ty.size() : tx.compare(ty) <=> 0;
        } else if (nx != ny) {
            order = nx ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            order = x.compare(y) <=> 0;
        }
        if (order != 0)
            return order;
    }
    return a.empty() == b.empty() ? std::strong_ordering::equal
                                  : (a.empty() ? std::strong_ordering::less : std::strong_ordering::greater);
}

// What serde-style readers call a JSON value in their type errors.
std::string json_kind(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
        return "string " + value.dump();
    case Json::value_t::array:
        return "sequence";
    default:
        return "map";
    }
}

// An optional text member: absent and null are none; another type fails.
Result<std::optional<std::string>> optional_text(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::optional<std::string>();
    if (!it->is_string())
        return fail("invalid type: " + json_kind(*it) + ", expected a string");
    return std::optional<std::string>(it->get<std::string>());
}

// Builds on `optional_text`: a wrong type keeps that error, while absent and null both become a
// missing field.
Result<std::string> required_text(const Json& object, const char* key) {
    auto value = optional_text(object, key);
    if (!value)
        return fail(value.error());
    if (!*value)
        return fail(std::string("missing field `") + key + "`");
    return **value;
}

// Tests only that the address parses; the scheme is checked later, and just for the package that
// is chosen.
Status check_url(const std::string& text) {
    auto parsed = url::parse(text);
    if (!parsed)
        return fail(parsed.error());
    return {};
}

bool digits(std::string_view text, size_t from, size_t count) {
    // A range past the end counts as "no digits", so callers may ask about any position without
    // checking the length first.
    if (from + count > text.size())
        return false;
    return std::all_of(text.begin() + from, text.begin() + from + count,
                       [](char c) { return c >= '0' && c <= '9'; });
}

// RFC 3339 date and time: 2024-05-01T12:00:00[.fraction](Z|+hh:mm|-hh:mm).
Status check_rfc3339(std::string_view text) {
    auto bad = [&](std::string why) { return fail("invalid value for `pub_date`: " + why); };
    // The length test comes before the single characters are indexed. The shortest valid text has
    // 20 characters: 19 for date and time and one for "Z".
    if (!digits(text, 0, 4) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2) || text[7] != '-' ||
        !digits(text, 8, 2) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
        !digits(text, 11, 2) || text[13] != ':' || !digits(text, 14, 2) || text[16] != ':' ||
        !digits(text, 17, 2))
        return bad("input is not a valid RFC 3339 date and time");
    size_t i = 19;
    // The fraction may have any number of digits but needs at least one, so "12:00:00.Z" is
    // refused.
    if (i < text.size() && text[i] == '.') {
        size_t start = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i == start)
            return bad("input is not a valid RFC 3339 date and time");
    }
    std::string_view zone = text.substr(i);
    bool offset = zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(zone, 1, 2) &&
                  zone[3] == ':' && digits(zone, 4, 2);
    if (zone != "Z" && zone != "z" && !offset)
        return bad("input is not a valid RFC 3339 date and time");
    // Reads two digits as a number, "08" as 8. The positions used below were all confirmed as
    // digits above.
    auto number = [&](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    // Second 60 is allowed because RFC 3339 permits leap seconds.
    if (number(5) < 1 || number(5) > 12 || number(8) < 1 || number(8) > 31 || number(11) > 23 ||
        number(14) > 59 || number(17) > 60)
        return bad("input is out of range");
    return {};
}

// Escapes control characters, non-ASCII bytes and "+", which many servers read as a space in a
// query: "1.2.0+5" becomes "1.2.0%2B5".
std::string percent_encode_version(std::string_view version) {
    std::string out;
    for (char c : version) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || byte == '+' || byte >= 0x80) {
            // Three characters such as "%2B" and the closing zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a value that itself contains the placeholder
    // cannot cause an endless loop. `from` must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Copies under the lock and releases it on return, so a long download does not block a new check,
// and a new check cannot change the update being installed.
std::optional<FoundUpdate> copy_pending(UpdState& state) {
    auto guard = state.found.lock();
    if (!guard)
        return std::nullopt;
    return **guard;
}

} // namespace

UpdateSettings UpdateSettings::of_build() {
    const auto& config = config::app_config();
    UpdateSettings settings;
    // `at` throws when a key is absent, so a build without the updater's configuration fails here
    // rather than running with empty settings.
    const auto& updater = config.plugins.at("updater");
    // QELT_SERVICE_ORIGIN moves the service to a local stand-in (with a port) in development and
    // tests; the endpoint on the app host moves with it.
    const char* moved = std::getenv("QELT_SERVICE_ORIGIN");
    for (const auto& endpoint : updater.at("endpoints")) {
        std::string text = endpoint.get<std::string>();
        // The slash in the comparison keeps a longer host name that merely begins with the origin
        // from matching. Everything after the origin, slash included, is kept.
        if (moved && *moved && text.starts_with(config::app_origin() + "/"))
            text = moved + text.substr(config::app_origin().size());
        settings.endpoints.push_back(std::move(text));
    }
    settings.pubkey = updater.at("pubkey").get<std::string>();
    settings.current_version = config.version;
    settings.arch = machine_arch();
    return settings;
}

// A pre-release ranks below its release, 1.2.0-rc.1 before 1.2.0, and needs its own case because
// `compare_identifiers` puts an empty list first. Unlike SemVer precedence, the build part decides
// a tie: 1.2.0 is below 1.2.0+1, so a rebuild of the same version counts as newer.
std::strong_ordering compare_versions(const config::SemanticVersion& a, const config::SemanticVersion& b) {
    if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0)
        return order;
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (auto order = compare_identifiers(a.pre_release, b.pre_release); order != 0)
        return order;
    return compare_identifiers(a.build, b.build);
}

// Writes the version from its parsed parts, so an offered "v1.4.0-rc.1+7" is reported as
// "1.4.0-rc.1+7".
std::string canonical_version(const config::SemanticVersion& version) {
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                       std::to_string(version.patch);
    if (!version.pre_release.empty())
        text += "-" + version.pre_release;
    if (!version.build.empty())
        text += "+" + version.build;
    return text;
}

// Every leading small "v" is dropped, so "v1.2.0" and "vv1.2.0" read alike; a capital "V" is left
// for the parser to judge.
Result<config::SemanticVersion> parse_offered_version(std::string_view text) {
    while (text.starts_with('v'))
        text.remove_prefix(1);
    return config::parse_semantic_version(text);
}

// Fills the placeholders of an endpoint. Parsing comes first and may escape the braces, depending
// on the part of the address they stand in, so both the escaped and the plain spelling are
// replaced. The second parse validates the address again with the values in it.
Result<std::string> endpoint_url(std::string_view endpoint, const UpdateSettings& settings) {
    auto normalised = url::parse(endpoint);
    if (!normalised)
        return fail(normalised.error());
    std::string text = normalised->href();
    const std::string version = percent_encode_version(settings.current_version);
    const std::pair<std::string_view, std::string_view> values[] = {
        {"current_version", version},
        {"target", settings.target},
        {"arch", settings.arch},
        {"bundle_type", settings.bundle_type},
    };
    for (const auto& [name, value] : values)
        replace_all(text, "%7B%7B" + std::string(name) + "%7D%7D", value);
    for (const auto& [name, value] : values)
        replace_all(text, "{{" + std::string(name) + "}}", value);
    auto parsed = url::parse(text);
    if (!parsed)
        return fail(parsed.error());
    return parsed->href();
}

// The most specific key comes first, and the manifest lookup takes the first match. With target
// "linux", arch "x86_64" and bundle type "deb" the order is "linux-x86_64-deb", then
// "linux-x86_64".
std::vector<std::string> platform_keys(const UpdateSettings& settings) {
    std::vector<std::string> keys;
    if (settings.bundle_type != "unknown")
        keys.push_back(settings.target + "-" + settings.arch + "-" + settings.bundle_type);
    keys.push_back(settings.target + "-" + settings.arch);
    return keys;
}

// Validates the whole manifest before comparing versions, so a malformed one is an error even when
// it offers nothing newer. An empty optional means that the manifest is sound but no update is
// due.
Result<std::optional<FoundUpdate>> read_manifest(const Json& manifest, const UpdateSettings& settings) {
    if (!manifest.is_object())
        return fail("invalid type: " + json_kind(manifest) + ", expected a release manifest");
    auto version_text = optional_text(manifest, "version");
    if (!version_text)
        return fail(version_text.error());
    // `name` stands in for an absent or null `version` and is then parsed by the same rules.
    if (!*version_text) {
        auto name = optional_text(manifest, "name");
        if (!name)
            return fail(name.error());
        if (!*name)
            return fail("missing field `version`");
        *version_text = *name;
    }
    auto offered = parse_offered_version(**version_text);
    if (!offered)
        return fail(offered.error());
    auto notes = optional_text(manifest, "notes");
    if (!notes)
        return fail(notes.error());
    auto date = optional_text(manifest, "pub_date");
    if (!date)
        return fail(date.error());
    if (*date)
        if (auto valid = check_rfc3339(**date); !valid)
            return fail(valid.error());

    // A manifest either lists packages under `platforms` or carries one `url` and `signature` at
    // the top; null counts as no list.
    auto platforms = manifest.find("platforms");
    const bool has_platforms = platforms != manifest.end() && !platforms->is_null();
    auto top_url = optional_text(manifest, "url");
    if (!top_url)
        return fail(top_url.error());
    // A top-level address that is present must parse even when `platforms` makes it irrelevant.
    if (*top_url)
        if (auto valid = check_url(**top_url); !valid)
            return fail(valid.error());
    auto top_signature = optional_text(manifest, "signature");
    if (!top_signature)
        return fail(top_signature.error());
    if (has_platforms) {
        if (!platforms->is_object())
            return fail("invalid type: " + json_kind(*platforms) + ", expected a map");
        // Entries for other platforms are checked too, so one bad entry refuses the manifest. This
        // is also what lets the selection below read `url` and `signature` as strings without
        // testing them again.
        for (const auto& [key, entry] : platforms->items()) {
            if (!entry.is_object())
                return fail("invalid type: " + json_kind(entry) + ", expected a platform entry");
            auto entry_url = required_text(entry, "url");
            if (!entry_url)
                return fail(entry_url.error());
            if (auto valid = check_url(*entry_url); !valid)
                return fail(valid.error());
            if (auto signature = required_text(entry, "signature"); !signature)
                return fail(signature.error());
        }
    } else {
        if (!*top_url)
            return fail("the `url` field was not set on the updater response");
        if (!*top_signature)
            return fail("the `signature` field was not set on the updater response");
    }

    auto running = config::parse_semantic_version(settings.current_version);
    if (!running)
        return fail(running.error());
    // Equal versions count as no update, which keeps the running release from being offered to
    // itself.
    if (compare_versions(*offered, *running) <= 0)
        return std::optional<FoundUpdate>();

    const auto keys = platform_keys(settings);
    std::optional<std::pair<std::string, std::string>> package;
    // The key list is never empty, so the form without `platforms` takes its top-level package in
    // the first round, whatever the key is.
    for (const auto& key : keys) {
        if (has_platforms) {
            if (auto it = platforms->find(key); it != platforms->end()) {
                package = {(*it)["url"].get<std::string>(), (*it)["signature"].get<std::string>()};
                break;
            }
        } else {
            package = {**top_url, **top_signature};
            break;
        }
    }
    if (!package) {
        std::string list;
        for (const auto& key : keys)
            list += (list.empty() ? "\"" : ", \"") + key + "\"";
        return fail("None of the fallback platforms `[" + list +
                    "]` were found in the response `platforms` object");
    }
    // The package runs with the user's rights: it comes over verified TLS only.
    if (auto parsed = url::parse(package->first); !parsed || parsed->scheme != "https")
        return fail("the update package URL must use https");
    return std::optional<FoundUpdate>(FoundUpdate{
        .version = canonical_version(*offered),
        .notes = notes->value_or(""),
        .package_url = package->first,
        .signature = package->second,
        .date = *date,
    });
}

// Asks the endpoints in order until one settles the question. An early error return leaves the
// update found by a previous check in the state; a completed check replaces it.
Result<Json> update_check(UpdState& state, const UpdateSettings& settings) {
    if (settings.endpoints.empty())
        return fail("Updater does not have any endpoints set.");
    std::optional<std::string> last_error;
    std::optional<Json> manifest;
    bool no_update = false;
    for (const auto& endpoint : settings.endpoints) {
        // An endpoint that does not form a valid address ends the check, because the configuration
        // is at fault and not the network.
        auto address = endpoint_url(endpoint, settings);
        if (!address)
            return fail(address.error());
        http::Request request;
        request.url = *address;
        request.headers = {{"Accept", "application/json"}};
        request.user_agent = user_agent(settings);
        request.total_timeout = settings.check_timeout;
        request.redirects = http::https_redirects();
        long status = 0;
        std::string body;
        http::Sink sink{
            [&](const http::ResponseHead& head) -> Status {
                status = head.status;
                return {};
            },
            [&](std::string_view bytes) -> Status {
                // The limit is 16 MiB, tested before appending so that the body in memory never
                // grows beyond it.
                if (body.size() + bytes.size() > (16u << 20))
                    return fail("the release manifest is too large");
                body.append(bytes);
                return {};
            },
        };
        auto result = http::perform(request, sink);
        const bool success_status = status >= 200 && status <= 299;
        // Only a failure before the response head counts as unreachable here. Once a head has
        // arrived, the status decides first.
        if (!result && !result.error().head_received) {
            last_error = "error sending request for url (" + *address + ")";
            continue;
        }
        // Moves on without touching `last_error`, so a send failure at an earlier endpoint is
        // still what the caller gets if no later one answers.
        if (!success_status)
            continue;
        // The server says that nothing is newer. Errors from earlier endpoints are dropped, and no
        // further endpoint is asked.
        if (status == 204) {
            no_update = true;
            last_error.reset();
            break;
        }
        // The arguments turn parse exceptions into a discarded value, and a broken transfer is
        // given the same value. Either ends the check, whereas JSON that is no valid manifest only
        // moves on to the next endpoint.
        Json parsed = result ? Json::parse(body, nullptr, false) : Json(Json::value_t::discarded);
        if (parsed.is_discarded())
            return fail("error decoding response body");
        if (auto read = read_manifest(parsed, settings); !read) {
            last_error = read.error();
            continue;
        }
        last_error.reset();
        manifest = std::move(parsed);
        break;
    }
    std::optional<FoundUpdate> found;
    if (!no_update) {
        if (last_error)
            return fail(*last_error);
        if (!manifest)
            return fail("Could not fetch a valid release JSON from the remote");
        // The reading in the loop only tested the manifest; this one supplies the update itself.
        auto read = read_manifest(*manifest, settings);
        if (!read)
            return fail(read.error());
        found = std::move(*read);
    }
    Json reply = found ? Json{{"notes", found->notes}, {"version", found->version}} : Json(nullptr);
    // Stored even when empty, so an update found earlier cannot be installed after a newer check
    // found none.
    if (auto guard = state.found.lock())
        **guard = std::move(found);
    return reply;
}

// Returns the package only after its signature has been verified. A stop carries either the
// aborted flag or an error text, so the caller can tell a cancel from a failure.
std::expected<std::string, DownloadStop> download_update(const FoundUpdate& update,
                                                         const UpdateSettings& settings,
                                                         platform::Channel* progress,
                                                         const AbortHandle& stop) {
    http::Request request;
    request.url = update.package_url;
    request.headers = {{"Accept", "application/octet-stream"}};
    request.user_agent = user_agent(settings);
    request.redirects = http::https_redirects();
    // Limits are set for connecting, for the response head and for stalls. No total time is set
    // here, unlike in `update_check`, as the duration depends on the package size.
    request.connect_timeout = settings.package_head_timeout;
    request.head_timeout = settings.package_head_timeout;
    request.stall_bytes = 1;
    request.stall_window = settings.package_stall_window;
    request.stop = stop;

    std::string package;
    std::optional<std::uint64_t> declared;
    std::uint64_t got = 0, last_reported = 0;
    http::Sink sink{
        [&](const http::ResponseHead& head) -> Status {
            // Failing here stops the transfer before an error page is collected as a package. The
            // text comes back through the sink failure handled below.
            if (head.status < 200 || head.status > 299) {
                auto reason = http::reason_phrase(head.status);
                return fail("`Download request failed with status: " + std::to_string(head.status) + " " +
                            std::string(reason.empty() ? "<unknown status code>" : reason) + "`");
            }
            declared = head.content_length();
            return {};
        },
        [&](std::string_view bytes) -> Status {
            got += bytes.size();
            // Reports after every 262144 bytes or more, and at the declared end. With 500000 bytes
            // in pieces of 100000, reports go out at 300000 and 500000. Without a declared length,
            // `total` is null and a short remainder goes unreported.
            if (got - last_reported >= 262144 || (declared && got == *declared)) {
                last_reported = got;
                if (progress)
                    progress->send(Json{{"got", got}, {"total", declared ? Json(*declared) : Json(nullptr)}});
            }
            package.append(bytes);
            return {};
        },
    };
    auto result = http::perform(request, sink);
    if (!result) {
        const auto& failure = result.error();
        // The cause decides the message: a cancel has no text, and a sink failure already has its
        // own. The rest is divided by whether a response head had arrived.
        if (failure.kind == http::FailureKind::aborted)
            return std::unexpected(DownloadStop{true, {}});
        if (failure.kind == http::FailureKind::sink)
            return std::unexpected(DownloadStop{false, failure.text});
        if (!failure.head_received)
            return std::unexpected(
                DownloadStop{false, "error sending request for url (" + update.package_url + ")"});
        return std::unexpected(DownloadStop{false, "error decoding response body"});
    }
    if (auto verified = minisign::verify(package, update.signature, settings.pubkey); !verified)
        return std::unexpected(DownloadStop{false, verified.error()});
    return package;
}

bool is_debian_package(std::string_view package) {
    // An ar archive whose first member is "debian-binary".
    constexpr std::string_view magic = "!<arch>\ndebian-binary";
    // An ar file opens with 8 bytes of magic and a 60-byte member header, so more than 68 bytes
    // means that something follows the first header.
    return package.starts_with(magic) && package.size() > 68;
}

// Tries the desktop's opener first and falls back to apt-get through pkexec when that is unset or
// declines. In the fallback, success means that the installer was started, not that the package
// was installed.
Status hand_to_package_installer(const std::filesystem::path& package, const UpdateSettings& settings) {
    if (settings.open_package && settings.open_package(package))
        return {};
    const char* path = std::getenv("PATH");
    if (on_path("pkexec", path) && on_path("apt-get", path)) {
        auto started = spawn_detached({"pkexec", "apt-get", "install", "-y", package.string()});
        if (!started)
            return fail("the installer could not be started: " + started.error());
        return {};
    }
    return fail("no application is associated with the installer");
}

Status install_update(const FoundUpdate& update, std::string_view package, const UpdateSettings& settings) {
    // Verified again although `download_update` has done so: this function takes arbitrary bytes
    // and does not rely on where its caller got them.
    if (auto verified = minisign::verify(package, update.signature, settings.pubkey); !verified)
        return verified;
    // Tested before anything is written, so a signed file of another format never reaches the disk
    // or the installer.
    if (!is_debian_package(package))
        return fail("invalid updater binary format");
    std::filesystem::path folder = settings.temp_dir;
    if (folder.empty()) {
        auto made = private_temp_dir();
        if (!made)
            return fail(made.error());
        folder = *made;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // Time and process id make the name distinct for each attempt. Should it exist all the same,
    // O_EXCL makes the open fail instead of writing into a file that is already there.
    const auto path =
        folder / ("qelt-update-" + std::to_string(ms) + "-" + std::to_string(::getpid()) + ".deb");
    // Readable by the package installer, which may run as another user (apt as root, its
    // downloader as _apt); the private folder keeps it from everyone else.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(os_error_text(errno));
    std::string_view rest = package;
    // `write` may take only part of the data, so the loop goes on with the rest; an interruption
    // by a signal is simply retried.
    while (!rest.empty()) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Saved first, because `close` and `unlink` may overwrite `errno`.
            int code = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return fail(os_error_text(code));
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    // The data must be on disk before another process gets the path. The result of `close` counts
    // as well, since some file systems report write errors only there.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int code = errno;
        ::unlink(path.c_str());
        return fail(os_error_text(code));
    }
    // The file is removed only when the handover fails. After a success it must stay, as the
    // installer reads it on its own time, possibly after this process has ended.
    if (auto handed = hand_to_package_installer(path, settings); !handed) {
        ::unlink(path.c_str());
        return handed;
    }
    // The installer replaces the files of the running program, so the process ends here. `_Exit`
    // skips destructors and exit handlers and need not write out stdio buffers, hence the flush
    // before it. The return below is reached only if a supplied `exit_process` comes back.
    if (settings.exit_process) {
        settings.exit_process(0);
    } else {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return {};
}

// Runs download and installation in one blocking call. The found update stays in the state after a
// cancel or failure, so the user can try again without a new check.
Result<Json> update_install(UpdState& state, const UpdateSettings& settings,
                            std::shared_ptr<platform::Channel> progress) {
    auto update = copy_pending(state);
    if (!update)
        return fail(std::string(not_found));
    // Stored before the download begins, so that `update_cancel` can reach it from the first byte
    // on.
    AbortHandle stop;
    if (auto guard = state.download.lock())
        **guard = stop;
    auto package = download_update(*update, settings, progress.get(), stop);
    // Cleared on success and failure alike. From here on a cancel finds no handle, so an
    // installation that has begun is not interrupted.
    if (auto guard = state.download.lock())
        (*guard)->reset();
    if (!package)
        return fail(package.error().aborted ? "cancelled" : package.error().text);
    // Tells the page that the download is complete; it has to go out before the install step,
    // which may end the process.
    if (progress)
        progress->send(Json{{"installing", true}});
    if (auto installed = install_update(*update, *package, settings); !installed)
        return fail(installed.error());
    return nullptr;
}

Json update_cancel(UpdState& state) {
    std::optional<AbortHandle> handle;
    // Taking the handle out under the lock means that it is aborted at most once; the abort itself
    // runs after the lock is released. With no download running nothing happens, and the reply is
    // null either way.
    if (auto guard = state.download.lock())
        handle = std::exchange(**guard, std::nullopt);
    if (handle)
        handle->abort();
    return nullptr;
}

} // namespace qelt::host
