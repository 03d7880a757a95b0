#pragma once

// One reply body on its way from a transfer thread into a page: the transfer writes the bytes in
// at one end as they arrive (blocking while the reader lags, so a slow page slows the download
// instead of filling memory), and the page scheme's stream reads them out of the other with the
// main loop polling it. The bytes go through a local socket pair and are never gathered whole.
//
// When the body ends, the writer says whether it was whole; a cut body is an error the reader
// sees after the last byte, never a clean end.
//
// Thread-safe: one writer thread; `stop` from any thread; the reader end belongs to whoever took it.

#include "base/result.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qelt::platform {

class BodyPipe {
  public:
    static Result<std::shared_ptr<BodyPipe>> open();
    ~BodyPipe();
    BodyPipe(const BodyPipe&) = delete;
    BodyPipe& operator=(const BodyPipe&) = delete;

    // The read end, non-blocking, for the reader to poll, read and close; -1 once taken.
    int take_reader();

    // Writes all the bytes, waiting while the reader lags. Fails once the reader has closed its
    // end or `stop` was called.
    Status write(std::string_view bytes);
    // The body's end: none when it was whole, else why it was cut. The reader sees the end after
    // the last byte written; `failure` is set before that.
    void finish(std::optional<std::string> error);
    // Makes a waiting `write` return and every later one fail (a cancelled request); a body that
    // had not ended is cut.
    void stop();

    // Why the body was cut, once the reader has met its end; none for a whole body.
    std::optional<std::string> failure() const;

  private:
    BodyPipe(int reader, int writer) : reader_(reader), writer_(writer) {}

    int reader_;
    int writer_;
    mutable std::mutex mutex_;
    std::optional<std::string> failure_;
    bool finished_ = false;
};

} // namespace qelt::platform
