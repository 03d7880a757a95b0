#include "platform/drop_tracker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelt::platform {
namespace {

// One event of a drag as the toolkit delivers it, written as in the table below:
//   "motion", "leave"; "uris a b" / "uris" (the view's answer for the address list, with or without
//   local files); "text" (its answer for another form); "drop" / "drop-text" (a drop of a drag that
//   offers the address list / offers none); "fetched a" / "fetched" (the shell's own answer).
// What the tracker says is written down: "enter", "report a b", "view", "fetch" and, for a fetched
// answer that no drop waited for, "late".
std::vector<std::string> run(DropTracker& t, const std::vector<std::string>& events) {
    std::vector<std::string> out;
    auto words = [](const std::string& event) {
        std::vector<std::string> w;
        for (size_t at = 0; at <= event.size();) {
            size_t end = event.find(' ', at);
            end = end == std::string::npos ? event.size() : end;
            w.push_back(event.substr(at, end - at));
            at = end + 1;
        }
        return w;
    };
    auto say = [&](const DropVerdict& v) {
        if (v.turn == DropVerdict::Turn::view)
            out.emplace_back("view");
        else if (v.turn == DropVerdict::Turn::fetch)
            out.emplace_back("fetch");
        else {
            std::string line = "report";
            for (const auto& p : v.paths)
                line += " " + p;
            out.push_back(line);
        }
    };
    for (const auto& event : events) {
        auto w = words(event);
        std::vector<std::string> paths(w.begin() + 1, w.end());
        if (w[0] == "motion") {
            if (t.motion())
                out.emplace_back("enter");
        } else if (w[0] == "leave")
            t.leave();
        else if (w[0] == "uris")
            t.data(true, paths);
        else if (w[0] == "text")
            t.data(false, {});
        else if (w[0] == "drop")
            say(t.drop(true));
        else if (w[0] == "drop-text")
            say(t.drop(false));
        else if (w[0] == "fetched") {
            if (auto v = t.fetched(paths))
                say(*v);
            else
                out.emplace_back("late");
        } else
            ADD_FAILURE() << "unknown event " << event;
    }
    return out;
}

struct Order {
    const char* name;
    std::vector<std::string> events;
    std::vector<std::string> said;
};

// Each order of events, and what the page hears and whether the view gets the drop.
const Order orders[] = {
    {"files whose list came while moving are reported at the drop; the view never gets it",
     {"motion", "motion", "text", "uris a.txt", "leave", "drop"},
     {"enter", "report a.txt"}},
    {"the latest list of the drag counts",
     {"motion", "uris a.txt", "uris b.png c.pdf", "leave", "drop"},
     {"enter", "report b.png c.pdf"}},
    {"a drop before the list is claimed; the shell's own answer reports the files",
     {"motion", "text", "leave", "drop", "fetched b.png c.pdf"},
     {"enter", "fetch", "report b.png c.pdf"}},
    {"a claimed drop is decided by the shell's own answer, never by the view's late one",
     {"motion", "leave", "drop", "uris a.txt", "fetched a.txt", "fetched a.txt"},
     {"enter", "fetch", "report a.txt", "late"}},
    {"a claimed drop without local files (a link) goes back to the view",
     {"motion", "leave", "drop", "fetched"},
     {"enter", "fetch", "view"}},
    {"a link whose list came is the view's at once", {"motion", "uris", "leave", "drop"}, {"enter", "view"}},
    {"a drag of text only is the view's without asking",
     {"motion", "text", "leave", "drop-text"},
     {"enter", "view"}},
    {"each drag starts afresh: an earlier drag's list is not the next one's",
     {"motion", "uris old.txt", "leave", "drop", "motion", "leave", "drop", "fetched new.txt"},
     {"enter", "report old.txt", "enter", "fetch", "report new.txt"}},
    {"a drag that only passed over leaves nothing for the next one",
     {"motion", "uris passed.txt", "leave", "motion", "text", "leave", "drop-text"},
     {"enter", "enter", "view"}},
    {"an answer for a claimed drop of an earlier drag is late for the next one",
     {"motion", "leave", "drop", "motion", "uris d.txt", "fetched old.txt", "leave", "drop"},
     {"enter", "fetch", "enter", "late", "report d.txt"}},
    {"the view's answer after a reported drop does not carry over",
     {"motion", "uris a.txt", "leave", "drop", "uris a.txt", "motion", "leave", "drop-text"},
     {"enter", "report a.txt", "enter", "view"}},
};

TEST(DropTracker, EachOrderOfEventsIsDecidedOnce) {
    for (const auto& order : orders) {
        DropTracker t;
        EXPECT_EQ(run(t, order.events), order.said) << order.name;
    }
}

} // namespace
} // namespace qelt::platform
