/*
 * Turns outside text into single-line form and hands log lines to standard error or to memory. A
 * failed status is escaped before it reaches a sink, while the sinks write what they are given
 * unchanged, so other callers must escape outside text themselves. Each sink holds a mutex while
 * it writes or stores a line.
 */
#include "base/log.hpp"

#include <cerrno>
#include <unistd.h>

namespace qelt {

namespace {
// At namespace scope, so that separate StderrLogSink objects still share one lock.
std::mutex stderr_mutex;
} // namespace

std::string escape_line_breaks(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // At the last byte `next` is 0, which fits none of the ranges below, so a cut-off sequence
        // is copied as it is.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
            // A C1 control (U+0080..U+009F, NEL among them) in UTF-8.
            out += "\\u00";
            out += hex[next >> 4];
            out += hex[next & 15];
            ++i;
        } else if (c == 0xe2 && next == 0x80 && i + 2 < text.size() &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool log_failure(LogSink& log, std::string_view what, const Status& status) {
    if (status)
        return true;
    // Only the cause is escaped; `what` must already be fit for one line.
    log.line(std::string(what) + ": " + escape_line_breaks(status.error()));
    return false;
}

void StderrLogSink::line(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    out.append(text);
    out.push_back('\n');
    // The lock spans the whole loop, so a line that needs several writes still stays in one piece.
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
    // The copy is made before the lock is released, so the caller's list is unaffected by later
    // lines.
    return lines_;
}

} // namespace qelt
