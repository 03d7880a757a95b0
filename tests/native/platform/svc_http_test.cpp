/*
 * Drives the page-facing HTTP commands and `HttpRequests` against servers on loopback: what the
 * URL scope refuses, how a reply travels and how it is cut off. A request goes through `fetch`,
 * which gives a `rid`, then `fetch_send`, which answers with the head. The body then has one
 * reader: either `fetch_read_body`, which sends base64 pieces into a channel, or `claim_body`,
 * which takes the one-time token from the head's `bodyUrl`. The server handlers hold back parts of
 * a reply until the test sets an atomic flag, so the order of events does not depend on timing.
 */
#include "platform/body_pipe.hpp"
#include "platform/services_impl.hpp"
#include "tests/native/platform/caps_fixture.hpp"
#include "tests/native/support/loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace qelt::platform::testing {
namespace {

using namespace std::chrono_literals;
using qelt::testing::AcceptCounter;
using qelt::testing::LoopbackConnection;
using qelt::testing::LoopbackServer;
using qelt::testing::RecordedRequest;

// Joins the decoded pieces in channel order. Messages without "data" are skipped, so the closing
// `{"end": true}` adds nothing.
std::string body_of(const std::vector<Json>& messages) {
    std::string out;
    for (const auto& m : messages) {
        if (m.contains("data"))
            out += base64_decode(m["data"].get<std::string>()).value();
    }
    return out;
}

// Reads a claimed body to its end as the page scheme's stream does: the bytes that had come, then
// the pipe until the writer's end. `cut` gets the failure of a body that did not arrive whole.
std::string read_all(PageBody body, std::optional<std::string>* cut = nullptr) {
    std::string out = std::move(body.bytes);
    // Without a pipe the body had arrived whole before it was claimed, and `bytes` is all of it.
    if (!body.pipe)
        return out;
    // The reader's descriptor belongs to this function from here on, so it is closed after the
    // loop.
    const int fd = body.pipe->take_reader();
    char buffer[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            break; // a hang fails the comparison below
        // `recv` works on sockets only, so the reader's end has to be one. Zero means the writer
        // closed its end.
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Asked after the loop, since a whole body and a cut one both end the reading; `failure()` is
    // what tells them apart.
    if (cut)
        *cut = body.pipe->failure();
    return out;
}

// The token of a head's one-time body address.
std::string token_of(const Json& head) {
    const std::string prefix = "qelt-app://localhost/__body/";
    const auto url = head.value("bodyUrl", std::string());
    EXPECT_TRUE(url.starts_with(prefix)) << head.dump();
    // `EXPECT_TRUE` does not stop the test, and `substr` throws when it starts past the end. With
    // no `bodyUrl`, `min(0, prefix.size())` gives 0 and the token is empty.
    return url.substr(std::min(url.size(), prefix.size()));
}

using HttpService = ServicesTest;

TEST_F(HttpService, OtherHostsFailBeforeAnyConnection) {
    make(); // the build's scope: https to the two service hosts only
    // Its port goes into the URLs below, so a connection that slipped through to this machine
    // would be counted.
    AcceptCounter counter;
    const auto port = std::to_string(counter.port());
    for (const std::string& url :
         {"https://127.0.0.1:" + port + "/api/me", "https://other.localhost:" + port + "/",
          "http://localhost:" + port + "/", "https://localhost.evil:" + port + "/",
          "wss://app.localhost:" + port + "/", "https://[::1]:" + port + "/"}) {
        // The refusal must come from `fetch` itself, before there is a `rid` to send.
        auto r = call("plugin:http|fetch", {{"method", "GET"}, {"url", url}, {"headers", Json::array()}});
        ASSERT_FALSE(r) << url;
        EXPECT_EQ(r.error(), "url not allowed: " + url);
    }
    // Gives a connection made in the background time to be accepted before the count is read.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(counter.accepted(), 0);
    // A site preview may not even ask.
    EXPECT_FALSE(call("plugin:http|fetch", {{"url", "https://app.localhost/api/me"}}, "site-1"));
}

class HttpStreaming : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Plain HTTP to "localhost" stands in for the service hosts here.
        make({.http_scope = {"http://localhost:*/*"}});
    }
    std::string url(const LoopbackServer& server, std::string_view path) {
        return "http://localhost:" + std::to_string(server.port()) + std::string(path);
    }
    // Starts reading the body into a channel (7 unless told); the answer arrives in the future.
    std::future<Result<Json>> read_body(const Json& rid, int channel = 7) {
        // The answer can come after this function has returned, so the callback shares ownership
        // of the promise.
        auto answer = std::make_shared<std::promise<Result<Json>>>();
        Caller caller{"main", std::string(own_page), [this](std::uint64_t id) { return channels.open(id); }};
        services->invoke(caller, "plugin:http|fetch_read_body",
                         {{"rid", rid}, {"onChunk", "__CHANNEL__:" + std::to_string(channel)}},
                         [answer](Result<Json> r) { answer->set_value(std::move(r)); });
        return answer->get_future();
    }
};

TEST_F(HttpStreaming, HeadWithEveryHeaderThenTheBodyInPieces) {
    // Declared before the server, whose handler refers to it, so it is destroyed after the server.
    std::atomic<bool> first_seen{false};
    LoopbackServer server([&](const RecordedRequest& request, LoopbackConnection& c) {
        EXPECT_EQ(request.method, "POST");
        // The page passes the body as base64; the server must see the decoded bytes.
        EXPECT_EQ(request.body, "{\"q\":1}");
        EXPECT_EQ(request.header("x-request-id"), "r1");
        // The length covers both pieces: 17 bytes with the newline, then 5, makes 22. After the
        // first piece the body is therefore still incomplete.
        c.write(
            "HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n"
            "Content-Length: 22\r\nConnection: close\r\n\r\n");
        c.write("{\"type\":\"start\"}\n");
        // The rest is sent only once the page has the first piece.
        while (!first_seen && c.wait(10ms)) {
        }
        c.write("{\"e\"}");
    });
    auto made = call("plugin:http|fetch", {{"method", "POST"},
                                           {"url", url(server, "/api/chat")},
                                           {"headers", Json::array({{"X-Request-Id", "r1"}})},
                                           {"body", "eyJxIjoxfQ=="},
                                           {"maxRedirections", 0}});
    ASSERT_TRUE(made) << made.error();
    const Json rid = (*made)["rid"];
    auto head = call("plugin:http|fetch_send", {{"rid", rid}});
    ASSERT_TRUE(head) << head.error();
    EXPECT_EQ((*head)["status"], 200);
    EXPECT_EQ((*head)["statusText"], "OK");
    const auto& headers = (*head)["headers"];
    int cookies = 0;
    // Headers come as name and value pairs, so a repeated name keeps both entries; an object keyed
    // by name would hold one.
    for (const auto& h : headers)
        cookies += h[0] == "Set-Cookie";
    EXPECT_EQ(cookies, 2);

    auto done = read_body(rid);
    // The first piece must reach the channel while the server still withholds the second. A client
    // that collected the whole body first would time out here.
    ASSERT_TRUE(channels.wait_for(7, 1));
    EXPECT_EQ(body_of(channels.messages(7)), "{\"type\":\"start\"}\n");
    first_seen = true;
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    // Success answers with null; the bytes travel on the channel alone.
    EXPECT_EQ(done.get().value(), nullptr);
    const auto messages = channels.messages(7);
    EXPECT_EQ(body_of(messages), "{\"type\":\"start\"}\n{\"e\"}");
    EXPECT_EQ(messages.back(), (Json{{"end", true}}));
}

TEST_F(HttpStreaming, RedirectsAreFollowedOnlyInsideTheScope) {
    // Listens at the address that `/out` redirects to, and must never be reached.
    AcceptCounter outside;
    LoopbackServer server([&](const RecordedRequest& request, LoopbackConnection& c) {
        if (request.target == "/a")
            c.respond(302, "", {{"Location", "/b"}});
        else if (request.target == "/b")
            c.respond(200, "final");
        else
            c.respond(307, "", {{"Location", "http://127.0.0.1:" + std::to_string(outside.port()) + "/x"}});
    });
    auto rid = call("plugin:http|fetch", {{"url", url(server, "/a")}, {"maxRedirections", 3}}).value()["rid"];
    auto head = call("plugin:http|fetch_send", {{"rid", rid}}).value();
    EXPECT_EQ(head["status"], 200);
    // The head carries the address after the redirect, not the one asked for.
    EXPECT_TRUE(head["url"].get<std::string>().ends_with("/b"));
    auto done = read_body(rid);
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(body_of(channels.messages(7)), "final");

    // Without redirections the 302 itself is the reply.
    rid = call("plugin:http|fetch", {{"url", url(server, "/a")}}).value()["rid"];
    EXPECT_EQ(call("plugin:http|fetch_send", {{"rid", rid}}).value()["status"], 302);

    rid = call("plugin:http|fetch", {{"url", url(server, "/out")}, {"maxRedirections", 3}}).value()["rid"];
    // `fetch` accepted `/out`, which is in scope. The target is known only once the 307 arrives,
    // so the refusal comes from `fetch_send`.
    auto refused = call("plugin:http|fetch_send", {{"rid", rid}});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("url not allowed: http://127.0.0.1:")) << refused.error();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(outside.accepted(), 0);
}

TEST_F(HttpStreaming, CancelEndsTheBodyAndOtherWindowsCannotUseTheRequest) {
    LoopbackServer server([&](const RecordedRequest&, LoopbackConnection& c) {
        // Promises 1000 bytes and sends 5, so the body cannot complete by itself and the cancel
        // has something to end.
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst");
        while (c.wait(10ms)) {
        }
    });
    auto rid = call("plugin:http|fetch", {{"url", url(server, "/slow")}}).value()["rid"];
    // A refused window must not use the request up: the same `rid` is sent by its owner next.
    EXPECT_FALSE(call("plugin:http|fetch_send", {{"rid", rid}}, "chat-2"));
    ASSERT_TRUE(call("plugin:http|fetch_send", {{"rid", rid}}));
    auto done = read_body(rid);
    // Makes sure the first read is under way before a second one is tried.
    ASSERT_TRUE(channels.wait_for(7, 1));
    auto second = read_body(rid, 8);
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(second.get().error(), "body already being read");
    ASSERT_TRUE(call("plugin:http|fetch_cancel", {{"rid", rid}}));
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    auto ended = done.get();
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error(), "cancelled");
    // Cancelling also retires the `rid`, even for its owner.
    EXPECT_FALSE(call("plugin:http|fetch_send", {{"rid", rid}}));
}

TEST_F(HttpStreaming, LargeAndOpenEndedBodiesAreServedOnceToTheirWindowAtTheirAddress) {
    std::string big(300000, '\0');
    // The values run 7, 138, 13 and so on, repeating after 256 bytes and including zero. Lost or
    // swapped stretches show up in the comparison, and so does treating the body as text.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 + 7);
    std::atomic<bool> claimed{false};
    LoopbackServer server([&](const RecordedRequest& request, LoopbackConnection& c) {
        if (request.target == "/big") {
            // Half before the page claims the body (it waits in memory), half after (the pipe).
            c.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" +
                    big.substr(0, big.size() / 2));
            while (!claimed && c.wait(10ms)) {
            }
            c.write(big.substr(big.size() / 2));
        } else if (request.target == "/small")
            c.respond(200, "{\"ok\":1}");
        else if (request.target == "/empty")
            c.respond(204, "");
        else if (request.target == "/stream")
            c.respond(200, "line\n", {{"Connection", "close"}}, false);
        else
            c.respond(200, big);
    });
    // Returns the `rid` beside the head, because the channel read further down needs it.
    auto head_of = [&](std::string_view path, std::string method = "GET") {
        auto rid = call("plugin:http|fetch", {{"method", method}, {"url", url(server, path)}}).value()["rid"];
        return std::pair(rid, call("plugin:http|fetch_send", {{"rid", rid}}).value());
    };
    // Small bodies, bodiless replies and HEAD stay on the channel.
    EXPECT_FALSE(head_of("/small").second.contains("bodyUrl"));
    EXPECT_FALSE(head_of("/empty").second.contains("bodyUrl"));
    // The handler answers this path with the large body, but a HEAD reply carries none, so there
    // is nothing to give an address to.
    EXPECT_FALSE(head_of("/other", "HEAD").second.contains("bodyUrl"));

    auto [rid, head] = head_of("/big");
    const auto token = token_of(head);
    EXPECT_EQ(token.size(), 64u);
    // Another window is refused and the address stays its owner's.
    auto foreign = services->claim_body("quick", token);
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error(), "body address of another window");
    // A near miss does not match, and does not spend the address either: the right token still
    // works below.
    EXPECT_FALSE(services->claim_body("main", token + "0"));
    auto body = services->claim_body("main", token);
    ASSERT_TRUE(body) << body.error();
    // Set after the claim, so the second 150000 bytes can only arrive once the page owns the body.
    claimed = true;
    // Once claimed, the channel cannot read it too, and the address serves no more.
    auto second = read_body(rid);
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(second.get().error(), "body already being read");
    std::optional<std::string> cut;
    EXPECT_EQ(read_all(std::move(*body), &cut), big);
    EXPECT_EQ(cut, std::nullopt);
    // A spent token is reported as unknown, unlike the expired one in the last test.
    EXPECT_EQ(services->claim_body("main", token).error(), "unknown body address");

    // A stream of unknown length has an address too.
    auto [stream_rid, stream_head] = head_of("/stream");
    auto streamed = services->claim_body("main", token_of(stream_head));
    ASSERT_TRUE(streamed) << streamed.error();
    EXPECT_EQ(read_all(std::move(*streamed)), "line\n");
}

TEST_F(HttpStreaming, ACutBodyEndsInItsFailureAndCancelFreesAWaitingWriter) {
    std::atomic<bool> claimed{false};
    LoopbackServer server([&](const RecordedRequest& request, LoopbackConnection& c) {
        if (request.target == "/cut") {
            // A quarter of the promised 400000 bytes; the connection then closes once the body is
            // claimed.
            c.write("HTTP/1.1 200 OK\r\nContent-Length: 400000\r\n\r\n" + std::string(100000, 'a'));
            while (!claimed && c.wait(10ms)) {
            }
            return; // the connection closes early
        }
        // Far more than the pipe holds, so the transfer waits on a page that does not read.
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 67108864\r\n\r\n");
        // 65536 bytes a piece, so the promised length would take 1024 of them.
        const std::string piece(1 << 16, 'b');
        while (c.write(piece)) {
        }
    });
    auto rid = call("plugin:http|fetch", {{"url", url(server, "/cut")}}).value()["rid"];
    auto body =
        services->claim_body("main", token_of(call("plugin:http|fetch_send", {{"rid", rid}}).value()));
    ASSERT_TRUE(body) << body.error();
    claimed = true;
    std::optional<std::string> cut;
    const auto got = read_all(std::move(*body), &cut);
    // The exact count is left open; what matters is that the body is short and that its pipe says
    // so.
    EXPECT_LT(got.size(), 400000u);
    ASSERT_TRUE(cut.has_value()) << "a cut body must not end cleanly";
    EXPECT_FALSE(cut->empty());

    rid = call("plugin:http|fetch", {{"url", url(server, "/endless")}}).value()["rid"];
    // Claimed but never read, which leaves the writer with a full pipe.
    auto waiting =
        services->claim_body("main", token_of(call("plugin:http|fetch_send", {{"rid", rid}}).value()));
    ASSERT_TRUE(waiting) << waiting.error();
    ASSERT_TRUE(call("plugin:http|fetch_cancel", {{"rid", rid}}));
    // The writer gave up: the services can go without waiting for it (the fixture's teardown).
    services.reset();
    // The claimed body keeps its pipe alive after the services are gone, and the reason for the
    // end can still be read from it.
    EXPECT_EQ(waiting->pipe->failure(), "cancelled");
}

// Uses `HttpRequests` directly, without the fixture, to choose how long an address lives.
TEST(HttpBodyAddress, AnAddressServesOnlyWhileItLives) {
    auto scope = std::make_shared<const UrlScope>(
        UrlScope::parse(std::vector<std::string>{"http://localhost:*/*"}).value());
    ThreadPool pool(ThreadPool::Options{.name = "http-test", .min_threads = 1, .max_threads = 2});
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) {
        c.respond(200, "x", {{"Connection", "close"}}, false);
    });
    // The last argument is that lifetime: at 0ms the address has run out by the time it is
    // claimed.
    HttpRequests http(
        scope, [&pool](Task task) { pool.post(std::move(task)); }, nullptr, 0ms);
    auto rid = http.create("main", {.url = "http://localhost:" + std::to_string(server.port()) + "/"});
    ASSERT_TRUE(rid);
    std::promise<Result<Json>> head;
    http.send("main", *rid, [&head](Result<Json> r) { head.set_value(std::move(r)); });
    // Blocks until the head has arrived, so the callback's reference to the local promise stays
    // valid.
    auto answered = head.get_future().get();
    ASSERT_TRUE(answered) << answered.error();
    auto claimed = http.claim_body("main", token_of(*answered));
    ASSERT_FALSE(claimed);
    EXPECT_EQ(claimed.error(), "body address expired");
}

} // namespace
} // namespace qelt::platform::testing
