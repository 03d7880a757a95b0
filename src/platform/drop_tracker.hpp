#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qelt::platform {

// What the shell does with a drop on a web view.
struct DropVerdict {
    enum class Turn {
        report, // the drop is the page's `paths` (local files); the view never gets it
        view,   // no local files: the view drops it as its own (a link or text into a field)
        fetch,  // not known yet: the shell claims the drop and asks for the address list itself
    };
    Turn turn = Turn::view;
    std::vector<std::string> paths;
    bool operator==(const DropVerdict&) const = default;
};

// Follows one native drag over a web view and decides each drop. The view asks for the dragged data
// while the drag moves, and the shell sees those answers too; a drop of local files must never reach
// the view, or it types their file:// addresses into the field under the pointer (the page cannot
// tell those from links: the view hides file addresses from it). So a drop whose address list has
// come is decided at once; one whose list has not come yet (a source slow to answer) is claimed, and
// the answer to the shell's own request decides it: files are reported, anything else goes back to
// the view. A drag that offers no address list can carry no files and is the view's as it stands.
// Each drop is decided exactly once. Main thread.
class DropTracker {
  public:
    // The drag is over the view; true when it has just come in (a new drag: earlier data is dropped).
    bool motion() {
        if (inside_)
            return false;
        inside_ = true;
        known_ = false;
        fetching_ = false;
        paths_.clear();
        return true;
    }
    // The drag left the view; the toolkit says so before a drop, too, so the data is kept.
    void leave() { inside_ = false; }
    // An answer to the view's own request: `uri_list` tells the address list (whose local files are
    // `paths`) from the other forms the view asks for (text, markup), which say nothing of files.
    void data(bool uri_list, std::vector<std::string> paths) {
        if (!uri_list || fetching_)
            return;
        known_ = true;
        paths_ = std::move(paths);
    }
    // The drop; `offers_uri_list`: whether the drag's source offers an address list at all.
    DropVerdict drop(bool offers_uri_list) {
        if (known_)
            return decide(std::move(paths_));
        if (!offers_uri_list)
            return decide({});
        fetching_ = true;
        return {DropVerdict::Turn::fetch, {}};
    }
    // The answer to the shell's own request after a `fetch`: the verdict of the claimed drop, or none
    // when no drop waits for it (an answer that came too late for its drag).
    std::optional<DropVerdict> fetched(std::vector<std::string> paths) {
        if (!fetching_)
            return std::nullopt;
        return decide(std::move(paths));
    }

  private:
    DropVerdict decide(std::vector<std::string> paths) {
        known_ = false;
        fetching_ = false;
        paths_.clear();
        if (paths.empty())
            return {DropVerdict::Turn::view, {}};
        return {DropVerdict::Turn::report, std::move(paths)};
    }
    bool inside_ = false;
    bool known_ = false;    // the address list of this drag came
    bool fetching_ = false; // a claimed drop waits for the shell's own request
    std::vector<std::string> paths_;
};

} // namespace qelt::platform
