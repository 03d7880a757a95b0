#pragma once

// Inside the platform services: the shared state, the operation table and argument helpers. Each
// svc_*.cpp file adds its service's operations to the table.

#include "platform/services.hpp"
#include "platform/svc_http.hpp"
#include "platform/svc_store.hpp"

#include <functional>
#include <map>
#include <string>

namespace qelt::platform {

// One operation. Called on the main thread after the capability check; replies exactly once.
using OpHandler = std::function<void(const Caller& caller, Json& args, Reply& reply)>;
using OpTable = std::map<std::string, OpHandler, std::less<>>;

struct PluginServices::State {
    PluginServicesOptions options;
    std::unique_ptr<ThreadPool> own_pool;
    std::unique_ptr<TimerService> own_timers;
    // HTTP transfers hold their thread for as long as the body streams, so they get a pool of their
    // own and never hold up file operations and store writes.
    std::unique_ptr<ThreadPool> http_pool;
    ThreadPool* io = nullptr;
    TimerService* timers = nullptr;

    PathScope fs_scope;
    PathScope opener_paths;
    UrlScope opener_urls;
    std::shared_ptr<const UrlScope> http_scope;

    std::unique_ptr<StoreRegistry> stores;
    std::unique_ptr<HttpRequests> http;
    OpTable ops;

    LogSink& log() const { return options.log ? *options.log : stderr_log(); }

    // Runs `work` on the I/O pool and replies with its result.
    void on_io(Reply reply, std::function<Result<Json>()> work);
};

void add_fs_ops(PluginServices::State& state);
void add_path_ops(PluginServices::State& state);
void add_store_ops(PluginServices::State& state);
void add_http_ops(PluginServices::State& state);
void add_desktop_ops(PluginServices::State& state);

// Arguments. The error texts name the argument.
Result<std::string> text_arg(const Json& args, std::string_view key);
std::optional<std::string> optional_text_arg(const Json& args, std::string_view key);
bool bool_arg(const Json& args, std::string_view key, bool fallback = false);
Result<std::uint64_t> rid_arg(const Json& args);

// A channel argument ("__CHANNEL__:<id>") opened on the caller's page.
Result<std::shared_ptr<Channel>> channel_arg(const Caller& caller, const Json& args, std::string_view key);

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

// "<service> is not available" when the desktop piece is missing.
std::string not_available(std::string_view service);

} // namespace qelt::platform
