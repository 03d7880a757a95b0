/*
 * Runs the HTTP client against small servers on the loopback address and checks both ends: what
 * the caller gets back, and what the server received. perform() passes the response head and the
 * body pieces to a sink, while fetch() returns them gathered in one result. Request bodies are
 * pulled piece by piece from a callback, and a second callback can supply the body afresh when it
 * must be sent again. Failures are told apart by their kind, and where the caller's own source or
 * sink refuses, by its text. The last test uses a server on bare sockets, because it has to drop a
 * connection at an exact point in the exchange.
 */
#include "platform/http_client.hpp"
#include "tests/native/support/loopback_server.hpp"

#include <gtest/gtest.h>

namespace qelt::platform::http {
namespace {

using namespace std::chrono_literals;
using qelt::testing::AcceptCounter;
using qelt::testing::LoopbackConnection;
using qelt::testing::LoopbackServer;
using qelt::testing::RecordedRequest;

// An empty head means the head callback never ran. The pieces stay as they were delivered until
// body() joins them.
struct Collected {
    std::optional<ResponseHead> head;
    std::vector<std::string> pieces;
    std::string body() const {
        std::string all;
        for (const auto& piece : pieces)
            all += piece;
        return all;
    }
};

// Both callbacks write through the reference, so the Collected object must outlive the sink.
Sink collecting(Collected& out) {
    return Sink{
        [&](const ResponseHead& head) -> Status {
            out.head = head;
            return {};
        },
        [&](std::string_view bytes) -> Status {
            out.pieces.emplace_back(bytes);
            return {};
        },
    };
}

TEST(HttpClient, DeliversEveryHeaderThenTheBody) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) {
        c.respond(201, "hello body",
                  {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}, {"Content-Type", "text/plain"}});
    });
    Collected got;
    Request request;
    request.url = server.url("/path?q=1");
    request.headers = {{"Accept", "application/json"}};
    auto result = perform(request, collecting(got));
    ASSERT_TRUE(result) << result.error().text;
    ASSERT_TRUE(got.head);
    EXPECT_EQ(got.head->status, 201);
    // The two Set-Cookie lines must arrive as separate entries in the server's order, since
    // cookies cannot be joined into one header value.
    std::vector<std::string> cookies;
    for (const auto& header : got.head->headers)
        if (header.name == "Set-Cookie")
            cookies.push_back(header.value);
    EXPECT_EQ(cookies, (std::vector<std::string>{"a=1", "b=2"}));
    // The length of "hello body" in bytes.
    EXPECT_EQ(got.head->content_length(), 10u);
    EXPECT_EQ(got.body(), "hello body");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/path?q=1");
    // The header was set as "Accept" and is looked up in lower case.
    EXPECT_EQ(seen[0].header("accept"), "application/json");
}

TEST(HttpClient, StreamsTheBodyUnderItsDeclaredLength) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) { c.respond(200, "ok"); });
    // Three pieces of different sizes, the middle one larger than curl's buffer.
    auto pieces = std::make_shared<std::vector<std::string>>(
        std::vector<std::string>{std::string(10, 'a'), std::string(700000, 'b'), std::string(5, 'c')});
    // Shared, so that copies of the callback continue from one position instead of each starting
    // at the first piece.
    auto index = std::make_shared<size_t>(0);
    Request request;
    request.method = "POST";
    request.url = server.url("/upload");
    request.headers = {{"Content-Type", "application/x-test"}};
    // A space in the token is passed on unchanged; control characters are what the client refuses.
    request.bearer_token = "tok en";
    // The sum of the three pieces: 10 + 700000 + 5.
    request.body_length = 700015;
    // The source returns a view into storage that its shared pointer keeps alive, and an empty
    // view marks the end of the body.
    request.body = [pieces, index]() -> Result<std::string_view> {
        if (*index == pieces->size())
            return std::string_view{};
        return std::string_view((*pieces)[(*index)++]);
    };
    auto result = fetch(request);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->body, "ok");
    auto seen = server.requests().at(0);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.header("content-length"), "700015");
    // A declared length rules out chunked sending. The Expect header must be missing too: curl can
    // add it to large uploads by itself and then waits for the server's consent before sending the
    // body.
    EXPECT_FALSE(seen.header("transfer-encoding"));
    EXPECT_FALSE(seen.header("expect"));
    EXPECT_EQ(seen.header("content-type"), "application/x-test");
    EXPECT_EQ(seen.header("authorization"), "Bearer tok en");
    // The hash covers the joined pieces, so a lost, repeated or reordered piece would change it.
    EXPECT_EQ(seen.body_sha256, qelt::testing::sha256_hex((*pieces)[0] + (*pieces)[1] + (*pieces)[2]));
}

TEST(HttpClient, BodySourceFailuresFailTheRequest) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) { c.respond(200, "ok"); });
    struct Case {
        std::uint64_t declared;
        std::vector<Result<std::string>> pieces;
        std::string text;
    };
    // Three ways to break the promised length: the source reports an error after 2 of 4 bytes,
    // ends after 2 of 4, or hands over 2 where 1 was declared.
    std::vector<Case> cases = {
        {4, {std::string("ab"), fail("disk gone")}, "disk gone"},
        {4, {std::string("ab")}, "the request body ended before its declared length"},
        {1, {std::string("ab")}, "the request body ran past its declared length"},
    };
    for (auto& test : cases) {
        auto pieces = std::make_shared<std::vector<Result<std::string>>>(test.pieces);
        auto index = std::make_shared<size_t>(0);
        Request request;
        request.method = "POST";
        request.url = server.url("/");
        request.body_length = test.declared;
        // An error from the source is passed on with its text, and the client must hand that same
        // text back to the caller.
        request.body = [pieces, index]() -> Result<std::string_view> {
            if (*index == pieces->size())
                return std::string_view{};
            auto& piece = (*pieces)[(*index)++];
            if (!piece)
                return fail(piece.error());
            return std::string_view(*piece);
        };
        auto result = fetch(request);
        ASSERT_FALSE(result);
        // All three count as failures of the source, although the server would have answered 200.
        EXPECT_EQ(result.error().kind, FailureKind::source);
        EXPECT_EQ(result.error().text, test.text);
    }
}

TEST(HttpClient, RefusesControlCharactersBeforeSending) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) { c.respond(200, "ok"); });
    Request with_token;
    with_token.url = server.url();
    // Sent as it stands, the line break would end the Authorization line and start a header of its
    // own.
    with_token.bearer_token = "abc\r\nX-Injected: 1";
    Request with_header;
    with_header.url = server.url();
    with_header.headers = {{"Content-Type", "text/plain\n"}};
    Request with_nul;
    with_nul.url = server.url();
    // The explicit length of 3 keeps the zero byte; built from the bare literal, the string would
    // end after "a".
    with_nul.headers = {{"X-A", std::string("a\0b", 3)}};
    for (const auto* request : {&with_token, &with_header, &with_nul}) {
        auto result = fetch(*request);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, FailureKind::invalid_request);
    }
    // An empty list shows that the refusal came before any request reached the server.
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, RedirectPolicies) {
    // A second server on its own port gives the cross-origin case a real target whose received
    // headers can be read.
    LoopbackServer other([](const RecordedRequest&, LoopbackConnection& c) { c.respond(200, "elsewhere"); });
    const std::string other_url = other.url("/landing");
    LoopbackServer server([&](const RecordedRequest& r, LoopbackConnection& c) {
        if (r.target == "/same")
            c.respond(302, "", {{"Location", "/final"}});
        else if (r.target == "/cross")
            c.respond(302, "", {{"Location", other_url}});
        else if (r.target == "/loop")
            c.respond(307, "", {{"Location", "/loop"}});
        else
            c.respond(200, "final");
    });
    // Sends both a token and a cookie on each request, so the tests can see which credentials
    // survive a redirect, and allows up to 10 redirects.
    auto get = [&](std::string path, RedirectMode mode) {
        Request request;
        request.url = server.url(path);
        request.bearer_token = "secret";
        request.headers = {{"Cookie", "c=1"}};
        request.redirects = {mode, 10};
        return fetch(request);
    };

    // Without following, the 302 itself is a successful result.
    auto none = get("/same", RedirectMode::none);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->head.status, 302);

    auto same = get("/same", RedirectMode::follow);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->body, "final");
    EXPECT_EQ(server.requests().back().header("authorization"), "Bearer secret");

    // Another port is another origin: the credentials stay behind.
    auto cross = get("/cross", RedirectMode::follow);
    ASSERT_TRUE(cross);
    EXPECT_EQ(cross->body, "elsewhere");
    // The head carries the address that finally answered, not the one first asked for.
    EXPECT_EQ(cross->head.url, other_url);
    EXPECT_FALSE(other.requests().back().header("authorization"));
    EXPECT_FALSE(other.requests().back().header("cookie"));

    // The target redirects to itself, so the client follows until the limit of 10 stops it.
    auto loop = get("/loop", RedirectMode::follow);
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().kind, FailureKind::redirect);
    EXPECT_EQ(loop.error().text, "too many redirects");

    // The redirect leads to a plain http address, which this mode refuses even on the same server.
    auto plain = get("/same", RedirectMode::https_only);
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().kind, FailureKind::redirect);
}

TEST(HttpClient, PostRedirectedBy303BecomesGet) {
    LoopbackServer server([](const RecordedRequest& r, LoopbackConnection& c) {
        if (r.target == "/form")
            c.respond(303, "", {{"Location", "/done"}});
        else
            c.respond(200, r.method);
    });
    Request request;
    request.method = "POST";
    request.url = server.url("/form");
    request.body = body_from_bytes(std::make_shared<const std::string>("x=1"));
    // The length of "x=1".
    request.body_length = 3;
    request.redirects = {RedirectMode::follow, 5};
    auto result = fetch(request);
    ASSERT_TRUE(result) << result.error().text;
    // The final handler answers with the method it received, so the response body shows the
    // change.
    EXPECT_EQ(result->body, "GET");
}

TEST(HttpClient, OneRedirectPolicyForBodiesScopesAndLimits) {
    // Counts connections, which lets the test prove that a refused redirect target was never
    // contacted.
    AcceptCounter outside;
    LoopbackServer server([&](const RecordedRequest& r, LoopbackConnection& c) {
        if (r.target == "/keep")
            c.respond(307, "", {{"Location", "/echo"}});
        else if (r.target == "/form")
            c.respond(302, "", {{"Location", "/echo"}});
        else if (r.target == "/out")
            c.respond(302, "", {{"Location", "http://127.0.0.1:" + std::to_string(outside.port()) + "/x"}});
        else if (r.target == "/twice")
            c.respond(302, "", {{"Location", "/keep"}});
        else
            c.respond(200, r.method + " " + r.body + " " + r.header("content-type").value_or("-"));
    });
    auto post = [&](std::string path, RedirectPolicy policy, bool rewindable) {
        // One shared string feeds both the first body and any later one, so they are equal and
        // live as long as the request's callbacks.
        auto bytes = std::make_shared<const std::string>("x=1");
        Request request;
        request.method = "POST";
        request.url = server.url(path);
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        request.body = body_from_bytes(bytes);
        request.body_length = bytes->size();
        // Without this callback the client has no means to send the body a second time.
        if (rewindable)
            request.rewind_body = [bytes] { return body_from_bytes(bytes); };
        request.redirects = std::move(policy);
        return fetch(request);
    };
    // The slash at the end of the prefix keeps a longer port number from matching: port 12345 does
    // not begin with "1234/".
    const auto on_server = [&](const url::Url& next) { return next.href().starts_with(server.url("/")); };
    struct Case {
        std::string path;
        RedirectPolicy policy;
        bool rewindable;
        std::string want; // the final body, or "!" and the failure text
    };
    const Case cases[] = {
        // A 307 keeps the method and sends the body again when it can be given again.
        {"/keep", {RedirectMode::follow, 5, {}, false}, true, "POST x=1 application/x-www-form-urlencoded"},
        // A streamed body cannot: the 307 is the final reply.
        {"/keep", {RedirectMode::follow, 5, {}, false}, false, ""},
        // A 302 after a POST goes on as a GET without the body or its type.
        {"/form", {RedirectMode::follow, 5, {}, false}, false, "GET  -"},
        // Past the limit: a failure, or the redirect itself as the reply.
        {"/twice", {RedirectMode::follow, 1, {}, false}, true, "!too many redirects"},
        {"/twice", {RedirectMode::follow, 1, {}, true}, true, ""},
    };
    // Each redirect in the handler has an empty body, so an empty expected text means that the
    // redirect was itself the reply. "/twice" leads to "/keep" as its first redirect, and the 307
    // there would be the second, over the limit of 1. "GET  -" has two spaces because the body
    // between them is empty.
    for (const auto& c : cases) {
        auto result = post(c.path, c.policy, c.rewindable);
        if (c.want.starts_with("!")) {
            ASSERT_FALSE(result) << c.path;
            EXPECT_EQ(result.error().text, c.want.substr(1)) << c.path;
        } else {
            ASSERT_TRUE(result) << c.path << ": " << result.error().text;
            EXPECT_EQ(result->body, c.want) << c.path;
        }
    }
    // The caller's scope is asked on every hop, before any connection to the next address.
    auto refused = post("/out", {RedirectMode::follow, 5, on_server, false}, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FailureKind::redirect);
    // The text names the refused target, not the address first asked for.
    EXPECT_EQ(refused.error().text,
              "url not allowed: http://127.0.0.1:" + std::to_string(outside.port()) + "/x");
    EXPECT_EQ(outside.accepted(), 0);
}

TEST(HttpClient, TransportFailuresByKind) {
    // A cut body: 3000 declared, 1000 sent.
    LoopbackServer cut([](const RecordedRequest&, LoopbackConnection& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n" + std::string(1000, 'x'));
    });
    Request request;
    request.url = cut.url();
    auto cut_result = fetch(request);
    ASSERT_FALSE(cut_result);
    EXPECT_EQ(cut_result.error().kind, FailureKind::body);
    // The head had arrived before the body was cut, and the error keeps that fact, so a caller can
    // tell this from a request that got no response.
    EXPECT_TRUE(cut_result.error().head_received);

    // Nobody listens: take a port from a server that is gone.
    int dead_port = 0;
    {
        LoopbackServer gone([](const RecordedRequest&, LoopbackConnection&) {});
        // The port is read while the server lives; its destructor at the end of the block gives
        // the port up.
        dead_port = gone.port();
    }
    request.url = "http://127.0.0.1:" + std::to_string(dead_port) + "/";
    auto refused = fetch(request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FailureKind::connect);
    EXPECT_FALSE(refused.error().head_received);
    EXPECT_FALSE(refused.error().text.empty());

    // A sink that refuses.
    LoopbackServer ok([](const RecordedRequest&, LoopbackConnection& c) { c.respond(200, "data"); });
    Request to_ok;
    to_ok.url = ok.url();
    // The head callback may be null. The body callback refuses the first piece, and its text must
    // become the text of the error.
    Sink refusing{nullptr, [](std::string_view) -> Status { return fail("disk full"); }};
    auto refused_by_sink = perform(to_ok, refusing);
    ASSERT_FALSE(refused_by_sink);
    EXPECT_EQ(refused_by_sink.error().kind, FailureKind::sink);
    EXPECT_EQ(refused_by_sink.error().text, "disk full");
}

TEST(HttpClient, TimeLimitsStallAndAbort) {
    // "/silent" never sends a head. Other targets send a head and 1000 of the 100000 promised
    // bytes, then keep the connection open, so the response neither ends nor breaks off by itself.
    LoopbackServer server([](const RecordedRequest& r, LoopbackConnection& c) {
        if (r.target == "/silent") {
            c.wait(10s);
        } else {
            c.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'));
            c.wait(10s);
        }
    });

    Request silent;
    silent.url = server.url("/silent");
    // Far below the 10 seconds the server waits, so it is the client's limit that ends the
    // request.
    silent.head_timeout = 300ms;
    auto timed_out = fetch(silent);
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().kind, FailureKind::timeout);
    EXPECT_FALSE(timed_out.error().head_received);

    Request stalling;
    stalling.url = server.url("/stall");
    stalling.head_timeout = 5s; // the head comes at once; only the body stalls
    // With one byte as the least amount per window, a body counts as stalled when nothing arrives
    // for 500 ms.
    stalling.stall_bytes = 1;
    stalling.stall_window = 500ms;
    auto stalled = fetch(stalling);
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().kind, FailureKind::stalled);
    EXPECT_TRUE(stalled.error().head_received);

    Request abortable;
    abortable.url = server.url("/stall");
    abortable.abort = std::make_shared<AbortFlag>();
    // The thread keeps its own shared copy of the flag and fires it while fetch() is waiting for
    // the rest of the body. No stall limit is set on this request, so the flag is what ends it.
    std::thread firing([flag = abortable.abort] {
        std::this_thread::sleep_for(200ms);
        flag->fire();
    });
    auto aborted = fetch(abortable);
    // Joined before the assertions: a failing ASSERT leaves the function, and destroying a thread
    // that is still joinable ends the program.
    firing.join();
    ASSERT_FALSE(aborted);
    EXPECT_EQ(aborted.error().kind, FailureKind::aborted);
}

TEST(HttpClient, ContentLengthParsing) {
    struct Case {
        std::string value;
        std::optional<std::uint64_t> expected;
    };
    // A leading plus is accepted. The largest 64-bit value still parses, and one more gives no
    // value instead of wrapping round to 0. A minus, a lone plus, an inner space and empty text
    // give no value either.
    for (const auto& test : std::vector<Case>{{"716800", 716800},
                                              {"+5", 5},
                                              {"0", 0},
                                              {"18446744073709551615", UINT64_MAX},
                                              {"18446744073709551616", std::nullopt},
                                              {"-1", std::nullopt},
                                              {"+", std::nullopt},
                                              {"1 2", std::nullopt},
                                              {"", std::nullopt}}) {
        ResponseHead head;
        head.headers = {{"Content-Length", test.value}};
        EXPECT_EQ(head.content_length(), test.expected) << test.value;
    }
}

TEST(HttpClient, DecodesBodyTextByCharset) {
    struct Case {
        std::string bytes;
        std::string content_type;
        std::string text;
    };
    // A byte order mark beats the declared charset: EF BB BF makes the text UTF-8 despite
    // windows-1251, and FF FE makes it UTF-16 with the low byte first, without any declaration. In
    // UTF-8 a stray FF becomes one replacement character, and the cut-off sequence E2 82 becomes
    // one as well, not two. An unknown charset does not fail the decoding.
    const std::vector<Case> cases = {
        {"\xcd\xe5\xf2", "application/json; charset=windows-1251", "Нет"},
        {"\xcd\xe5\xf2", "text/plain; Charset=\"WINDOWS-1251\"", "Нет"},
        {"caf\xe9", "text/plain; charset=iso-8859-1", "café"},
        {"\xEF\xBB\xBFok", "text/plain; charset=windows-1251", "ok"},
        {std::string("\xFF\xFEo\0k\0", 6), "", "ok"},
        {"a\xffz\xe2\x82", "", "a\xEF\xBF\xBDz\xEF\xBF\xBD"},
        {"plain", "text/plain; charset=no-such-charset", "plain"},
        {"Нет", "application/json", "Нет"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(decode_text(test.bytes, test.content_type), test.text) << test.content_type;
    // The name comes back in lower case, and a type without the parameter gives no value, which
    // differs from a default.
    EXPECT_EQ(charset_of("text/html;charset=UTF-8"), "utf-8");
    EXPECT_EQ(charset_of("text/html"), std::nullopt);
}

// A server that keeps its first connection open after one reply and then drops it as soon as the
// next request on it has arrived, as a server does whose idle time ran out while that request was
// on its way. curl sends the request again on a new connection, which needs the body from its start.
class DroppingServer {
  public:
    DroppingServer() {
        // The socket listens and port_ is filled in before the thread starts, so url() is usable
        // as soon as the constructor returns.
        listen_fd_ = qelt::testing::listen_on_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    // join() returns at once when the thread has already been joined, so the test may call it
    // earlier and the destructor still works.
    ~DroppingServer() { join(); }
    DroppingServer(const DroppingServer&) = delete;
    DroppingServer& operator=(const DroppingServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // Stops the server; afterwards `bodies` holds each request body it read, in order.
    void join() {
        if (!thread_.joinable())
            return;
        ::shutdown(listen_fd_, SHUT_RDWR);
        // The shutdown above wakes a thread blocked in accept(). The descriptor is closed only
        // once the thread has ended, so serve() cannot accept on a number that has been given out
        // again.
        thread_.join();
        ::close(listen_fd_);
    }
    // The server thread fills this list, so it must not be read before join().
    std::vector<std::string> bodies;

  private:
    // Reads one request (head, then a Content-Length body); false when the peer went away.
    bool read_one(int fd, std::string& buffer) {
        char chunk[4096];
        auto more = [&] {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n > 0)
                buffer.append(chunk, static_cast<size_t>(n));
            return n > 0;
        };
        size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!more())
                return false;
        size_t length = 0;
        // The position must lie before the end of the head, so the same words inside a body do not
        // count. The 16 is the length of "Content-Length: ", and a request without that header is
        // taken to have no body.
        if (auto at = buffer.find("Content-Length: "); at != std::string::npos && at < end)
            length = std::stoul(buffer.substr(at + 16));
        // The head ends at `end`, the blank line takes 4 more bytes, and the body follows. For
        // "warm" the loop reads until end + 4 + 4 bytes are there.
        while (buffer.size() < end + 4 + length)
            if (!more())
                return false;
        bodies.push_back(buffer.substr(end + 4, length));
        // Removes just this request and keeps whatever came after it.
        buffer.erase(0, end + 4 + length);
        return true;
    }
    void serve() {
        int first = ::accept(listen_fd_, nullptr, nullptr);
        std::string buffer;
        if (first < 0)
            return;
        // The reply has a length and no "Connection: close", so the client may keep the connection
        // for its next request.
        if (read_one(first, buffer)) {
            const std::string kept = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
            ::send(first, kept.data(), kept.size(), MSG_NOSIGNAL);
            // Reads the second request whole, and records its body, before the connection is
            // closed without a reply.
            read_one(first, buffer);
        }
        ::close(first);
        // The repeated request arrives on a new connection, so a second accept() is needed.
        int second = ::accept(listen_fd_, nullptr, nullptr);
        if (second < 0)
            return;
        // Bytes left over from the first connection must not be read as the start of this request.
        buffer.clear();
        if (read_one(second, buffer)) {
            // This reply closes the connection openly, so the client does not hold it for later
            // use.
            const std::string closing =
                "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nsent";
            ::send(second, closing.data(), closing.size(), MSG_NOSIGNAL);
        }
        ::close(second);
    }

    int listen_fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(HttpClient, SendsABodyAgainWhenAKeptConnectionDropsUnderTheRequest) {
    DroppingServer server;
    // The rewind callback starts again at the first byte of the same string, which the repeated
    // sending depends on.
    auto post = [&](std::shared_ptr<const std::string> text) {
        Request request;
        request.method = "POST";
        request.url = server.url();
        request.body_length = text->size();
        request.body = body_from_bytes(text);
        request.rewind_body = [text] { return body_from_bytes(text); };
        return fetch(request);
    };
    // The first request succeeds and leaves its connection open, which sets up the drop under the
    // second.
    ASSERT_TRUE(post(std::make_shared<const std::string>("warm")));
    auto reply = post(std::make_shared<const std::string>(std::string(5000, 'b')));
    ASSERT_TRUE(reply) << reply.error().text;
    EXPECT_EQ(reply->body, "sent");
    server.join();
    // The bodies are "warm", then the 5000 bytes that got no reply, then the same bytes again on
    // the new connection. The last one must be complete, not continued from where the first
    // attempt had stopped.
    ASSERT_EQ(server.bodies.size(), 3u);
    EXPECT_EQ(server.bodies[2], std::string(5000, 'b'));
}

} // namespace
} // namespace qelt::platform::http
