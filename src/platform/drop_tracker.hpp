#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qelt::platform {

// Follows one native drag over a web view and says when its files are dropped. The view asks for
// the dragged data while the drag moves as well as at the drop, and once it holds the data it may
// drop without asking again: so the last paths seen during the drag are kept, and a drop reports
// them at once, or, when none came yet, the first data that arrives after it. Each drop is reported
// exactly once. Main thread.
class DropTracker {
  public:
    // The drag is over the view; true when it has just come in (a new drag: earlier data is dropped).
    bool motion() {
        if (inside_)
            return false;
        inside_ = true;
        waiting_ = false;
        paths_.reset();
        return true;
    }
    // The drag left the view; the toolkit says so before a drop, too, so the data is kept.
    void leave() { inside_ = false; }
    // The drop: the paths to report now, or none when they are still to come.
    std::optional<std::vector<std::string>> drop() {
        if (paths_) {
            waiting_ = false;
            return take();
        }
        waiting_ = true;
        return std::nullopt;
    }
    // Data of the drag arrived: the paths to report when a drop waits for them, else none. Data
    // without local files (the view asks for text and markup too) changes nothing.
    std::optional<std::vector<std::string>> data(std::vector<std::string> paths) {
        if (paths.empty())
            return std::nullopt;
        paths_ = std::move(paths);
        if (!waiting_)
            return std::nullopt;
        waiting_ = false;
        return take();
    }

  private:
    std::vector<std::string> take() {
        auto out = std::move(*paths_);
        paths_.reset();
        return out;
    }
    bool inside_ = false;
    bool waiting_ = false;
    std::optional<std::vector<std::string>> paths_;
};

} // namespace qelt::platform
