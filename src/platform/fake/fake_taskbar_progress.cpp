/*
 * Logs the requested state before looking at `failure`, so failed attempts can be checked too.
 */
#include "platform/fake/fake_taskbar_progress.hpp"

namespace qelt::platform::fake {

Status FakeTaskbarProgress::set_busy(std::string_view window, bool busy) {
    calls.push_back({std::string(window), busy});
    if (failure) {
        return qelt::fail(*failure);
    }
    return {};
}

} // namespace qelt::platform::fake
