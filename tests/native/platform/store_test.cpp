/*
 * Checks when a JSON store writes its file, which file names it accepts, how windows share it and
 * what a kill during a save leaves behind. Time is a fake clock that moves only through advance,
 * so the save delay is tested to the millisecond without sleeping. Tests that build StoreRegistry
 * directly run its tasks inline, whereas the one that goes through page operations has to wait for
 * a real I/O thread.
 */
#include "base/files.hpp"
#include "platform/svc_files.hpp"
#include "platform/svc_store.hpp"
#include "tests/native/platform/caps_fixture.hpp"
#include "tests/native/support/kill_between_writes.hpp"

#include <csignal>
#include <sys/wait.h>

namespace qelt::platform::testing {
namespace {

using namespace std::chrono_literals;

class StoreTest : public ServicesTest {
  protected:
    FakeClock clock;
    TimerService timers{clock};

    // Moving the clock fires nothing by itself; run_due then runs the timers that have come due,
    // on the calling thread.
    void advance(Duration by) {
        clock.advance(by);
        timers.run_due();
    }
};

TEST_F(StoreTest, WritesEightHundredMillisecondsAfterTheLatestChange) {
    auto scope = PathScope::from_patterns({{"$APPDATA/**"}, {}}, {{"APPDATA", {folders.data}}}).value();
    // The last argument runs each task at once, so the file can be checked right after advance.
    StoreRegistry stores(folders.data, scope, timers, [](Task t) { t(); });
    const auto rid = stores.load("cache.json", Json::object(), 800ms).value();
    auto store = stores.find(rid);
    const auto file = folders.data / "cache.json";
    EXPECT_EQ(store->snapshot(), Json::object()); // no file yet: {}

    store->set("a", 1);
    advance(799ms);
    EXPECT_FALSE(fs::exists(file));
    advance(1ms);
    EXPECT_EQ(Json::parse(read(file)), (Json{{"a", 1}}));

    // A change at 500 ms moves the write to 800 ms after it.
    store->set("b", 2);
    advance(500ms);
    // Counting from the change to "b" as 0, this change at 500 moves the write from 800 to 1300.
    // At 1299 the file still holds just "a"; at 1300 both changes land together.
    store->set("c", 3);
    advance(799ms);
    EXPECT_EQ(Json::parse(read(file)), (Json{{"a", 1}}));
    advance(1ms);
    EXPECT_EQ(Json::parse(read(file)), (Json{{"a", 1}, {"b", 2}, {"c", 3}}));
    EXPECT_FALSE(fs::exists(folders.data / "cache.json.tmp"));

    // Loading the same file again shares the store; nothing unsaved remains to flush.
    const auto again = stores.load("cache.json", Json::object(), 800ms).value();
    // Each load returns a fresh id, but both ids lead to the same store object.
    EXPECT_NE(again, rid);
    EXPECT_EQ(stores.find(again).get(), store.get());
    EXPECT_EQ(timers.scheduled(), 0u);
}

TEST_F(StoreTest, ReadsTheFileAndRefusesOtherNames) {
    auto scope =
        PathScope::from_patterns({{"$APPDATA/**"}, {"$APPDATA/folders.json"}}, {{"APPDATA", {folders.data}}})
            .value();
    StoreRegistry stores(folders.data, scope, timers, [](Task t) { t(); });
    write(folders.data / "cache.json", R"({"qelt_chats":[1,2]})");
    auto store = stores.find(stores.load("cache.json", Json::object(), 800ms).value());
    EXPECT_EQ(store->get("qelt_chats").value(), Json::array({1, 2}));

    write(folders.data / "broken.json", "{not json");
    // A file that does not parse counts as absent: the store starts from the given defaults and
    // loading succeeds.
    auto broken = stores.find(stores.load("broken.json", Json{{"d", true}}, 800ms).value());
    EXPECT_EQ(broken->snapshot(), (Json{{"d", true}}));
    EXPECT_EQ(read(folders.data / "broken.json"), "{not json"); // left until a change

    // Accepted names are plain visible .json names directly in the data folder. "folders.json" has
    // that form but is refused by the deny pattern above.
    for (std::string_view name : {"../cache.json", "sub/cache.json", ".hidden.json", "cache.txt",
                                  "folders.json", "", "/etc/passwd.json"})
        EXPECT_FALSE(stores.load(name, Json::object(), 800ms)) << name;
}

TEST_F(StoreTest, ThroughThePageOperations) {
    make({.timers = &timers});
    auto loaded = call("plugin:store|load",
                       {{"file", "cache.json"}, {"autoSaveMs", 800}, {"defaults", Json::object()}});
    ASSERT_TRUE(loaded) << loaded.error();
    const Json rid = (*loaded)["rid"];
    // The answer is a pair of value and presence, so a missing key can be told from a stored null.
    EXPECT_EQ(call("plugin:store|get", {{"rid", rid}, {"key", "k"}}).value(), Json::array({nullptr, false}));
    ASSERT_TRUE(call("plugin:store|set", {{"rid", rid}, {"key", "k"}, {"value", {{"x", "é"}}}}));

    // Another window loads the same file and sees the change at once.
    auto other = call("plugin:store|load", {{"file", "cache.json"}}, "chat-1").value()["rid"];
    EXPECT_EQ(call("plugin:store|get", {{"rid", other}, {"key", "k"}}).value(),
              Json::array({{{"x", "é"}}, true}));
    EXPECT_EQ(call("plugin:store|keys", {{"rid", other}}).value(), Json::array({"k"}));

    advance(800ms); // the save goes to the I/O pool
    const auto file = folders.data / "cache.json";
    // The pool works in real time, so this polls for up to 500 × 10 ms, about five seconds, and
    // lets the read below fail if no file appears.
    for (int i = 0; i < 500 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(Json::parse(read(file)), (Json{{"k", {{"x", "é"}}}}));

    EXPECT_EQ(call("plugin:store|delete", {{"rid", rid}, {"key", "k"}}).value(), true);
    ASSERT_TRUE(call("plugin:store|save", {{"rid", rid}}));
    // Read without waiting: an explicit save must have written the file by the time it answers.
    EXPECT_EQ(read(file), "{}");
    EXPECT_FALSE(call("plugin:store|load", {{"file", "shortcuts.json"}}));
    EXPECT_FALSE(call("plugin:store|get", {{"rid", 999}, {"key", "k"}}));
}

// A process killed at any moment while it saves the store leaves either the old or the new file
// whole, never a mix or a cut.
TEST_F(StoreTest, AKillBetweenWritesLeavesOneWholeFile) {
    const auto file = folders.data / "cache.json";
    // The callback performs one save of the given text. Aborting on an error keeps a failed write
    // from passing as a finished one.
    qelt::testing::expect_whole_after_kills(file, [&](const std::string& text) {
        if (!write_file_atomic(file, text))
            std::abort();
    });
}

} // namespace
} // namespace qelt::platform::testing
