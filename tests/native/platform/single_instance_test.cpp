/*
 * Checks that the first process to claim a folder gets a listener and that a later claim on the
 * same folder passes its arguments and working directory to it. Each test makes its own claims on
 * a private folder and inspects which alternative of the result it holds. Launches arrive through
 * a handler callback, so the tests wait on a condition variable before reading them.
 */
#include "platform/single_instance.hpp"

#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qelt::platform {
namespace {

namespace fs = std::filesystem;

// Collects launches from the listener's callback. Handler and waiter share the vector under one
// mutex, and each arrival wakes the waiter to count again.
struct Received {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<SecondLaunch> launches;

    // Returns false when the limit passes with fewer than n launches. The predicate is tested
    // before sleeping, so a launch that came earlier is not missed.
    bool wait_for(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, limit, [&] { return launches.size() >= n; });
    }
    InstanceListener::Handler handler() {
        return [this](SecondLaunch l) {
            std::lock_guard lock(mutex);
            launches.push_back(std::move(l));
            cv.notify_all();
        };
    }
};

class SingleInstance : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart, and the removal
        // below clears what an earlier run with the same id left behind.
        folder = fs::temp_directory_path() / ("qelt-instance-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(SingleInstance, SecondLaunchHandsItsArgumentsToTheFirst) {
    auto first = claim_single_instance(folder, {{"qelt-desktop"}, "/"});
    ASSERT_TRUE(first) << first.error();
    // get_if gives null when the claim was handed over instead, which the assertion below catches
    // before the pointer is used.
    auto* listener = std::get_if<std::unique_ptr<InstanceListener>>(&*first);
    ASSERT_TRUE(listener);
    Received got;
    (*listener)->start(got.handler());

    auto second = claim_single_instance(folder, {{"qelt-desktop", "qelt://auth?state=x&code=y"}, "/home/u"});
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*second));
    ASSERT_TRUE(got.wait_for(1));
    EXPECT_EQ(got.launches[0].args, (std::vector<std::string>{"qelt-desktop", "qelt://auth?state=x&code=y"}));
    EXPECT_EQ(got.launches[0].cwd, "/home/u");
}

TEST_F(SingleInstance, ALeftoverSocketFileIsReplaced) {
    {
        auto crashed = claim_single_instance(folder, {{}, "/"});
        ASSERT_TRUE(crashed);
        // A listener that is never started and whose socket file stays, as after a crash.
        auto& listener = std::get<std::unique_ptr<InstanceListener>>(*crashed);
        listener.release(); // the process "died": no clean-up
    }
    auto next = claim_single_instance(folder, {{}, "/"});
    ASSERT_TRUE(next) << next.error();
    // The new claim must become the owner itself; a HandedOver here would mean it took the dead
    // socket for a living instance.
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<InstanceListener>>(*next));
}

TEST_F(SingleInstance, AnotherUserIsNotHeard) {
    // Changing the user id in the child needs root, so an ordinary run skips this test.
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    auto first = claim_single_instance(folder, {{}, "/"});
    ASSERT_TRUE(first);
    auto& listener = std::get<std::unique_ptr<InstanceListener>>(*first);
    Received got;
    listener->start(got.handler());
    // Open the folder and the socket to everybody, so that only the peer check stands.
    fs::permissions(folder, fs::perms::all);
    fs::permissions(listener->socket_path(), fs::perms::all);
    pid_t child = ::fork();
    if (child == 0) {
        if (::setuid(65534) != 0) {
            _exit(2);
        }
        auto claim = claim_single_instance(folder, {{"qelt://auth?code=stolen"}, "/"});
        // Exit code 1 means the launch was accepted, 0 that it was not, and 2 above that the user
        // change failed, so a broken setup cannot pass as a refusal. _exit also keeps the child
        // from running the parent's test teardown.
        _exit(claim && std::holds_alternative<HandedOver>(*claim) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's launch was taken";
    // Here the timeout is the expected result, so the limit is short instead of the default five
    // seconds.
    EXPECT_FALSE(got.wait_for(1, std::chrono::milliseconds(300)));
}

} // namespace
} // namespace qelt::platform
