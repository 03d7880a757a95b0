/*
 * Runs a HostRuntime on a fake shell and follows two page calls from the window to their replies.
 * One goes to the built-in log_line and the other to a probe added as a task, which reports
 * whether it ran on the main thread. Replies are collected under a mutex while the test thread
 * runs the shell's queue.
 */
#include "main/app/host_runtime.hpp"

#include <gtest/gtest.h>
#include <mutex>

#include "platform/fake/fake_shell.hpp"

namespace qelt::host {
namespace {

using namespace std::chrono_literals;

// Answers whether the task ran on the main thread.
Result<Json> on_main(AppContext& ctx, const Call&) {
    return ctx.main.is_main_thread();
}

TEST(HostRuntime, AnswersPageCallsThroughTheShellAndStopsCleanly) {
    platform::fake::FakeShell shell;
    MemoryLogSink log;
    platform::WindowOptions quick;
    quick.label = "quick";
    quick.url = "qelt-app://localhost/quick.html";
    ASSERT_TRUE(shell.create_window(quick));

    std::mutex mutex;
    std::vector<Result<Json>> replies; // a task's reply comes from its worker thread
    auto record = [&](Result<Json> r) {
        std::lock_guard hold(mutex);
        replies.push_back(std::move(r));
        // Without this the queue could sleep on after a worker's reply, since run_until has to
        // check its condition again.
        shell.queue().wake();
    };
    auto count = [&] {
        std::lock_guard hold(mutex);
        return replies.size();
    };
    {
        auto table = default_command_table();
        table.push_back(command<&on_main>("worker_probe", Runs::task));
        HostRuntime runtime(shell, log, std::move(table));
        shell.page_invoke("quick", "log_line", {{"line", "ready"}}, record);
        shell.page_invoke("quick", "worker_probe", Json::object(), record);
        ASSERT_TRUE(shell.queue().run_until([&] { return count() == 2; }, 5s));
    }
    // The block above has destroyed the runtime, so replies is read without the lock.
    EXPECT_EQ(replies[0], Result<Json>(nullptr));
    EXPECT_EQ(replies[1], Result<Json>(false));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[ui] ready"});
}

} // namespace
} // namespace qelt::host
