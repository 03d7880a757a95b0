// The update check, download and installation against the stand-in's update endpoint.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "main/update/update.hpp"
#include "tests/native/main/update/minisign_fixture.hpp"
#include "tests/native/support/loopback_server.hpp"
#include "tests/native/support/recording_channel.hpp"
#include "tests/native/support/standin.hpp"
#include "tests/native/support/test_folder.hpp"

namespace qelt::host {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using qelt::testing::MinisignKey;
using qelt::testing::RecordingChannel;
using qelt::testing::Standin;
namespace fs = std::filesystem;

class StandinUpdate : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { standin_ = new Standin(); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }

    void SetUp() override {
        standin_->call("DELETE", "/__standin/script");
        standin_->clear_log();
        settings_.endpoints = {standin_->url("/api/app/desktop/{{target}}/{{arch}}/{{current_version}}")};
        settings_.pubkey = key_.public_key_setting();
        settings_.current_version = "0.4.8";
        settings_.arch = "x86_64";
        settings_.temp_dir = dir_;
        settings_.exit_process = [this](int code) { exit_codes_.push_back(code); };
    }

    // Scripts the endpoint's next answer.
    void answer(int status, const Json& manifest = nullptr) {
        Json script = {{"method", "GET"}, {"path", "/api/app/desktop/*"}, {"status", status}};
        if (!manifest.is_null())
            script["body"] = manifest;
        standin_->script(script);
    }

    // An installer script of exactly `size` bytes that writes its first argument to `marker`.
    std::string installer(const fs::path& marker, std::size_t size) {
        std::string script = "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.string() + "'\nexit 0\n#";
        script.resize(size - 1, 'x');
        return script + "\n";
    }

    // The installer runs detached: wait until it has written its marker.
    static std::string wait_for_marker(const fs::path& marker) {
        for (int i = 0; i < 200 && !fs::exists(marker); ++i)
            std::this_thread::sleep_for(25ms);
        std::this_thread::sleep_for(50ms);
        std::ifstream in(marker);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    Json manifest_for(const std::string& bytes, const std::string& query = "",
                      const MinisignKey* signer = nullptr) {
        standin_->put("/api/app/packages/pkg.bin", bytes);
        return {{"version", "v0.5.0"},
                {"platforms",
                 {{"linux-x86_64",
                   {{"url", standin_->url("/api/app/packages/pkg.bin" + query)},
                    {"signature", (signer ? *signer : key_).sign(bytes)}}}}}};
    }

    static Standin* standin_;
    MinisignKey key_{7};
    qelt::testing::TestFolder folder_{"qelt-update"};
    const fs::path dir_ = folder_.path();
    UpdateSettings settings_;
    UpdState state_;
    std::vector<int> exit_codes_;
};

Standin* StandinUpdate::standin_ = nullptr;

TEST_F(StandinUpdate, CheckAnswersAndThePendingUpdate) {
    auto none = update_check(state_, settings_);
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->is_null());
    auto entry = standin_->log().at(0);
    EXPECT_EQ(entry["method"], "GET");
    EXPECT_EQ(entry["path"], "/api/app/desktop/linux/x86_64/0.4.8");
    EXPECT_EQ(entry["headers"]["accept"], "application/json");

    answer(200, manifest_for("package"));
    auto found = update_check(state_, settings_);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->dump(), R"({"notes":"","version":"0.5.0"})");

    // A failed check leaves the pending update installable.
    answer(404, {{"error", "Не найдено"}});
    EXPECT_EQ(update_check(state_, settings_).error(),
              "Could not fetch a valid release JSON from the remote");
    ASSERT_TRUE(**state_.found.lock());
    EXPECT_EQ((**state_.found.lock())->version, "0.5.0");

    answer(200, "<html>");
    EXPECT_EQ(update_check(state_, settings_).error(), "error decoding response body");

    // The same version is no update, and clears the pending one.
    answer(200, {{"version", "0.4.8"}, {"url", standin_->url("/p")}, {"signature", "s"}});
    auto same = update_check(state_, settings_);
    ASSERT_TRUE(same) << same.error();
    EXPECT_TRUE(same->is_null());
    EXPECT_EQ(update_install(state_, settings_, nullptr).error(),
              "Обновление не найдено - проверьте ещё раз");
}

TEST_F(StandinUpdate, InstallDownloadsVerifiesAndStartsTheInstaller) {
    const auto marker = dir_ / "marker";
    const std::string package = installer(marker, 716800);
    answer(200, manifest_for(package));
    ASSERT_TRUE(update_check(state_, settings_));
    auto channel = std::make_shared<RecordingChannel>();
    auto reply = update_install(state_, settings_, channel);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(channel->messages(), (std::vector<Json>{{{"got", 262144}, {"total", 716800}},
                                                      {{"got", 524288}, {"total", 716800}},
                                                      {{"got", 716800}, {"total", 716800}},
                                                      {{"installing", true}}}));
    EXPECT_EQ(exit_codes_, std::vector<int>{0});
    EXPECT_EQ(wait_for_marker(marker), "--passive");
    EXPECT_EQ(standin_->log().back()["headers"]["accept"], "application/octet-stream");
    EXPECT_TRUE(state_.download.lock().value()->has_value() == false);
}

TEST_F(StandinUpdate, BadSignaturesStopBeforeInstalling) {
    const std::string package = installer(dir_ / "never", 300000);
    std::string flipped = package;
    flipped[1000] ^= 1;
    // The manifest signs the original bytes; the endpoint serves the flipped ones.
    auto manifest = manifest_for(package);
    standin_->put("/api/app/packages/pkg.bin", flipped);
    answer(200, manifest);
    ASSERT_TRUE(update_check(state_, settings_));
    auto channel = std::make_shared<RecordingChannel>();
    EXPECT_EQ(update_install(state_, settings_, channel).error(), "The signature verification failed");
    for (const auto& message : channel->messages())
        EXPECT_FALSE(message.contains("installing"));

    const MinisignKey stranger(9);
    answer(200, manifest_for(package, "", &stranger));
    ASSERT_TRUE(update_check(state_, settings_));
    EXPECT_EQ(update_install(state_, settings_, channel).error(),
              "The signature was created with a different key than the one provided");
    EXPECT_TRUE(exit_codes_.empty());
    EXPECT_FALSE(fs::exists(dir_ / "never"));
}

TEST_F(StandinUpdate, CancelStopsASlowDownloadAndTheNextStartsAgain) {
    const std::string package = installer(dir_ / "marker", 2 << 20);
    answer(200, manifest_for(package, "?delayMs=20&nolength=1"));
    ASSERT_TRUE(update_check(state_, settings_));
    auto channel = std::make_shared<RecordingChannel>();
    channel->on_message = [this](const Json&) { update_cancel(state_); };
    EXPECT_EQ(update_install(state_, settings_, channel).error(), "cancelled");
    EXPECT_EQ(channel->messages().size(), 1u);
    EXPECT_EQ(channel->messages()[0], (Json{{"got", 262144}, {"total", nullptr}}));
    EXPECT_FALSE(state_.download.lock().value()->has_value());
    ASSERT_TRUE(**state_.found.lock());

    auto again = std::make_shared<RecordingChannel>();
    ASSERT_TRUE(update_install(state_, settings_, again));
    EXPECT_EQ(again->messages().front(), (Json{{"got", 262144}, {"total", nullptr}}));
    EXPECT_EQ(again->messages().back(), (Json{{"installing", true}}));
    EXPECT_EQ(exit_codes_, std::vector<int>{0});
    EXPECT_EQ(wait_for_marker(dir_ / "marker"), "--passive");
}

TEST_F(StandinUpdate, PackageRefusals) {
    answer(200, {{"version", "0.5.0"},
                 {"url", standin_->url("/api/app/packages/missing.bin")},
                 {"signature", key_.sign("x")}});
    ASSERT_TRUE(update_check(state_, settings_));
    EXPECT_EQ(update_install(state_, settings_, nullptr).error(),
              "`Download request failed with status: 404 Not Found`");
}

// Time limits, against a loopback server that stalls (plain HTTP stands in for the transport).
TEST(UpdateTimeLimits, CheckAndPackageStalls) {
    qelt::testing::LoopbackServer server(
        [](const qelt::testing::RecordedRequest& r, qelt::testing::LoopbackConnection& c) {
            if (r.target.starts_with("/silent")) {
                c.wait(5s);
            } else {
                c.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'));
                c.wait(5s);
            }
        });
    UpdateSettings settings;
    settings.current_version = "0.4.8";
    settings.arch = "x86_64";
    settings.check_timeout = 400ms;
    settings.package_head_timeout = 400ms;
    settings.package_stall_window = 400ms;
    UpdState state;

    settings.endpoints = {server.url("/silent")};
    EXPECT_EQ(update_check(state, settings).error(),
              "error sending request for url (" + server.url("/silent") + ")");
    settings.endpoints = {server.url("/stall")};
    EXPECT_EQ(update_check(state, settings).error(), "error decoding response body");

    AbortHandle stop;
    FoundUpdate silent{"0.5.0", "", server.url("/silent.bin"), "s", std::nullopt};
    EXPECT_EQ(download_update(silent, settings, nullptr, stop).error().text,
              "error sending request for url (" + server.url("/silent.bin") + ")");
    FoundUpdate stalling{"0.5.0", "", server.url("/stall.bin"), "s", std::nullopt};
    EXPECT_EQ(download_update(stalling, settings, nullptr, stop).error().text,
              "error decoding response body");
}

} // namespace
} // namespace qelt::host
