#pragma once

// Where the host's tagged log lines go ("[ui] …", "[shortcut] …", "[tasks] …").
//
// A sink takes one line without its line feed and writes it whole, so that lines written by other
// threads never land inside it. Thread-safe.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace qelt {

class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void line(std::string_view text) = 0;
};

// Outside text made safe for one log line, so that a page can neither start a line of its own that
// looks like the host's nor drive the terminal: CR, LF and TAB become "\r", "\n" and "\t", every
// other control character (C0, DEL, the C1 controls with NEL among them) becomes "\xHH" or
// "\u00HH", and the line and paragraph separators U+2028 and U+2029 become "\u2028" and "\u2029".
std::string escape_line_breaks(std::string_view text);

// A failure that the caller goes on after is written as "<what>: <cause>" instead of being
// dropped. Answers whether `status` succeeded.
bool log_failure(LogSink& log, std::string_view what, const Status& status);

// Standard error: the line and its line feed go out in one write, under one process-wide lock.
class StderrLogSink final : public LogSink {
  public:
    void line(std::string_view text) override;
};

// The process's standard-error sink.
LogSink& stderr_log();

// Keeps the lines in memory (tests).
class MemoryLogSink final : public LogSink {
  public:
    void line(std::string_view text) override;
    std::vector<std::string> lines() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace qelt
