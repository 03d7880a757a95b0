#pragma once

// The screen capture as the host runs it: `capture_screen` (the body of `screenshot_capture`)
// hides "main" and "quick", lets the user snip a region with the snip tool, writes the new
// clipboard image as "qelt-shots/snimok-<ms>.png" in the private temporary folder, and brings
// "main" back; `capture_for_quick` (the "screen" shortcut and the tray's "Спросить про экран")
// hands the capture to the quick popup with "quick-attach".
//
// Threads: both run on the async pool, never on the main thread: window operations go to the
// main thread through `ctx.main`, the snip runs on the blocking pool.

#include <atomic>
#include <cstdint>
#include <exception>
#include <future>
#include <optional>
#include <string>
#include <type_traits>

#include "base/result.hpp"
#include "base/thread_pool.hpp"
#include "main/app/app_context.hpp"

namespace qelt::host {

struct CaptureOptions {
    // A capture that produced a file brings "main" up even when it was hidden before.
    bool show_main_on_success = false;
    // "main", visible before, comes back also when the snip job itself fails (a fault or a
    // cancellation) instead of answering. The page's command leaves it hidden then; the quick
    // popup's capture brings it back.
    bool show_main_after_job_fault = true;
};

// The path of the new PNG file; none when no new image arrived (or the file is gone); the error
// text of the snip tool, the folder or the PNG writer, or of the snip job's fault.
Result<std::optional<std::string>> capture_screen(AppContext& ctx, CaptureOptions options);

// The quick popup's question about the screen. Reports nothing: a failure is one "[screen] " line.
void capture_for_quick(AppContext& ctx);

namespace detail {
std::uint64_t next_job_number();
std::string panic_text(std::uint64_t job, const char* message);
} // namespace detail

// Runs `job` on the blocking pool and waits for its value. A job that cannot run (the pool is
// shutting down, or it was dropped) gives "task N was cancelled"; one that throws gives
// "task N panicked with message \"...\"". Never call it on the blocking pool itself.
template <class F> auto run_blocking_job(ThreadPool& pool, F job) -> Result<std::invoke_result_t<F&>> {
    using Value = std::invoke_result_t<F&>;
    const auto number = detail::next_job_number();
    std::promise<Result<Value>> promise;
    auto answer = promise.get_future();
    const bool posted = pool.post([job = std::move(job), promise = std::move(promise), number]() mutable {
        try {
            promise.set_value(job());
        } catch (const std::exception& e) {
            promise.set_value(fail(detail::panic_text(number, e.what())));
        } catch (...) {
            promise.set_value(fail(detail::panic_text(number, nullptr)));
        }
    });
    if (!posted) {
        return fail("task " + std::to_string(number) + " was cancelled");
    }
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return fail("task " + std::to_string(number) + " was cancelled");
    }
}

} // namespace qelt::host
