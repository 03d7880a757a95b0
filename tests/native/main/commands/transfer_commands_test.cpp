// The transfer and update commands as the pages reach them: through the command table and the
// dispatcher, with the dialog posted to the main thread.

#include <gtest/gtest.h>

#include "main/app/desktop_services.hpp"
#include "main/commands/transfer_commands.hpp"
#include "tests/native/support/harness.hpp"

namespace qelt::host {
namespace {

using platform::Json;

// Acts as a user who cancels: done is called at once, before the method returns, with no files, no
// path or false.
class CancellingDialogs final : public platform::Dialogs {
  public:
    std::vector<std::string> saves; // "<window>|<title>|<name>"
    void open(std::string_view, platform::OpenDialogOptions,
              std::function<void(std::vector<std::string>)> done) override {
        done({});
    }
    void save(std::string_view window, platform::SaveDialogOptions options,
              std::function<void(std::optional<std::string>)> done) override {
        // Recording the request lets the test check which window asked and which file name was
        // proposed.
        saves.push_back(std::string(window) + "|" + options.title + "|" + options.default_path);
        done(std::nullopt);
    }
    void ask(std::string_view, platform::AskOptions, std::function<void(bool)> done) override { done(false); }
};

TEST(TransferCommands, ReachTheirBodiesThroughTheTable) {
    CancellingDialogs dialogs;
    DesktopServices services;
    services.dialogs = &dialogs;
    // No path may be read, so upload_file below answers with its open error whether or not the
    // file exists.
    services.may_read = [](const std::filesystem::path&) { return false; };
    qelt::testing::Harness h;
    // The context is given a pointer, so services and dialogs are declared before the harness and
    // outlive it.
    h.context().services = &services;

    EXPECT_EQ(h.call("download_open",
                     {{"url", "http://app.localhost/f"}, {"name", "f"}, {"onProgress", "__CHANNEL__:1"}})
                  .error(),
              "Этот адрес нельзя открыть");
    EXPECT_EQ(h.call("upload_file", {{"url", "https://app.localhost/api/upload"},
                                     {"path", "/etc/hostname"},
                                     {"id", "up-1"},
                                     {"onProgress", "__CHANNEL__:2"}})
                  .error(),
              "Не удалось открыть файл");

    // Cancelling the save dialog is a success with a null result, not an error.
    auto saved = h.call("download_save",
                        {{"url", "https://app.localhost/api/files/1"},
                         {"token", nullptr},
                         {"name", "Отчёт: итоги.pdf"},
                         {"onProgress", "__CHANNEL__:3"}},
                        "chat-7");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(saved->is_null());
    // The window is the label of the calling page. The colon in the name is replaced by a space,
    // which with the space already there gives two: "Отчёт: итоги.pdf" becomes "Отчёт  итоги.pdf".
    EXPECT_EQ(dialogs.saves, std::vector<std::string>{"chat-7|Сохранить|Отчёт  итоги.pdf"});

    // No update has been found beforehand in this test, so installing is refused, while cancelling
    // with nothing running succeeds with null.
    EXPECT_EQ(h.call("update_install", {{"onProgress", "__CHANNEL__:4"}}).error(),
              "Обновление не найдено - проверьте ещё раз");
    auto cancelled = h.call("update_cancel");
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->is_null());
}

} // namespace
} // namespace qelt::host
