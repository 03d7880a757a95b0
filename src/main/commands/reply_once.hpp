#pragma once

// The reply of one call, made to answer exactly once.
//
// A second answer is dropped. An object that is destroyed unanswered (a task dropped by a pool
// that shut down, a handler that forgot to answer) answers `unanswered_text` itself, so the page
// is never left waiting. Move-only; one owner at a time; the answer may come from any thread.

#include "base/result.hpp"
#include "platform/bridge.hpp"

#include <string>
#include <string_view>

namespace qelt::host {

// "Команда NAME не ответила".
std::string unanswered_text(std::string_view name);

class OnceReply {
  public:
    OnceReply(std::string_view name, platform::Reply reply) : name_(name), reply_(std::move(reply)) {}
    OnceReply(OnceReply&& other) noexcept : name_(std::move(other.name_)), reply_(std::move(other.reply_)) {
        other.reply_ = nullptr;
    }
    OnceReply& operator=(OnceReply&&) = delete;
    OnceReply(const OnceReply&) = delete;
    ~OnceReply();

    void operator()(Result<platform::Json> answer);
    bool answered() const { return !reply_; }

  private:
    std::string name_;
    platform::Reply reply_; // empty once answered
};

} // namespace qelt::host
