/*
 * Runs downloads against a local HTTP server and checks what ends up on disk, in the progress
 * channel and in the error text. The body is streamed into a partial file beside the destination
 * and renamed when complete, so a failed download must leave an older file as it was. The
 * partial's name is reserved through a shared `PartialNames`, which keeps simultaneous downloads
 * apart. Server handlers run per connection and choose their answer by the request target.
 */
#include "main/transfers/transfers.hpp"
#include "tests/native/support/loopback_server.hpp"
#include "tests/native/support/recording_channel.hpp"
#include "tests/native/support/test_folder.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace qelt::host {
namespace {

using qelt::testing::LoopbackConnection;
using qelt::testing::LoopbackServer;
using qelt::testing::RecordedRequest;
using qelt::testing::RecordingChannel;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<fs::path> listing(const fs::path& dir) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

class FetchToFile : public ::testing::Test {
  protected:
    // Sends each download of a test through the same channel and name registry; a test that needs
    // a separate channel calls `fetch_to_file` directly.
    Status fetch(const std::string& address, const fs::path& destination, std::string token = {}) {
        auto parsed = url::parse(address);
        EXPECT_TRUE(parsed) << address;
        return fetch_to_file(*parsed, token, destination, &channel_, &names_);
    }

    PartialNames names_;
    qelt::testing::TestFolder folder_{"qelt-fetch"};
    // Initialised from `folder_`, so it has to stay declared after it.
    const fs::path dir_ = folder_.path();
    RecordingChannel channel_;
};

// Writes `size` bytes of a fixed pattern in pieces of `piece`, then ends (or cuts at `cut`).
void send_body(LoopbackConnection& c, std::size_t size, std::size_t piece, bool declare,
               std::size_t cut = SIZE_MAX) {
    // The header announces the full size even when the body will be cut, which is what lets the
    // client notice the missing bytes.
    std::string head = "HTTP/1.1 200 OK\r\n";
    head += declare ? "Content-Length: " + std::to_string(size) + "\r\n" : "Transfer-Encoding: chunked\r\n";
    c.write(head + "Connection: close\r\n\r\n");
    std::string block(piece, 'q');
    for (std::size_t sent = 0; sent < std::min(size, cut); sent += piece) {
        // The last piece may be shorter than the block.
        std::string_view part(block.data(), std::min(piece, size - sent));
        if (declare) {
            c.write(part);
        } else {
            // Chunk lengths are hexadecimal: a piece of 65536 bytes is announced as "10000".
            char length[32];
            std::snprintf(length, sizeof length, "%zx\r\n", part.size());
            c.write(std::string(length) + std::string(part) + "\r\n");
        }
        c.wait(std::chrono::milliseconds(1)); // one piece per read on the other side
    }
    // The zero-length chunk marks a complete chunked body, so a cut one must end without it.
    if (!declare && cut == SIZE_MAX)
        c.write("0\r\n\r\n");
}

TEST_F(FetchToFile, StreamsIntoThePartialThenRenames) {
    LoopbackServer server([](const RecordedRequest& r, LoopbackConnection& c) {
        // The size is 80 pieces of 65536 bytes, 5 MiB in total, enough to cross two 2 MiB marks
        // but not a third.
        send_body(c, 5242880, 65536, r.target != "/chunked");
    });
    auto destination = dir_ / "report.pdf";
    {
        // Each temporary stream closes at the end of its statement, so both files are on disk
        // before the download starts.
        std::ofstream(destination) << "old";
        std::ofstream(dir_ / "report.part-qelt") << "a file of the person's";
    }
    ASSERT_TRUE(fetch(server.url("/file"), destination, "tok"));
    EXPECT_EQ(fs::file_size(destination), 5242880u);
    // The existing name is neither taken nor removed: the partial went under the next name.
    EXPECT_EQ(listing(dir_), (std::vector<fs::path>{"report.part-qelt", "report.pdf"}));
    EXPECT_EQ(read_file(dir_ / "report.part-qelt"), "a file of the person's");
    EXPECT_EQ(server.requests()[0].header("authorization"), "Bearer tok");
    EXPECT_EQ(server.requests()[0].header("accept"), "*/*");
    // One record per 2 MiB written, at the end of the piece that crosses the mark (the socket
    // decides the piece sizes; the stand-in tests pin exact values over TLS records).
    auto records = channel_.messages();
    ASSERT_EQ(records.size(), 2u);
    const std::uint64_t first = records[0]["got"], second = records[1]["got"];
    EXPECT_GE(first, 2097152u);
    EXPECT_LT(first, 2097152u + 65536u);
    // The next mark is counted from the last record, not from a fixed 4 MiB: if the first says
    // 2100000, the second is at least 4197152.
    EXPECT_GE(second, first + 2097152u);
    EXPECT_LT(second, first + 2097152u + 65536u);
    EXPECT_EQ(records[1]["total"], 5242880);

    // A fresh channel keeps these records apart from those of the first download.
    RecordingChannel undeclared;
    auto parsed = url::parse(server.url("/chunked"));
    ASSERT_TRUE(fetch_to_file(*parsed, "", dir_ / "stream.bin", &undeclared, &names_));
    ASSERT_EQ(undeclared.messages().size(), 2u);
    // Without a declared length the total is reported as 0, while progress is still sent.
    EXPECT_EQ(undeclared.messages()[0]["total"], 0);
    EXPECT_FALSE(server.requests()[1].header("authorization"));
}

TEST_F(FetchToFile, SmallAndEmptyBodiesSendNoProgress) {
    LoopbackServer server([](const RecordedRequest& r, LoopbackConnection& c) {
        // One million bytes stay below the first 2 MiB mark. A 204 answer has no body but must
        // still produce an empty file.
        c.respond(r.target == "/empty" ? 204 : 200, r.target == "/empty" ? "" : std::string(1000000, 'x'));
    });
    ASSERT_TRUE(fetch(server.url("/small"), dir_ / "small.bin"));
    ASSERT_TRUE(fetch(server.url("/empty"), dir_ / "empty.bin"));
    EXPECT_EQ(fs::file_size(dir_ / "small.bin"), 1000000u);
    EXPECT_EQ(fs::file_size(dir_ / "empty.bin"), 0u);
    EXPECT_TRUE(channel_.messages().empty());
}

TEST_F(FetchToFile, ACutBodyLeavesTheTargetAsItWas) {
    // The server promises 3 MiB and closes after 16 pieces, 1 MiB.
    LoopbackServer server(
        [](const RecordedRequest&, LoopbackConnection& c) { send_body(c, 3 << 20, 65536, true, 1 << 20); });
    auto destination = dir_ / "keep.bin";
    std::ofstream(destination) << "old bytes";
    auto result = fetch(server.url("/cut"), destination);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Связь прервалась - файл не скачан");
    EXPECT_EQ(read_file(destination), "old bytes");
    // The partial file must be gone too, leaving just the old target.
    EXPECT_EQ(listing(dir_), std::vector<fs::path>{"keep.bin"});
}

TEST_F(FetchToFile, RefusalTexts) {
    LoopbackServer server([](const RecordedRequest& r, LoopbackConnection& c) {
        if (r.target == "/403")
            c.respond(403, R"({"error":"Нет доступа"})", {{"Content-Type", "application/json"}});
        else if (r.target == "/empty-error")
            c.respond(404, R"({"error":""})");
        else if (r.target == "/number")
            c.respond(403, R"({"error":5})");
        else if (r.target == "/502")
            c.respond(502, "<html><body>Bad gateway</body></html>", {{"Content-Type", "text/html"}});
        else if (r.target == "/cp1251")
            c.respond(409, "{\"error\":\"\xcd\xe5\xf2 \xec\xe5\xf1\xf2\xe0\"}",
                      {{"Content-Type", "application/json; charset=windows-1251"}});
    });
    struct Case {
        std::string path;
        std::string text;
    };
    // A text in the "error" field is passed on as it stands, even when empty. A number there or an
    // HTML page falls back to the status code, and the last case is decoded by the charset in its
    // Content-Type.
    for (const auto& test : std::vector<Case>{{"/403", "Нет доступа"},
                                              {"/empty-error", ""},
                                              {"/number", "Ошибка 403"},
                                              {"/502", "Ошибка 502"},
                                              {"/cp1251", "Нет места"}}) {
        auto result = fetch(server.url(test.path), dir_ / "x.bin");
        ASSERT_FALSE(result) << test.path;
        EXPECT_EQ(result.error(), test.text) << test.path;
    }
    // A refused download creates neither a target nor a partial file.
    EXPECT_TRUE(listing(dir_).empty());
}

TEST_F(FetchToFile, ConnectionAndFolderFailures) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) { c.respond(200, "body"); });
    // A line break cannot stand in a header value, so the request is never sent and the failure is
    // reported as a lack of connection.
    auto unsendable = fetch(server.url("/x"), dir_ / "x.bin", "line\nbreak");
    ASSERT_FALSE(unsendable);
    EXPECT_EQ(unsendable.error(), "Нет связи с сервером");
    EXPECT_TRUE(server.requests().empty());

    // The missing parent folder is not created; the download fails with the text for a file that
    // cannot be written.
    auto missing_folder = fetch(server.url("/x"), dir_ / "missing" / "x.bin");
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error(), "Не удалось записать файл в эту папку");
}

TEST_F(FetchToFile, ConcurrentDownloadsNeverShareAPartial) {
    // Both downloads stall halfway until both partial files exist.
    std::atomic<int> started{0};
    LoopbackServer server([&](const RecordedRequest& r, LoopbackConnection& c) {
        // The four letters after the slash are sent now and again after the stall, which makes up
        // the declared 8 bytes: "aaaa" twice for "/aaaa".
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\n" + r.target.substr(1, 4));
        ++started;
        // Holds each answer until both requests have arrived; a false result from `wait` also ends
        // the loop. The later "/cccc" request passes straight through, as the count is already 2.
        while (started < 2 && c.wait(std::chrono::milliseconds(5))) {
        }
        // Gives both clients time to open their partial files before the rest arrives.
        c.wait(std::chrono::milliseconds(100));
        c.write(r.target.substr(1, 4));
    });
    // report.pdf and report.doc map to one partial path; a target named like a partial must not be
    // its own partial either.
    std::thread first([&] { EXPECT_TRUE(fetch(server.url("/aaaa"), dir_ / "report.pdf")); });
    std::thread second([&] {
        auto parsed = url::parse(server.url("/bbbb"));
        // No channel is passed here, so `channel_` is used by the first thread alone, while
        // `names_` is deliberately shared by both.
        EXPECT_TRUE(fetch_to_file(*parsed, "", dir_ / "report.doc", nullptr, &names_));
    });
    first.join();
    second.join();
    EXPECT_EQ(read_file(dir_ / "report.pdf"), "aaaaaaaa");
    EXPECT_EQ(read_file(dir_ / "report.doc"), "bbbbbbbb");

    ASSERT_TRUE(fetch(server.url("/cccc"), dir_ / "x.part-qelt"));
    EXPECT_EQ(read_file(dir_ / "x.part-qelt"), "cccccccc");
}

} // namespace
} // namespace qelt::host
