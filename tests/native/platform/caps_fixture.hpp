/*
 * Lets a test run the services without a real desktop. SetUp lays out the folders, the test calls
 * make() once its options are ready, and call() then sends a command and blocks until the reply or
 * a timeout. Events and channel messages are collected under a mutex, since they may come from
 * other threads while the test waits. The services point to the other members of the fixture and
 * therefore have to go first.
 */
#pragma once

// A PluginServices over fake desktop pieces and a private folder tree, and a way to call it as a
// page would and wait for the answer.

#include "platform/fake/fake_desktop.hpp"
#include "platform/services.hpp"

#include <condition_variable>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace qelt::platform::testing {

inline constexpr std::string_view own_page = "qelt-app://localhost/index.html";

// Messages of the page's channels, by channel id.
class Channels {
  public:
    // Keeps a plain reference to its owner, so the Channels object has to outlive the channels it
    // hands out.
    class Recorded final : public Channel {
      public:
        explicit Recorded(Channels& owner, std::uint64_t id) : owner_(owner), id_(id) {}
        void send(Json message) override {
            std::lock_guard hold(owner_.mutex_);
            owner_.messages_[id_].push_back(std::move(message));
            // Wakes all waiters, because they may be waiting for different channels.
            owner_.changed_.notify_all();
        }

      private:
        Channels& owner_;
        std::uint64_t id_;
    };

    std::shared_ptr<Channel> open(std::uint64_t id) { return std::make_shared<Recorded>(*this, id); }
    // Returns a copy made under the lock; an id without messages gives an empty list.
    std::vector<Json> messages(std::uint64_t id) {
        std::lock_guard hold(mutex_);
        return messages_[id];
    }
    // Waits until the channel holds at least `count` messages.
    bool wait_for(std::uint64_t id, std::size_t count,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock hold(mutex_);
        // The condition is tested before sleeping too, so messages that came earlier count. The
        // result is false if the time runs out first.
        return changed_.wait_for(hold, timeout, [&] { return messages_[id].size() >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint64_t, std::vector<Json>> messages_;
};

class RecordingEvents final : public EventSink {
  public:
    struct Sent {
        std::string label, event;
        Json payload;
    };
    // An event for everyone is recorded under the label "*", which tells it apart from one sent to
    // a single view.
    void emit(std::string_view event, Json payload) override { emit_to("*", event, std::move(payload)); }
    void emit_to(std::string_view label, std::string_view event, Json payload) override {
        std::lock_guard hold(mutex);
        sent.push_back({std::string(label), std::string(event), std::move(payload)});
    }
    // Public because a test has to hold it while reading sent if the services may still be
    // emitting.
    std::mutex mutex;
    std::vector<Sent> sent;
};

class ServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs apart; the removal below clears what
        // an earlier run with the same id may have left.
        root = fs::temp_directory_path() / ("caps-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        folders.home = root / "home";
        folders.data = root / "home/.local/share/ai.qelt.desktop";
        folders.config = root / "home/.config/ai.qelt.desktop";
        folders.cache = root / "home/.cache/ai.qelt.desktop";
        folders.log = folders.data / "logs";
        folders.temp = root / "tmp";
        folders.webview_data = {folders.data / "webkit"};
        for (const auto& d : {folders.data, folders.config, folders.cache, folders.temp,
                              folders.home / ".ssh", folders.data / "webkit", root / "outside"})
            fs::create_directories(d);
    }
    void TearDown() override {
        // The services must end before their folders are deleted.
        services.reset();
        fs::remove_all(root);
    }

    // Folders, desktop and events are overwritten whatever the caller put there; the other options
    // pass through. On a second call the new services are created before the old ones are
    // destroyed, so both exist for a moment.
    PluginServices& make(PluginServicesOptions extra = {}) {
        extra.folders = folders;
        extra.desktop = desktop.desktop();
        extra.events = &events;
        auto made = PluginServices::create(std::move(extra));
        EXPECT_TRUE(made) << (made ? "" : made.error());
        services = std::move(*made);
        return *services;
    }

    Result<Json> call(std::string_view name, Json args = Json::object(), std::string label = "main",
                      std::string url = std::string(own_page)) {
        Caller caller{std::move(label), std::move(url),
                      [this](std::uint64_t id) { return channels.open(id); }};
        // Shared with the callback, so that an answer arriving after the timeout still finds a
        // live promise.
        auto answer = std::make_shared<std::promise<Result<Json>>>();
        auto future = answer->get_future();
        services->invoke(caller, name, std::move(args),
                         [answer](Result<Json> r) { answer->set_value(std::move(r)); });
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            return fail("no answer");
        return future.get();
    }

    static void write(const fs::path& path, std::string_view text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root;
    ServiceFolders folders;
    fake::FakeDesktop desktop;
    RecordingEvents events;
    Channels channels;
    // Declared last and so destroyed first, before the members it uses.
    std::unique_ptr<PluginServices> services;
};

} // namespace qelt::platform::testing
