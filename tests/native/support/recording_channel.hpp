#pragma once

// A progress channel that keeps every message, and may act on each one (to cancel mid-transfer).

#include <functional>
#include <mutex>
#include <vector>

#include "platform/bridge.hpp"

namespace qelt::testing {

class RecordingChannel : public platform::Channel {
  public:
    std::function<void(const platform::Json&)> on_message;

    void send(platform::Json message) override {
        {
            std::lock_guard guard(lock_);
            messages_.push_back(message);
        }
        if (on_message)
            on_message(message);
    }
    std::vector<platform::Json> messages() {
        std::lock_guard guard(lock_);
        return messages_;
    }

  private:
    std::mutex lock_;
    std::vector<platform::Json> messages_;
};

} // namespace qelt::testing
