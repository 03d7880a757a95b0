// Uploads and downloads against the stand-in service over HTTPS, as the pages make them.

#include <gtest/gtest.h>

#include <fstream>

#include "main/transfers/multipart_upload.hpp"
#include "main/transfers/transfers.hpp"
#include "tests/native/support/loopback_server.hpp"
#include "tests/native/support/recording_channel.hpp"
#include "tests/native/support/standin.hpp"
#include "tests/native/support/test_folder.hpp"

namespace qelt::host {
namespace {

using platform::Json;
using qelt::testing::RecordingChannel;
using qelt::testing::Standin;

// The stand-in's generated content (tools/standin/routes/transfers.mjs).
std::string pattern(std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The index wraps at 1 MiB, so the content repeats from there. Adding k >> 8 makes
        // neighbouring 256-byte blocks differ: with k * 31 alone, k = 0 and k = 256 would both
        // give 0, while here the second gives 7936 + 1, masked to 1.
        std::size_t k = i % (1u << 20);
        out[i] = static_cast<char>((k * 31 + (k >> 8)) & 0xff);
    }
    return out;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads to the end of the stream. A file that cannot be opened gives an empty string, which a
    // comparison with the expected bytes then reports.
    return {std::istreambuf_iterator<char>(in), {}};
}

class StandinTransfers : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        standin_ = new Standin();
        token_ = standin_->sign_in();
    }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }

    void SetUp() override {
        // The server outlives each test, so an answer scripted by an earlier test would otherwise
        // be given to this one.
        standin_->call("DELETE", "/__standin/script");
        standin_->clear_log();
        // Lets uploads read every path. The refusal test swaps this for a callback that says no.
        context_.may_read = [](const fs::path&) { return true; };
        // The stand-in plays the service on its own port.
        context_.hosts.port = static_cast<std::uint16_t>(standin_->port());
        // This folder lies inside dir_, so a test that counts the entries of dir_ has to count it
        // too.
        context_.temp_dir = dir_ / "tmp";
        fs::create_directories(context_.temp_dir);
        // Records the path instead of starting a program. The empty Status means success.
        context_.open_path = [this](const fs::path& path) -> Status {
            opened_.push_back(path);
            return {};
        };
    }

    fs::path write_file(const std::string& name, const std::string& bytes) {
        auto path = dir_ / name;
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The logged API requests (the control calls are not logged).
    Json api_log() { return standin_->log(); }

    static Standin* standin_;
    static std::string token_;
    qelt::testing::TestFolder folder_{"qelt-transfers"};
    // Initialised from folder_, so it must stay declared after it.
    const fs::path dir_ = folder_.path();
    CancelledUploads cancelled_;
    PartialNames partial_names_;
    // Holds pointers to the two members above, which therefore have to live as long as the
    // context. SetUp fills in the callbacks, the port and the temporary folder.
    TransferContext context_{.cancelled = &cancelled_, .partial_names = &partial_names_};
    std::vector<fs::path> opened_;
};

Standin* StandinTransfers::standin_ = nullptr;
std::string StandinTransfers::token_;

TEST_F(StandinTransfers, RawUploadStreamsWithItsLength) {
    const std::string bytes = pattern(8388608);
    auto channel = std::make_shared<RecordingChannel>();
    // The null form argument selects the raw upload, where the file's bytes are the whole request
    // body.
    UploadArgs args{standin_->url("/api/upload?name=big.bin"),
                    token_,
                    write_file("big.bin", bytes).string(),
                    "application/x-test",
                    "up-1",
                    nullptr,
                    channel};
    auto reply = upload_file(args, context_);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["status"], 200);
    // The reply carries the service's body as text, so the JSON inside it needs a parse of its
    // own.
    EXPECT_EQ(Json::parse((*reply)["body"].get<std::string>())["size"], 8388608);
    // Pins the order of the keys in the serialised reply, which the lookups by key above cannot
    // notice.
    EXPECT_EQ(reply->dump().substr(0, 8), "{\"body\":");

    auto entry = api_log().at(0);
    EXPECT_EQ(entry["method"], "POST");
    EXPECT_EQ(entry["headers"]["content-length"], "8388608");
    // A body is framed either by its length or by chunks. The length is known from the file, so
    // chunked encoding must not appear.
    EXPECT_FALSE(entry["headers"].contains("transfer-encoding"));
    EXPECT_EQ(entry["headers"]["content-type"], "application/x-test");
    EXPECT_EQ(entry["headers"]["authorization"], "Bearer " + token_);
    EXPECT_EQ(entry["bodySha256"], qelt::testing::sha256_hex(bytes));

    // One record comes before any data, then one for each 4194304 bytes. The size is exactly two
    // such steps, so the last step is also the end, and comparing the whole list shows that the
    // end is not reported twice.
    std::vector<Json> expected = {{{"sent", 0}, {"total", 8388608}},
                                  {{"sent", 4194304}, {"total", 8388608}},
                                  {{"sent", 8388608}, {"total", 8388608}}};
    EXPECT_EQ(channel->messages(), expected);

    // A refusal of the service is an ordinary reply.
    standin_->script({{"method", "POST"},
                      {"path", "/api/upload"},
                      {"status", 413},
                      {"body", {{"error", "Файл слишком большой"}}}});
    // The same arguments are used again, so this call reports to the same channel; its messages
    // were compared before this point.
    auto refused = upload_file(args, context_);
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_EQ(*refused, (Json{{"body", R"({"error":"Файл слишком большой"})"}, {"status", 413}}));
}

TEST_F(StandinTransfers, FormUploadPartsInKeyOrder) {
    const std::string bytes = pattern(300000);
    auto channel = std::make_shared<RecordingChannel>();
    // No token is given here, so no authorization header may be sent. The quote in the file name
    // would end the quoted name in the part's header, and the fields are listed with site before
    // chatId to show that the order sent is not the order written.
    UploadArgs args{standin_->url("/api/files/upload-echo"),
                    std::nullopt,
                    write_file("pic.png", bytes).string(),
                    "image/png",
                    "att-9",
                    {{"name", "a\"b.png"}, {"fields", {{"site", "1"}, {"chatId", "42"}}}},
                    channel};
    auto reply = upload_file(args, context_);
    ASSERT_TRUE(reply) << reply.error();
    auto parts = Json::parse((*reply)["body"].get<std::string>())["parts"];
    ASSERT_EQ(parts.size(), 3u);
    // Fields are sent sorted by key: chatId comes before site although it was given second.
    EXPECT_EQ(parts[0]["name"], "chatId");
    EXPECT_EQ(parts[0]["text"], "42");
    EXPECT_EQ(parts[1]["name"], "site");
    EXPECT_EQ(parts[1]["text"], "1");
    // The file part follows all the fields.
    EXPECT_EQ(parts[2]["name"], "file");
    // The quote in a"b.png has been replaced by an underscore.
    EXPECT_EQ(parts[2]["filename"], "a_b.png");
    EXPECT_EQ(parts[2]["type"], "image/png");
    EXPECT_EQ(parts[2]["sha256"], qelt::testing::sha256_hex(bytes));
    auto entry = api_log().at(0);
    EXPECT_FALSE(entry["headers"].contains("authorization"));
    // The boundary is built from the process id and the upload id without its hyphen, so att-9
    // appears as att9. Only this beginning is compared; what follows it is left open.
    std::string type = entry["headers"]["content-type"];
    EXPECT_TRUE(
        type.starts_with("multipart/form-data; boundary=----qelt" + std::to_string(::getpid()) + "att9"))
        << type;
}

TEST_F(StandinTransfers, ForeignAddressesAreRefusedBeforeAnythingIsSent) {
    auto file = write_file("f.txt", "x").string();
    bool dialog_shown = false;
    // Answers like a cancelled dialog, but the flag tells whether the address was refused before
    // the user was asked for a target.
    context_.save_dialog = [&](std::string_view, std::string_view,
                               std::string_view) -> std::optional<std::string> {
        dialog_shown = true;
        return std::nullopt;
    };
    // The first address has the right host and port but plain HTTP; the second has HTTPS but
    // another host. Either difference is enough for a refusal.
    const std::vector<std::string> addresses = {
        "http://app.localhost:" + std::to_string(standin_->port()) + "/api/upload",
        standin_->url("/api/upload", "other.localhost"),
    };
    for (const auto& address : addresses) {
        auto channel = std::make_shared<RecordingChannel>();
        auto upload = upload_file({address, token_, file, "text/plain", "up-x", nullptr, channel}, context_);
        EXPECT_EQ(upload.error(), "Этот адрес не принимает файлы");
        // Even the record with zero bytes sent is absent, so the address is checked before
        // progress starts.
        EXPECT_TRUE(channel->messages().empty());
        auto save = download_save({address, token_, "f.txt", channel}, context_, "main");
        EXPECT_EQ(save.error(), "Этот адрес нельзя скачать");
        auto open = download_open({address, token_, "f.txt", channel}, context_);
        EXPECT_EQ(open.error(), "Этот адрес нельзя открыть");
    }
    // An address without scheme and host fails while it is parsed, with the parser's own text
    // instead of the refusal above.
    EXPECT_EQ(upload_file({"/api/upload", token_, file, "", "up-x", nullptr, nullptr}, context_).error(),
              "relative URL without a base");
    // These checks come after the loop and so cover both addresses and all three operations.
    EXPECT_FALSE(dialog_shown);
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(api_log().empty());
}

TEST_F(StandinTransfers, DownloadFailuresKeepTheTarget) {
    // The target exists beforehand, so a download that wrote straight into it would destroy the
    // old bytes.
    auto target = write_file("kept.bin", "old bytes");
    // The owner is the last argument of download_save, handed on to the dialog unchanged.
    context_.save_dialog = [&](std::string_view title, std::string_view, std::string_view owner) {
        EXPECT_EQ(title, "Сохранить");
        EXPECT_EQ(owner, "main");
        return std::optional<std::string>(target.string());
    };
    struct Case {
        std::string path;
        std::string text;
    };
    // The cases are a body cut after 1 MiB of 3 MiB, an error text from the service, the same in
    // another charset, an HTML error page for which only the status number is shown, and a
    // redirect to plain HTTP, which is reported like a lost connection.
    const std::vector<Case> cases = {
        {"/api/files/blob/3145728?cutAfter=1048576", "Связь прервалась - файл не скачан"},
        {"/api/files/error/403?error=%D0%9D%D0%B5%D1%82%20%D0%B4%D0%BE%D1%81%D1%82%D1%83%D0%BF%D0%B0",
         "Нет доступа"},
        {"/api/files/error/409?charset=windows-1251&error=%D0%9D%D0%B5%D1%82", "Нет"},
        {"/api/files/error/502?html=1", "Ошибка 502"},
        {"/api/files/redirect?to=http%3A%2F%2Fapp.localhost%2Fx", "Нет связи с сервером"},
    };
    for (const auto& test : cases) {
        auto result =
            download_save({standin_->url(test.path), token_, "kept.bin", nullptr}, context_, "main");
        ASSERT_FALSE(result) << test.path;
        EXPECT_EQ(result.error(), test.text) << test.path;
        EXPECT_EQ(read_file(target), "old bytes");
        // Exactly kept.bin and tmp may be left. A partial file forgotten beside the target would
        // make the count three.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2)
            << test.path; // + tmp
    }
}

TEST_F(StandinTransfers, SaveFollowsRedirectsAndDropsTheTokenOnAnotherHost) {
    auto target = dir_ / "saved.bin";
    // The slash in a/b.bin is replaced by a space, so the suggested name cannot point into another
    // folder.
    context_.save_dialog = [&](std::string_view, std::string_view initial, std::string_view) {
        EXPECT_EQ(initial, "a b.bin");
        // The dialog may answer with a file URI; the result below must be the plain path.
        return std::optional<std::string>("file://" + target.string());
    };
    // The blob is asked for without a length, so the progress records below have a total of zero.
    const std::string elsewhere = standin_->url("/api/files/blob/5242880?nolength=1", "other.localhost");
    std::string escaped;
    // The address travels as a query value, so its own delimiters are percent-encoded. For the
    // colon, 0x3A, the high four bits give 3 and the low four give A, which makes %3A.
    for (char c : elsewhere)
        escaped += (c == ':' || c == '/' || c == '?' || c == '=')
                       ? "%" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15]
                       : std::string(1, c);
    auto channel = std::make_shared<RecordingChannel>();
    auto saved = download_save(
        {standin_->url("/api/files/redirect?to=" + escaped, "localhost"), token_, "a/b.bin", channel},
        context_, "main");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, target.string());
    EXPECT_EQ(read_file(target), pattern(5242880));
    // A record is made for each full 2097152 bytes. Of the 5242880 bytes the last 1048576 do not
    // fill a step and are not reported.
    EXPECT_EQ(channel->messages(),
              (std::vector<Json>{{{"got", 2097152}, {"total", 0}}, {{"got", 4194304}, {"total", 0}}}));
    auto log = api_log();
    // One request for the redirect and one for the blob. Only the first goes to the host the token
    // was meant for.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["headers"]["authorization"], "Bearer " + token_);
    // The logged host can carry a port, so only its beginning is compared.
    EXPECT_TRUE(log[1]["host"].get<std::string>().starts_with("other.localhost"));
    EXPECT_FALSE(log[1]["headers"].contains("authorization"));

    // A cancelled dialog: nothing is requested.
    standin_->clear_log();
    context_.save_dialog = [](std::string_view, std::string_view, std::string_view) {
        return std::optional<std::string>();
    };
    auto cancelled =
        download_save({standin_->url("/api/files/blob/10"), token_, "x", channel}, context_, "main");
    // A cancelled dialog is a success with a null value, which callers must tell apart from both
    // an error and a path.
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->is_null());
    EXPECT_TRUE(api_log().empty());
}

TEST_F(StandinTransfers, OpenDownloadsIntoTheTemporaryFolder) {
    // A fixed clock makes the file names predictable, because the time in milliseconds is part of
    // them.
    context_.now_ms = [] { return std::uint64_t{1700000000123}; };
    auto opened =
        download_open({standin_->url("/api/files/blob/1000"), token_, "Отчёт: итоги.pdf", nullptr}, context_);
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_EQ(opened_.size(), 1u);
    // The colon becomes a space beside the one already there, hence two spaces in the name.
    EXPECT_EQ(opened_[0], context_.temp_dir / "qelt-1700000000123-Отчёт  итоги.pdf");
    EXPECT_EQ(read_file(opened_[0]), pattern(1000));

    // The same name in the same millisecond gets its own file.
    ASSERT_TRUE(
        download_open({standin_->url("/api/files/blob/10"), token_, "Отчёт: итоги.pdf", nullptr}, context_));
    // The clock still says 123, and that name is taken by the first file, so the number in the
    // name moves on to 124.
    EXPECT_EQ(opened_.at(1), context_.temp_dir / "qelt-1700000000124-Отчёт  итоги.pdf");

    // A program is not handed to the system, and does not stay behind.
    auto program =
        download_open({standin_->url("/api/files/blob/100"), token_, "setup.sh", nullptr}, context_);
    EXPECT_EQ(program.error(), "Программу или скрипт открыть нельзя - файл удалён");
    // Still the two earlier files, so the script never reached open_path.
    EXPECT_EQ(opened_.size(), 2u);
    EXPECT_FALSE(fs::exists(context_.temp_dir / "qelt-1700000000123-setup.sh"));

    // The callback's own text is replaced by a general message for the page.
    context_.open_path = [](const fs::path&) -> Status { return fail("no handler"); };
    EXPECT_EQ(
        download_open({standin_->url("/api/files/blob/10"), token_, "a.txt", nullptr}, context_).error(),
        "Не удалось открыть файл");
}

TEST_F(StandinTransfers, CancelStopsThatUploadOnly) {
    // 16 MiB is four progress steps of 4194304 bytes, which leaves room to cancel in the middle.
    const std::string bytes = pattern(16 << 20);
    auto path = write_file("c.bin", bytes).string();
    // Cancelled when the first record arrives, before the first file piece.
    auto channel = std::make_shared<RecordingChannel>();
    // The cancel is issued from within the progress callback, so it arrives at a known point of
    // the upload and the test needs no second thread or delay.
    channel->on_message = [this](const Json& message) {
        if (message["sent"] == 0)
            upload_cancel(cancelled_, "up-c");
    };
    auto first =
        upload_file({standin_->url("/api/upload"), token_, path, "", "up-c", nullptr, channel}, context_);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "cancelled");
    EXPECT_EQ(channel->messages().size(), 1u);

    // Cancelled halfway: no record after the cancel.
    auto halfway = std::make_shared<RecordingChannel>();
    halfway->on_message = [this](const Json& message) {
        if (message["sent"] == 4194304)
            upload_cancel(cancelled_, "up-c");
    };
    // The id is the same as in the cancelled upload. Reaching the halfway record shows that the
    // earlier cancel was used up and does not stop a later upload with this id.
    auto second =
        upload_file({standin_->url("/api/upload"), token_, path, "", "up-c", nullptr, halfway}, context_);
    EXPECT_EQ(second.error(), "cancelled");
    EXPECT_EQ(halfway->messages().back()["sent"], 4194304);

    // No upload has this id, so the mark stays in the set, as the last check shows, and must not
    // affect up-c.
    upload_cancel(cancelled_, "other-id");
    auto next = std::make_shared<RecordingChannel>();
    auto third =
        upload_file({standin_->url("/api/upload"), token_, path, "", "up-c", nullptr, next}, context_);
    ASSERT_TRUE(third) << third.error();
    EXPECT_EQ((*third)["status"], 200);
    EXPECT_EQ(next->messages().back()["sent"], 16 << 20);
    EXPECT_TRUE(cancelled_.contains("other-id"));
}

TEST_F(StandinTransfers, UploadFileAndHeaderRefusals) {
    auto file = write_file("ok.txt", "x").string();
    auto channel = std::make_shared<RecordingChannel>();
    // A missing file, a directory and a path that may not be read all give the same text, so the
    // page cannot tell them apart.
    EXPECT_EQ(upload_file({standin_->url("/api/upload"), token_, (dir_ / "missing").string(), "", "u",
                           nullptr, channel},
                          context_)
                  .error(),
              "Не удалось открыть файл");
    EXPECT_EQ(upload_file({standin_->url("/api/upload"), token_, dir_.string(), "", "u", nullptr, channel},
                          context_)
                  .error(),
              "Не удалось открыть файл");
    context_.may_read = [](const fs::path&) { return false; };
    EXPECT_EQ(upload_file({standin_->url("/api/upload"), token_, file, "", "u", nullptr, channel}, context_)
                  .error(),
              "Не удалось открыть файл");
    // Reading is allowed again, or the header cases below would already stop at the file and prove
    // nothing about headers.
    context_.may_read = [](const fs::path&) { return true; };
    EXPECT_TRUE(channel->messages().empty());

    // Control characters in the token or the content type: nothing reaches the service.
    EXPECT_EQ(upload_file({standin_->url("/api/upload"), "a\r\nb", file, "text/plain", "u", nullptr, channel},
                          context_)
                  .error(),
              "Нет связи с сервером - загрузка прервалась");
    // In a form upload the content type belongs to the file's part. The line break in it would
    // start a further header line, X: 1, so the upload fails instead.
    EXPECT_EQ(upload_file({standin_->url("/api/upload"), token_, file, "text/plain\r\nX: 1", "u",
                           Json{{"name", "n"}}, channel},
                          context_)
                  .error(),
              "Нет связи с сервером - загрузка прервалась");
    EXPECT_TRUE(api_log().empty());
}

} // namespace
} // namespace qelt::host
