/*
 * Ties a Node server to the lifetime of one object. The constructor creates the CA, registers it
 * with the HTTP layer, spawns the server and reads its output until it names its port; the
 * destructor stops the process and deletes the CA folder. Every request goes through
 * platform::http::fetch, so the CA has to be registered before the first call. Control routes,
 * uploads and sign-in all build on that same path.
 */
#pragma once

// The stand-in service as a child process of a test: HTTPS with a development CA of this test
// process, started with --test on a free port, driven through its /__standin/ control routes.
// The native side trusts the CA through the HTTP layer's extra certificate.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/http_client.hpp"

// POSIX leaves this declaration to the program; it passes the test's own environment on to the
// child.
extern char** environ;

namespace qelt::testing {

class Standin {
  public:
    // Starts the stand-in; throws when it cannot (a test then fails with the reason).
    Standin() {
        namespace fs = std::filesystem;
        // The name depends on the process ID alone, so objects in one process share this folder
        // and must not overlap in time.
        ca_dir_ = fs::temp_directory_path() / ("qelt-standin-ca-" + std::to_string(::getpid()));
        const std::string root = QELT_SOURCE_DIR;
        // The script gets its target folder through the environment. Only its standard output is
        // dropped, so its error messages still show in the test log.
        const std::string make_ca =
            "QELT_DEV_CA_DIR='" + ca_dir_.string() + "' bash '" + root + "/scripts/dev-ca.sh' >/dev/null";
        if (std::system(make_ca.c_str()) != 0)
            throw std::runtime_error("scripts/dev-ca.sh failed");
        if (auto trusted = platform::http::set_extra_ca(ca_dir_ / "ca.pem"); !trusted)
            throw std::runtime_error(trusted.error());

        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, which is how the port
        // number gets back here.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string server = root + "/tools/standin/server.mjs";
        const std::string cert = (ca_dir_ / "server.pem").string();
        const std::string key = (ca_dir_ / "server.key").string();
        const char* argv[] = {"node",   server.c_str(), "--test", "--port",    "0",
                              "--cert", cert.c_str(),   "--key",  key.c_str(), nullptr};
        // posix_spawnp returns the error number itself and does not report through errno. The cast
        // is needed because its signature takes non-const strings, which it does not modify.
        int rc = ::posix_spawnp(&pid_, "node", &actions, nullptr, const_cast<char**>(argv), environ);
        // The parent's write end is closed next. While it stayed open, the loop below would never
        // see the end of the output if the child exited early.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            throw std::runtime_error("node could not be started");
        }
        FILE* stream = ::fdopen(out[0], "r");
        char line[256];
        // A line "listening 8443" sets port_ to 8443 and ends the loop; other lines are skipped.
        // If the output ends first, port_ stays 0, which is the failure sign checked below.
        while (std::fgets(line, sizeof line, stream)) {
            if (std::sscanf(line, "listening %d", &port_) == 1)
                break;
        }
        std::fclose(stream);
        if (port_ == 0)
            throw std::runtime_error("the stand-in did not start");
    }

    ~Standin() {
        // kill with -1 would signal every process the user may signal, so the unset value must not
        // reach it. waitpid then reaps the child, so no zombie is left.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(ca_dir_, ignored);
    }

    // A copy would stop the same process and delete the same folder a second time.
    Standin(const Standin&) = delete;
    Standin& operator=(const Standin&) = delete;

    int port() const { return port_; }
    // An address on a host of the service (app.localhost by default).
    std::string url(std::string_view path, std::string_view host = "app.localhost") const {
        return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
    }

    // One control or API call; the JSON reply (null for an empty body).
    nlohmann::json call(std::string method, std::string_view path, const nlohmann::json& body = nullptr,
                        std::string token = {}) const {
        platform::http::Request request;
        request.method = std::move(method);
        request.url = url(path);
        request.bearer_token = std::move(token);
        if (!body.is_null()) {
            // The text is shared because the request's readers need it after this block ends;
            // rewind_body makes a fresh reader over the same bytes from the start.
            auto text = std::make_shared<const std::string>(body.dump());
            request.headers = {{"Content-Type", "application/json"}};
            request.body_length = text->size();
            request.body = platform::http::body_from_bytes(text);
            request.rewind_body = [text] { return platform::http::body_from_bytes(text); };
        }
        // Throws only when there is no reply. The status is not checked here, so a caller sees an
        // error reply as its JSON body.
        auto reply = platform::http::fetch(request);
        if (!reply)
            throw std::runtime_error("stand-in call failed: " + reply.error().text);
        // With exceptions turned off, a body that is not JSON gives a discarded value and does not
        // throw.
        return reply->body.empty() ? nlohmann::json() : nlohmann::json::parse(reply->body, nullptr, false);
    }

    // Sends the bytes as they are, without a content type or token, and drops the reply.
    void put(std::string_view path, std::string bytes) const {
        platform::http::Request request;
        request.method = "PUT";
        request.url = url(path);
        auto shared = std::make_shared<const std::string>(std::move(bytes));
        request.body_length = shared->size();
        request.body = platform::http::body_from_bytes(shared);
        request.rewind_body = [shared] { return platform::http::body_from_bytes(shared); };
        if (auto reply = platform::http::fetch(request); !reply)
            throw std::runtime_error("stand-in put failed: " + reply.error().text);
    }

    void script(const nlohmann::json& spec) const { call("POST", "/__standin/script", spec); }
    // An empty object is not null, so call() sends "{}" with a JSON content type.
    void reset() const { call("POST", "/__standin/reset", nlohmann::json::object()); }
    // The request log, without the control calls.
    nlohmann::json log() const { return call("GET", "/__standin/log")["requests"]; }
    void clear_log() const { call("DELETE", "/__standin/log"); }

    // Signs a user in and returns the bearer token.
    std::string sign_in(std::string email = "tester@example.com") const {
        // Three steps: request a code, which the reply carries as devCode, trade it for a cookie,
        // then trade the cookie's value for the token.
        auto code = call("POST", "/api/auth/code", {{"email", email}});
        auto text = std::make_shared<const std::string>(
            nlohmann::json{{"email", email}, {"code", code["devCode"]}}.dump());
        // Built by hand because call() returns only the body, and the cookie is in a header.
        platform::http::Request verify;
        verify.method = "POST";
        verify.url = url("/api/auth/verify");
        verify.headers = {{"Content-Type", "application/json"}};
        verify.body_length = text->size();
        verify.body = platform::http::body_from_bytes(text);
        auto reply = platform::http::fetch(verify);
        if (!reply)
            throw std::runtime_error("sign-in failed: " + reply.error().text);
        std::string cookie = reply->head.header("set-cookie").value_or("");
        // "session=abc; Path=/" becomes "abc; Path=/" and then "abc". With no cookie, npos + 1
        // wraps to 0 and the text stays empty.
        cookie = cookie.substr(cookie.find('=') + 1);
        cookie = cookie.substr(0, cookie.find(';'));
        // The cookie's value goes out as the bearer token of this call. A reply object without
        // "token" gives an empty string.
        return call("GET", "/api/auth/token", nullptr, cookie).value("token", "");
    }

  private:
    std::filesystem::path ca_dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace qelt::testing
