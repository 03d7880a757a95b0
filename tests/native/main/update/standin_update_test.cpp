// The update check, download and installation against the stand-in's update endpoint. The
// package installer is a recording `pkexec` on PATH (beside an `apt-get` that only has to exist):
// it writes its arguments and a copy of the package it was handed.

#include <gtest/gtest.h>

#include <cstdlib>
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
        // The placeholders are filled in by the check. With the settings below the request goes to
        // linux/x86_64/0.4.8.
        settings_.endpoints = {standin_->url("/api/app/desktop/{{target}}/{{arch}}/{{current_version}}")};
        // Belongs to the key that signs the manifests by default, so a package signed by another
        // key must be refused.
        settings_.pubkey = key_.public_key_setting();
        settings_.current_version = "0.4.8";
        settings_.arch = "x86_64";
        settings_.temp_dir = dir_;
        // A real exit would end the test process; the code is noted and the call returns.
        settings_.exit_process = [this](int code) { exit_codes_.push_back(code); };
        fs::create_directories(tools_);
        const std::string handed = (dir_ / "handed").string(), copy = (dir_ / "package").string();
        // The fourth argument is the package path, after apt-get, install and -y. The arguments
        // are written under a temporary name and renamed last, after the copy, so once the file
        // handed exists both it and the package copy are complete.
        write_tool("pkexec", "printf '%s' \"$*\" > '" + handed + ".tmp'\ncp \"$4\" '" + copy + "'\nmv '" +
                                 handed + ".tmp' '" + handed + "'\n");
        write_tool("apt-get", "exit 1\n");
        const char* path = std::getenv("PATH");
        // getenv gives null for an unset variable, and a string must not be built from null.
        saved_path_ = path ? path : "";
        ::setenv("PATH", (tools_.string() + ":" + saved_path_).c_str(), 1);
    }

    // The environment belongs to the whole process, so later tests would otherwise search the
    // tools folder of this one.
    void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

    void write_tool(const std::string& name, const std::string& body) {
        // The stream closes at the end of the statement, so the script is fully written before it
        // is made executable.
        std::ofstream(tools_ / name) << "#!/bin/sh\n" << body;
        fs::permissions(tools_ / name, fs::perms(0755));
    }

    // Scripts the endpoint's next answer.
    void answer(int status, const Json& manifest = nullptr) {
        // The wildcard matches whatever target, architecture and version the check puts into the
        // address.
        Json script = {{"method", "GET"}, {"path", "/api/app/desktop/*"}, {"status", status}};
        // A null manifest leaves the body out of the script altogether.
        if (!manifest.is_null())
            script["body"] = manifest;
        standin_->script(script);
    }

    // A Debian package's first bytes (the ar archive and its "debian-binary" member), padded to
    // exactly `size` bytes.
    static std::string debian_package(std::size_t size) {
        // These bytes are 72 long: 8 for the archive mark, 60 for the member's header and 4 for
        // its content. The padding starts there, so a caller has to ask for at least that many.
        std::string package = "!<arch>\ndebian-binary   1766800000  0     0     100644  4         `\n2.0\n";
        for (std::size_t i = package.size(); i < size; ++i)
            package += char('a' + i % 26);
        return package;
    }

    // The installer runs detached: the arguments it was started with, once it has written them.
    std::string wait_for_installer() {
        const auto handed = dir_ / "handed";
        // Waits at most 200 times 25 ms, five seconds. If the installer never ran, the read below
        // gives an empty string and the caller's check fails.
        for (int i = 0; i < 200 && !fs::exists(handed); ++i)
            std::this_thread::sleep_for(25ms);
        return read(handed);
    }

    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    Json manifest_for(const std::string& bytes, const std::string& query = "",
                      const MinisignKey* signer = nullptr) {
        // The path is fixed, so each call replaces the package stored before it, and a test can
        // swap the bytes after the manifest was signed.
        standin_->put("/api/app/packages/pkg.bin", bytes);
        // The version carries a leading v, which the check removes. The query goes into the
        // download address alone, where it changes how the stored package is served.
        return {{"version", "v0.5.0"},
                {"platforms",
                 {{"linux-x86_64",
                   {{"url", standin_->url("/api/app/packages/pkg.bin" + query)},
                    {"signature", (signer ? *signer : key_).sign(bytes)}}}}}};
    }

    static Standin* standin_;
    MinisignKey key_{7};
    qelt::testing::TestFolder folder_{"qelt-update"};
    // dir_ and, further down, tools_ are each initialised from a member declared earlier, so this
    // order has to be kept.
    const fs::path dir_ = folder_.path();
    UpdateSettings settings_;
    UpdState state_;
    std::vector<int> exit_codes_;
    const fs::path tools_ = dir_ / "tools";
    std::string saved_path_;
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
    // v0.5.0 has become 0.5.0, and the notes missing from the manifest are an empty string, not
    // null.
    EXPECT_EQ(found->dump(), R"({"notes":"","version":"0.5.0"})");

    // A failed check leaves the pending update installable.
    answer(404, {{"error", "Не найдено"}});
    EXPECT_EQ(update_check(state_, settings_).error(),
              "Could not fetch a valid release JSON from the remote");
    // The first dereference opens the result of lock, the second reaches the optional behind it,
    // which still holds the update found before the failed check.
    ASSERT_TRUE(**state_.found.lock());
    EXPECT_EQ((**state_.found.lock())->version, "0.5.0");

    // The status is fine but the body is no manifest, so the failure has a different text from the
    // one for a bad status.
    answer(200, "<html>");
    EXPECT_EQ(update_check(state_, settings_).error(), "error decoding response body");

    // The same version is no update, and clears the pending one.
    answer(200, {{"version", "0.4.8"}, {"url", standin_->url("/p")}, {"signature", "s"}});
    auto same = update_check(state_, settings_);
    ASSERT_TRUE(same) << same.error();
    EXPECT_TRUE(same->is_null());
    // With the pending update gone there is nothing to install, and the call fails before any
    // download.
    EXPECT_EQ(update_install(state_, settings_, nullptr).error(),
              "Обновление не найдено - проверьте ещё раз");
}

TEST_F(StandinUpdate, InstallDownloadsVerifiesAndHandsThePackageToTheInstaller) {
    const std::string package = debian_package(716800);
    answer(200, manifest_for(package));
    ASSERT_TRUE(update_check(state_, settings_));
    auto channel = std::make_shared<RecordingChannel>();
    auto reply = update_install(state_, settings_, channel);
    ASSERT_TRUE(reply) << reply.error();
    // A record comes at each 262144 bytes and one more at the end: 524288 plus the remaining
    // 192512 makes 716800. The installing record follows only after the complete download.
    EXPECT_EQ(channel->messages(), (std::vector<Json>{{{"got", 262144}, {"total", 716800}},
                                                      {{"got", 524288}, {"total", 716800}},
                                                      {{"got", 716800}, {"total", 716800}},
                                                      {{"installing", true}}}));
    // Exactly one exit, with code 0.
    EXPECT_EQ(exit_codes_, std::vector<int>{0});
    // The installer may still be running when update_install returns, so the copy must not be read
    // before this wait.
    const std::string handed = wait_for_installer();
    // The middle of the file name varies, so only its start and its extension are compared.
    EXPECT_TRUE(handed.starts_with("apt-get install -y " + dir_.string() + "/qelt-update-")) << handed;
    EXPECT_TRUE(handed.ends_with(".deb")) << handed;
    EXPECT_EQ(read(dir_ / "package"), package);
    EXPECT_EQ(standin_->log().back()["headers"]["accept"], "application/octet-stream");
    // The slot for the running download is empty again, so a later cancel finds nothing to stop.
    EXPECT_TRUE(state_.download.lock().value()->has_value() == false);
}

TEST_F(StandinUpdate, BadSignaturesStopBeforeInstalling) {
    const std::string package = debian_package(300000);
    std::string flipped = package;
    // Changes one bit beyond the 72-byte package start. Length and format stay right, so the
    // signature alone can reveal the change.
    flipped[1000] ^= 1;
    // The manifest signs the original bytes; the endpoint serves the flipped ones.
    auto manifest = manifest_for(package);
    // Must come after manifest_for, which stores the original bytes at the same path.
    standin_->put("/api/app/packages/pkg.bin", flipped);
    answer(200, manifest);
    ASSERT_TRUE(update_check(state_, settings_));
    auto channel = std::make_shared<RecordingChannel>();
    EXPECT_EQ(update_install(state_, settings_, channel).error(), "The signature verification failed");
    // Progress records are allowed, since the signature can only be checked once the bytes have
    // arrived.
    for (const auto& message : channel->messages())
        EXPECT_FALSE(message.contains("installing"));

    // The key id is derived from the seed, so it starts with 9 here and with 7 for the configured
    // key. That is why the error speaks of a different key and not of a failed verification.
    const MinisignKey stranger(9);
    // manifest_for also puts the unchanged package back, which leaves the signer as the only thing
    // wrong.
    answer(200, manifest_for(package, "", &stranger));
    ASSERT_TRUE(update_check(state_, settings_));
    EXPECT_EQ(update_install(state_, settings_, channel).error(),
              "The signature was created with a different key than the one provided");
    EXPECT_TRUE(exit_codes_.empty());
    EXPECT_FALSE(fs::exists(dir_ / "handed"));
}

// A signed package that is not a Debian package, and a system without any package installer,
// stop before the program ends; the desktop's software installer goes first when it opens the
// package.
TEST_F(StandinUpdate, WhatTheInstallerIsHanded) {
    std::string script = "#!/bin/sh\nexit 0\n";
    // Padded with comment signs to the size of the other packages. The script is signed correctly,
    // so it passes the signature check and fails on its format.
    script.resize(300000, '#');
    answer(200, manifest_for(script));
    ASSERT_TRUE(update_check(state_, settings_));
    EXPECT_EQ(update_install(state_, settings_, nullptr).error(), "invalid updater binary format");

    const std::string package = debian_package(300000);
    std::vector<fs::path> opened;
    // Returning true means the desktop took the package. pkexec is then not started, as the
    // missing handed file shows at the end.
    settings_.open_package = [&opened](const fs::path& file) {
        opened.push_back(file);
        return true;
    };
    answer(200, manifest_for(package));
    ASSERT_TRUE(update_check(state_, settings_));
    ASSERT_TRUE(update_install(state_, settings_, nullptr));
    ASSERT_EQ(opened.size(), 1u);
    // The package has to remain on disk after the call, because the program that opened it still
    // needs it.
    EXPECT_EQ(read(opened[0]), package);
    EXPECT_EQ(exit_codes_, std::vector<int>{0});

    settings_.open_package = [](const fs::path&) { return false; };
    // The opener now declines and the recording pkexec is gone, so the install has to report an
    // error.
    fs::remove(tools_ / "pkexec");
    // No new check is made: the pending update is still there after the successful install above.
    EXPECT_EQ(update_install(state_, settings_, nullptr).error(),
              "no application is associated with the installer");
    // Still the single exit of the earlier install; the failed one must leave the program running.
    EXPECT_EQ(exit_codes_, std::vector<int>{0});
    // The package handed to the opener may stay, but the one downloaded for the failed attempt
    // must have been removed.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_FALSE(entry.path().extension() == ".deb" && entry.path() != opened[0]) << entry.path();
    EXPECT_FALSE(fs::exists(dir_ / "handed"));
}

TEST_F(StandinUpdate, CancelStopsASlowDownloadAndTheNextStartsAgain) {
    const std::string package = debian_package(2 << 20);
    // The delay keeps the download running long enough to be cancelled, and without a length the
    // total in each record is null.
    answer(200, manifest_for(package, "?delayMs=20&nolength=1"));
    ASSERT_TRUE(update_check(state_, settings_));
    auto channel = std::make_shared<RecordingChannel>();
    // Cancels from the first progress record, so the download is certainly under way at that
    // moment.
    channel->on_message = [this](const Json&) { update_cancel(state_); };
    EXPECT_EQ(update_install(state_, settings_, channel).error(), "cancelled");
    EXPECT_EQ(channel->messages().size(), 1u);
    EXPECT_EQ(channel->messages()[0], (Json{{"got", 262144}, {"total", nullptr}}));
    EXPECT_FALSE(state_.download.lock().value()->has_value());
    // Cancelling gives up the download but not the found update, so the install below needs no new
    // check.
    ASSERT_TRUE(**state_.found.lock());

    auto again = std::make_shared<RecordingChannel>();
    ASSERT_TRUE(update_install(state_, settings_, again));
    // The first record is 262144 again: the second attempt starts from the beginning and does not
    // continue the cancelled one.
    EXPECT_EQ(again->messages().front(), (Json{{"got", 262144}, {"total", nullptr}}));
    EXPECT_EQ(again->messages().back(), (Json{{"installing", true}}));
    // Only the second attempt got as far as ending the program.
    EXPECT_EQ(exit_codes_, std::vector<int>{0});
    EXPECT_FALSE(wait_for_installer().empty());
    EXPECT_EQ(read(dir_ / "package"), package);
}

TEST_F(StandinUpdate, PackageRefusals) {
    // The package does not exist on the server, so the install ends at the status and the
    // signature of other bytes plays no part.
    answer(200, {{"version", "0.5.0"},
                 {"url", standin_->url("/api/app/packages/missing.bin")},
                 {"signature", key_.sign("x")}});
    ASSERT_TRUE(update_check(state_, settings_));
    EXPECT_EQ(update_install(state_, settings_, nullptr).error(),
              "`Download request failed with status: 404 Not Found`");
}

// Time limits, against a loopback server that stalls (plain HTTP stands in for the transport).
TEST(UpdateTimeLimits, CheckAndPackageStalls) {
    // For a silent address the server sends nothing; for others it promises 100000 bytes and stops
    // after 1000. Both waits of five seconds are far longer than the 400 ms limits, so the client
    // gives up first.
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

    // No response head arrives, so the error is about sending the request and names the address.
    settings.endpoints = {server.url("/silent")};
    EXPECT_EQ(update_check(state, settings).error(),
              "error sending request for url (" + server.url("/silent") + ")");
    // Here the head arrives and the body stalls, so the same time limit shows up as an error of
    // reading the body.
    settings.endpoints = {server.url("/stall")};
    EXPECT_EQ(update_check(state, settings).error(), "error decoding response body");

    // Never triggered, so the failures below come from the time limits and not from a cancel.
    AbortHandle stop;
    // Built by hand to test the download step without a check before it. Both downloads fail
    // before they are complete, so the signature s is not a real one.
    FoundUpdate silent{"0.5.0", "", server.url("/silent.bin"), "s", std::nullopt};
    EXPECT_EQ(download_update(silent, settings, nullptr, stop).error().text,
              "error sending request for url (" + server.url("/silent.bin") + ")");
    // The head comes in time and the first 1000 bytes follow, then nothing more, so it is the
    // stall window that ends this download.
    FoundUpdate stalling{"0.5.0", "", server.url("/stall.bin"), "s", std::nullopt};
    EXPECT_EQ(download_update(stalling, settings, nullptr, stop).error().text,
              "error decoding response body");
}

} // namespace
} // namespace qelt::host
