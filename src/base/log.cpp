#include "base/log.hpp"

#include <cerrno>
#include <unistd.h>

namespace qelt {

namespace {
std::mutex stderr_mutex;
} // namespace

std::string escape_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

bool log_failure(LogSink& log, std::string_view what, const Status& status) {
    if (status)
        return true;
    log.line(std::string(what) + ": " + escape_line_breaks(status.error()));
    return false;
}

void StderrLogSink::line(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    out.append(text);
    out.push_back('\n');
    std::lock_guard hold(stderr_mutex);
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::write(STDERR_FILENO, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // no console: the line goes nowhere
        }
        done += static_cast<std::size_t>(n);
    }
}

LogSink& stderr_log() {
    static StderrLogSink sink;
    return sink;
}

void MemoryLogSink::line(std::string_view text) {
    std::lock_guard hold(mutex_);
    lines_.emplace_back(text);
}

std::vector<std::string> MemoryLogSink::lines() const {
    std::lock_guard hold(mutex_);
    return lines_;
}

} // namespace qelt
