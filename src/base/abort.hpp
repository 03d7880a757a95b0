#pragma once

// A shared "stop" flag between a long task and whoever may abort it. Copies share one flag.
// Thread-safe.

#include <atomic>
#include <memory>

namespace qelt {

class AbortHandle {
  public:
    AbortHandle() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    void abort() const { flag_->store(true); }
    bool aborted() const { return flag_->load(); }

  private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

} // namespace qelt
