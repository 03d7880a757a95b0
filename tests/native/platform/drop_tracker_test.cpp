#include "platform/drop_tracker.hpp"

#include <gtest/gtest.h>

namespace qelt::platform {
namespace {

using Paths = std::vector<std::string>;

TEST(DropTracker, ADropAfterTheDataCameReportsItAtOnceAndOnce) {
    DropTracker t;
    EXPECT_TRUE(t.motion());
    EXPECT_FALSE(t.motion());
    EXPECT_EQ(t.data({"/tmp/a.txt"}), std::nullopt); // asked while moving: not a drop
    t.leave();                                       // the toolkit leaves before it drops
    EXPECT_EQ(t.drop(), Paths{"/tmp/a.txt"});
    EXPECT_EQ(t.data({"/tmp/a.txt"}), std::nullopt); // the view asking again after the drop
}

TEST(DropTracker, AFastDropWaitsForTheFirstDataAfterIt) {
    DropTracker t;
    t.motion();
    t.leave();
    EXPECT_EQ(t.drop(), std::nullopt);
    EXPECT_EQ(t.data({}), std::nullopt); // the text form of the drag: no files, still waiting
    EXPECT_EQ(t.data({"/tmp/b.png", "/tmp/c.pdf"}), (Paths{"/tmp/b.png", "/tmp/c.pdf"}));
    EXPECT_EQ(t.data({"/tmp/b.png"}), std::nullopt);
}

TEST(DropTracker, EachDragStartsAfreshAndEveryDropIsReported) {
    DropTracker t;
    for (const char* name : {"/tmp/1", "/tmp/2", "/tmp/3"}) {
        EXPECT_TRUE(t.motion());
        t.data({name});
        t.leave();
        EXPECT_EQ(t.drop(), Paths{name});
    }
    // Data of an earlier drag is not reported for a later one that brought none yet.
    t.motion();
    t.data({"/tmp/old"});
    t.leave();
    t.drop();
    EXPECT_TRUE(t.motion());
    t.leave();
    EXPECT_EQ(t.drop(), std::nullopt);
    EXPECT_EQ(t.data({"/tmp/new"}), Paths{"/tmp/new"});
    // A drop of text only leaves nothing waiting for the next drag's moving data.
    t.motion();
    t.leave();
    EXPECT_EQ(t.drop(), std::nullopt);
    t.motion();
    EXPECT_EQ(t.data({"/tmp/moving"}), std::nullopt);
}

} // namespace
} // namespace qelt::platform
