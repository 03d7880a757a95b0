#pragma once

// The pages' HTTP requests: made with `create` (checked against the HTTP scope, nothing sent yet),
// started with `send` (answered with the reply head), and read with `read_body` (the body goes to
// the page in pieces over its channel as it arrives). Redirects follow the program's one redirect
// policy (platform/http_client.hpp) with every hop's address checked against the scope before it is
// requested, so no connection is ever made to a host outside it.
//
// A reply whose body is large or of unknown length gets a one-time address on the page scheme in
// its head ("bodyUrl"): the page reads the body there as bytes (`claim_body`), or over its channel
// as before; whichever comes first has it. The address serves once, only to the window that made
// the request, and only within two minutes of the head.
//
// Until the page attaches its channel or claims the address the body waits in memory, up to 1 MiB;
// beyond that the transfer pauses (for at most two minutes) until the page reads or cancels.
//
// Thread-safe. Transfers run through `run_io`; the answer callbacks run on that thread.

#include "base/main_thread.hpp"
#include "base/result.hpp"
#include "base/timers.hpp"
#include "platform/bridge.hpp"
#include "platform/glob.hpp"
#include "platform/http_client.hpp"
#include "platform/local_pages.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qelt::platform {

struct HttpRequestSpec {
    std::string method = "GET";
    std::string url;
    std::vector<http::Header> headers;
    std::optional<std::string> body;
    int max_redirections = 0;
};

class HttpRequests {
  public:
    using RunIo = std::function<void(Task)>;
    using Done = std::function<void(Result<Json>)>;

    // `timers` gathers body pieces that arrive within 2 ms into one message; none: every piece is
    // sent as it comes.
    // `address_life`: how long a body address serves after the head.
    HttpRequests(std::shared_ptr<const UrlScope> scope, RunIo run_io, TimerService* timers = nullptr,
                 std::chrono::milliseconds address_life = std::chrono::minutes(2));
    ~HttpRequests(); // aborts what still runs

    // `owner` is the calling window's label: only that window may use the request.
    Result<std::uint64_t> create(std::string owner, HttpRequestSpec spec);
    // {status, statusText, url, headers: [[name, value]], bodyUrl?}.
    void send(std::string_view owner, std::uint64_t rid, Done done);
    // null once the body has ended ({end: true} was the last message on the channel).
    void read_body(std::string_view owner, std::uint64_t rid, std::shared_ptr<Channel> channel, Done done);
    Status cancel(std::string_view owner, std::uint64_t rid);
    // The body at its one-time address (the token of "bodyUrl"), for the window `owner`. A window
    // other than the request's is refused and leaves the address as it was; any other use spends it.
    Result<PageBody> claim_body(std::string_view owner, std::string_view token);

    std::size_t open_requests() const;

    struct Transfer;

  private:
    std::shared_ptr<Transfer> find(std::string_view owner, std::uint64_t rid) const;
    void forget(std::uint64_t rid);
    std::string offer_body(std::uint64_t rid, std::string owner);

    std::shared_ptr<const UrlScope> scope_;
    RunIo run_io_;
    TimerService* timers_;
    std::chrono::milliseconds address_life_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::map<std::uint64_t, std::shared_ptr<Transfer>> transfers_;
    struct BodyOffer {
        std::uint64_t rid;
        std::string owner;
        std::chrono::steady_clock::time_point until;
    };
    std::map<std::string, BodyOffer, std::less<>> offers_; // by token
    std::uint64_t next_rid_ = 1;
    std::size_t running_ = 0; // transfers on the pool; the destructor waits for them
};

} // namespace qelt::platform
