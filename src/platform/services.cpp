/*
 * Routes the pages' "plugin:<service>|<op>" calls to their handlers and builds the state those
 * handlers share. `create` fills one State with folders, scopes, pools, timers, stores and HTTP
 * requests, then hands it to the add_*_ops functions; `invoke` checks the caller's grant before it
 * looks a handler up in the State's table. The argument readers turn JSON into typed values or an
 * error text, and `on_io` moves work to a pool thread that answers through the same Reply.
 */
#include "platform/services.hpp"

#include "base/files.hpp"
#include "config/app_config.hpp"
#include "config/capability.hpp"
#include "config/service_hosts.hpp"
#include "platform/services_impl.hpp"

#include <cstdlib>

namespace qelt::platform {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

constexpr char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

// Each folder falls back on its own: with no XDG value and the home /home/a, the data folder is
// /home/a/.local/share/<identifier>. Without a home folder "/" takes its place. Logs go below the
// data folder, and `temp` is kept as the caller gave it.
ServiceFolders ServiceFolders::from_environment(fs::path temp) {
    const fs::path home = home_folder().value_or(fs::path("/"));
    const std::string id(config::identifier);
    ServiceFolders f;
    f.home = home;
    f.data = xdg_folder(XdgFolder::data).value_or(home / ".local/share") / id;
    f.config = xdg_folder(XdgFolder::config).value_or(home / ".config") / id;
    f.cache = xdg_folder(XdgFolder::cache).value_or(home / ".cache") / id;
    f.log = f.data / "logs";
    f.temp = std::move(temp);
    return f;
}

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups of four: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts keep bytes from 0x80 up from sign-extending over their neighbours. "Man"
        // becomes 0x4D616E, whose six-bit parts 19, 22, 5 and 46 give "TWFu".
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += base64_digits[v >> 18];
        out += base64_digits[(v >> 12) & 63];
        out += base64_digits[(v >> 6) & 63];
        out += base64_digits[v & 63];
    }
    if (i < bytes.size()) {
        // One or two bytes are left, and padding fills the group: "M" gives "TQ==", "Ma" gives
        // "TWE=".
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += base64_digits[v >> 18];
        out += base64_digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? base64_digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Takes the standard and the URL-safe digits, even mixed, with or without padding. Any other
// character, white space included, gives none; empty text gives an empty string.
std::optional<std::string> base64_decode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+' || c == '-')
            return 62;
        if (c == '/' || c == '_')
            return 63;
        return -1;
    };
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    // One digit over a multiple of four holds six bits, too few for a byte; two or three digits
    // over give one or two bytes.
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0)
            return std::nullopt;
        // The buffer is never cleared: old bits fall off the top of the unsigned value, and the
        // mask below reads eight bits only. For "TWE", 'M' comes out after the second digit with 4
        // bits left, 'a' after the third with 2 left, which are dropped.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    return out;
}

Result<std::string> text_arg(const Json& args, std::string_view key) {
    const auto it = args.find(key);
    // A null or a value of another type counts as missing.
    if (it == args.end() || !it->is_string())
        return fail("missing argument: " + std::string(key));
    return it->get<std::string>();
}

// A value of the wrong type reads as absent, so the caller cannot tell the two apart; use
// `text_arg` where that must be an error.
std::optional<std::string> optional_text_arg(const Json& args, std::string_view key) {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

bool bool_arg(const Json& args, std::string_view key, bool fallback) {
    const auto it = args.find(key);
    return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

Result<std::uint64_t> rid_arg(const Json& args) {
    const auto it = args.find("rid");
    // Only a number held as unsigned passes, so -1, 1.5 and "3" are all reported as missing.
    if (it == args.end() || !it->is_number_unsigned())
        return fail("missing argument: rid");
    return it->get<std::uint64_t>();
}

// Text that is absent or lacks the prefix is a "missing argument"; an id that is malformed or
// cannot be opened is a "bad argument".
Result<std::shared_ptr<Channel>> channel_arg(const Caller& caller, const Json& args, std::string_view key) {
    auto text = text_arg(args, key);
    if (!text || !text->starts_with(channel_prefix))
        return fail("missing argument: " + std::string(key));
    const auto digits = std::string_view(*text).substr(channel_prefix.size());
    std::uint64_t id = 0;
    // Nineteen digits reach at most 9999999999999999999, which fits 64 bits, so the sum below
    // cannot overflow.
    if (digits.empty() || digits.size() > 19)
        return fail("bad argument: " + std::string(key));
    for (char c : digits) {
        if (c < '0' || c > '9')
            return fail("bad argument: " + std::string(key));
        id = id * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // A caller without an `open_channel` function is treated like an unknown id.
    auto channel = caller.open_channel ? caller.open_channel(id) : nullptr;
    if (!channel)
        return fail("bad argument: " + std::string(key));
    return channel;
}

std::string not_available(std::string_view service) {
    return std::string(service) + " is not available";
}

void PluginServices::State::on_io(Reply reply, std::function<Result<Json>()> work) {
    // Shared because the reply must stay reachable here after the job has taken its copy, in case
    // the pool refuses the job.
    auto shared = std::make_shared<Reply>(std::move(reply));
    const bool queued = io->post([shared, work = std::move(work)] { (*shared)(work()); });
    // The page still gets an answer when the pool takes no more work, here on the calling thread.
    if (!queued)
        (*shared)(fail("the program is closing"));
}

// Everything is built inside a State that is wrapped only at the end, so a scope pattern that does
// not parse returns its error and leaves no half-built object.
Result<std::unique_ptr<PluginServices>> PluginServices::create(PluginServicesOptions options) {
    auto state = std::make_unique<State>();
    state->options = std::move(options);
    auto& o = state->options;
    if (o.app_version.empty())
        o.app_version = std::string(config::version_text);
    // A pool or timer service given in the options is only borrowed and must outlive this object;
    // otherwise the State owns one. Later code goes through `io` and `timers` and need not know
    // which.
    if (o.io) {
        state->io = o.io;
    } else {
        state->own_pool = std::make_unique<ThreadPool>(
            ThreadPool::Options{.name = "plugins", .min_threads = 1, .max_threads = 16});
        state->io = state->own_pool.get();
    }
    if (o.timers) {
        state->timers = o.timers;
    } else {
        state->own_timers = std::make_unique<TimerService>();
        state->timers = state->own_timers.get();
    }

    const auto& f = o.folders;
    // APPDATA and APPLOCALDATA both name the data folder. `webview_data` is passed as it stands,
    // and `from_environment` does not set it.
    ScopeVariables vars{
        {"APPCONFIG", {f.config}},  {"APPDATA", {f.data}},
        {"APPLOCALDATA", {f.data}}, {"APPCACHE", {f.cache}},
        {"APPLOG", {f.log}},        {"TEMP", {f.temp}},
        {"HOME", {f.home}},         {"WEBVIEWDATA", f.webview_data},
    };
    auto fs_scope = PathScope::from_patterns(config::fs_scope_patterns(), vars);
    if (!fs_scope)
        return fail(fs_scope.error());
    auto opener_paths = PathScope::from_patterns({config::opener_path_patterns(), {}}, vars);
    if (!opener_paths)
        return fail(opener_paths.error());
    auto opener_urls = UrlScope::parse(config::opener_url_patterns());
    if (!opener_urls)
        return fail(opener_urls.error());
    // A scope given in the options replaces the configured patterns; it does not add to them.
    auto http_patterns = o.http_scope.empty()
                             ? config::http_scope_patterns(config::service_domain(), config::app_host(),
                                                           config::service_port())
                             : o.http_scope;
    auto http_scope = UrlScope::parse(http_patterns);
    if (!http_scope)
        return fail(http_scope.error());

    // The scopes must be in the State before the stores and the HTTP requests are built, since
    // both are given them below.
    state->fs_scope = std::move(*fs_scope);
    state->opener_paths = std::move(*opener_paths);
    state->opener_urls = std::move(*opener_urls);
    state->http_scope = std::make_shared<const UrlScope>(std::move(*http_scope));

    ThreadPool* io = state->io;
    auto run_io = [io](Task task) { io->post(std::move(task)); };
    state->stores =
        std::make_unique<StoreRegistry>(f.data, state->fs_scope, *state->timers, run_io, state->log());
    // Kept apart from `io`, so that transfers waiting on a slow host do not use up the threads
    // that `on_io` needs.
    state->http_pool = std::make_unique<ThreadPool>(
        ThreadPool::Options{.name = "http", .min_threads = 1, .max_threads = 32});
    state->http = std::make_unique<HttpRequests>(
        state->http_scope, [pool = state->http_pool.get()](Task task) { pool->post(std::move(task)); },
        state->timers);

    add_fs_ops(*state);
    add_path_ops(*state);
    add_store_ops(*state);
    add_http_ops(*state);
    add_desktop_ops(*state);
    // Moving the pointer leaves the State at its address, so references to it taken above stay
    // valid.
    return std::unique_ptr<PluginServices>(new PluginServices(std::move(state)));
}

PluginServices::PluginServices(std::unique_ptr<State> state) : state_(std::move(state)) {}

PluginServices::~PluginServices() {
    // Transfers end first (they use the pool), then unsaved store changes are written.
    state_->http.reset();
    flush_stores();
}

// "plugin:a|b" splits into service "a" and operation "b", while the table is keyed by the joined
// "a|b". Each refusal answers through `reply` and returns; past the checks, answering is the
// handler's task.
void PluginServices::invoke(const Caller& caller, std::string_view name, Json args, Reply reply) {
    if (!name.starts_with(plugin_prefix))
        return reply(fail("unknown command: " + std::string(name)));
    const auto full = name.substr(plugin_prefix.size());
    const auto bar = full.find('|');
    if (bar == std::string_view::npos)
        return reply(fail("unknown command: " + std::string(name)));
    const auto service = full.substr(0, bar);
    const auto op = full.substr(bar + 1);
    // Checked before the table, so a caller without the grant gets the grant's error whether or
    // not the operation exists.
    if (auto granted = config::check_call(caller.label, caller.url, service, op); !granted)
        return reply(fail(granted.error()));
    const auto it = state_->ops.find(full);
    if (it == state_->ops.end())
        return reply(fail(std::string(full) + " is not offered"));
    // Null or an array becomes an empty object, so that handlers can search by key and report a
    // missing argument.
    if (!args.is_object())
        args = Json::object();
    it->second(caller, args, reply);
}

PathScope& PluginServices::fs_scope() {
    return state_->fs_scope;
}

void PluginServices::window_resized(std::string_view label, int width, int height) {
    if (state_->options.events)
        state_->options.events->emit_to(label, "window-resized", Json{{"width", width}, {"height", height}});
}

void PluginServices::drag_drop(std::string_view label, DragKind kind, const std::vector<std::string>& paths) {
    // Only a drop grants access; the other kinds change no scope. The grants come before the
    // event, so the files are already in scope when the page hears of them. One that fails is
    // logged and the rest go on.
    if (kind == DragKind::drop) {
        for (const auto& path : paths) {
            log_failure(state_->log(), "[fs] dropped file not granted", state_->fs_scope.allow_file(path));
        }
    }
    // Indexed by the enum's value, so the order must match DragKind.
    static constexpr std::string_view names[] = {"enter", "over", "leave", "drop"};
    Json payload{{"type", names[static_cast<int>(kind)]}};
    if (kind != DragKind::leave)
        payload["paths"] = paths;
    if (state_->options.events)
        state_->options.events->emit_to(label, "drag-drop", std::move(payload));
}

Result<PageBody> PluginServices::claim_body(std::string_view label, std::string_view token) {
    return state_->http->claim_body(label, token);
}

// Touches only the stores, which lets the destructor call it after `http` is gone.
void PluginServices::flush_stores() {
    state_->stores->flush();
}

} // namespace qelt::platform
