/*
 * Checks the protocol between a page and the native side: who may call, how a page's message is
 * read, and how replies and scripts are written. A message begins with the view's secret. Without
 * it parse_page_message returns nothing, while a message that has the secret but cannot be used
 * comes back as refused, with a text. Long texts travel beside the JSON in both directions: an
 * invoke names the keys its parts belong to, and a reply lists the paths where its parts go.
 */
#include "platform/bridge_protocol.hpp"

#include <gtest/gtest.h>

namespace qelt::platform {
namespace {

// The label and the address must both fit. "chat-" needs something after the dash, labels are
// case-sensitive, and the host is compared whole: "localhost.evil.example" starts with the right
// letters and is still refused.
TEST(BridgeCaller, OwnViewsOnTheLocalSchemeOnly) {
    struct Case {
        const char* label;
        const char* url;
        bool allowed;
    };
    for (const auto& c : {
             Case{"main", "qelt-app://localhost/index.html", true},
             Case{"quick", "qelt-app://localhost/quick.html", true},
             Case{"dictate", "qelt-app://localhost/quick.html?mode=dictate", true},
             Case{"chat-42", "qelt-app://localhost/index.html?chat=42", true},
             Case{"chat-", "qelt-app://localhost/index.html", false},
             Case{"site-1", "qelt-app://localhost/index.html", false},
             Case{"agent-browser", "qelt-app://localhost/index.html", false},
             Case{"agent-tab-1", "qelt-app://localhost/index.html", false},
             Case{"Main", "qelt-app://localhost/index.html", false},
             Case{"main", "https://app.localhost/index.html", false},
             Case{"main", "qelt-app://localhost.evil.example/", false},
             Case{"main", "about:blank", false},
         }) {
        EXPECT_EQ(is_bridge_caller(c.label, c.url), c.allowed) << c.label << " " << c.url;
    }
}

TEST(BridgeCaller, EventsReachOwnViewsOnly) {
    const char* page = "qelt-app://localhost/index.html";
    EXPECT_TRUE(event_reaches("app-action", "main", page));
    // "agent-browser" is both an event name and a view label. The event reaches the program's own
    // views, but not the view that bears the same name.
    EXPECT_TRUE(event_reaches("agent-browser", "main", page));
    EXPECT_TRUE(event_reaches("agent-browser", "chat-7", page));
    EXPECT_FALSE(event_reaches("agent-browser", "agent-browser", page));
    EXPECT_FALSE(event_reaches("agent-browser", "agent-tab-3", page));
    EXPECT_FALSE(event_reaches("app-action", "site-1", page));
    EXPECT_FALSE(event_reaches("app-action", "main", "https://example.com/"));
}

TEST(BridgeProtocol, ParsesOnlyMessagesWithTheViewsSecret) {
    // Two calls must give different secrets, since the secret is what ties a message to one view.
    const std::string secret = new_bridge_secret();
    ASSERT_EQ(secret.size(), 64u);
    EXPECT_NE(secret, new_bridge_secret());

    auto invoke = parse_page_message(
        R"({"s":")" + secret + R"(","k":"invoke","name":"log_line","args":{"line":"x"}})", secret);
    ASSERT_TRUE(invoke);
    EXPECT_EQ(invoke->kind, PageMessage::Kind::invoke);
    EXPECT_EQ(invoke->name, "log_line");
    EXPECT_EQ(invoke->args, (Json{{"line", "x"}}));

    auto emit =
        parse_page_message(R"({"s":")" + secret + R"(","k":"emit","event":"msg-update-remote"})", secret);
    ASSERT_TRUE(emit);
    EXPECT_EQ(emit->kind, PageMessage::Kind::emit);
    // An event sent without a payload arrives with null arguments and is not refused.
    EXPECT_EQ(emit->args, Json(nullptr));

    auto ready = parse_page_message(R"({"s":")" + secret + R"(","k":"ready"})", secret);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->kind, PageMessage::Kind::ready);
    EXPECT_FALSE(parse_page_message(R"({"s":"other","k":"ready"})", secret));

    // Not the view's: no answer at all.
    for (const std::string& text : std::vector<std::string>{
             R"({"k":"invoke","name":"log_line","args":{}})",
             R"({"s":"","k":"invoke","name":"log_line","args":{}})",
             R"({"s":"wrong","k":"invoke","name":"log_line","args":{}})",
             R"({"s":")" + secret.substr(1) + R"(","k":"invoke","name":"log_line","args":{}})",
             R"({"k":"invoke","s":")" + secret + R"(","name":"log_line","args":{}})",
             R"(["s"])",
             "not json",
             "",
         }) {
        // The shortened secret has 63 of its 64 characters. In another case the secret is whole
        // but stands after "k", and that fails too: it has to be the first key of the message.
        EXPECT_FALSE(parse_page_message(text, secret)) << text;
    }
    // The view's, but unusable: refused with a text, so that the call is answered.
    const std::string own = R"({"s":")" + secret + R"(",)";
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // These cover an unknown kind, a name or event that is missing or not a text, half of a
    // surrogate pair, a number beyond the range of a double (about 1.8e308), nesting that is too
    // deep, a message above max_message_bytes and one that is cut off.
    for (const std::string& text : std::vector<std::string>{
             own + R"("k":"other","name":"log_line","args":{}})",
             own + R"("k":"invoke","name":7,"args":{}})",
             own + R"("k":"invoke","args":{}})",
             own + R"("k":"emit"})",
             own + R"("k":"invoke","name":"log_line","args":{"line":"\ud800"}})",
             own + R"("k":"invoke","name":"log_line","args":{"n":1e309}})",
             own + R"("k":"invoke","name":"log_line","args":)" + deep + "}",
             own + R"("k":"invoke","name":"log_line","args":{"line":")" +
                 std::string(max_message_bytes, 'x') + R"("}})",
             own + R"("k":"invoke","name":"log_line","args":{"line":")",
         }) {
        auto parsed = parse_page_message(text, secret);
        // Some of these texts are 100000 characters or longer, so a failure prints just the first
        // 120.
        ASSERT_TRUE(parsed) << text.substr(0, 120);
        EXPECT_EQ(parsed->kind, PageMessage::Kind::refused) << text.substr(0, 120);
        // A refused message carries the text of the refusal in name, so it must not be empty.
        EXPECT_FALSE(parsed->name.empty());
    }
    // Depth up to the limit is fine; brackets inside strings do not count.
    const std::string ok_deep =
        std::string(max_message_depth - 1, '[') + std::string(max_message_depth - 1, ']');
    // The message object is itself one level, so max_message_depth - 1 brackets inside it reach
    // the limit exactly.
    EXPECT_EQ(parse_page_message(own + R"("k":"invoke","name":"x","args":)" + ok_deep + "}", secret)->kind,
              PageMessage::Kind::invoke);
    EXPECT_EQ(parse_page_message(own + R"("k":"invoke","name":"x","args":{"t":")" + std::string(1000, '[') +
                                     R"("}})",
                                 secret)
                  ->kind,
              PageMessage::Kind::invoke);
    EXPECT_FALSE(parse_page_message(R"({"s":"","k":"emit","event":"e"})", ""));
}

// The texts and the names in "parts" are matched by position: the first text goes under the first
// name, the second under the second. Here "body" receives the text with the NUL and "x" receives
// "ё", next to the "path" that was already in the arguments.
TEST(BridgeProtocol, LongTextsBesideAnInvokeGoUnderTheKeysItNames) {
    const std::string secret = new_bridge_secret();
    const std::string own = R"({"s":")" + secret + R"(",)";
    // The length is given because a string built from the bare literal would end at the NUL, after
    // one character.
    const std::string nul_text("a\0b", 3);
    auto ok = parse_page_message(own + R"("k":"invoke","name":"w","args":{"path":"p"},"parts":["body","x"]})",
                                 {nul_text, "ё"}, secret);
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->kind, PageMessage::Kind::invoke);
    EXPECT_EQ(ok->args, (Json{{"path", "p"}, {"body", nul_text}, {"x", "ё"}}));

    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> parts;
    };
    // There must be as many names as texts, and the names must be strings, differ from one another
    // and not be taken in the arguments, which must be an object. Events take no parts. In the
    // last case either text would fit alone; it is the sum with the message that goes over
    // max_message_bytes.
    for (const auto& c : {
             Case{"fewer parts", R"("k":"invoke","name":"w","args":{},"parts":["a","b"]})", {"1"}},
             Case{"more parts", R"("k":"invoke","name":"w","args":{},"parts":["a"]})", {"1", "2"}},
             Case{"parts without keys", R"("k":"invoke","name":"w","args":{}})", {"1"}},
             Case{"a key already there", R"("k":"invoke","name":"w","args":{"a":1},"parts":["a"]})", {"1"}},
             Case{"a key twice", R"("k":"invoke","name":"w","args":{},"parts":["a","a"]})", {"1", "2"}},
             Case{"keys not texts", R"("k":"invoke","name":"w","args":{},"parts":[1]})", {"1"}},
             Case{"arguments not an object", R"("k":"invoke","name":"w","args":[],"parts":["a"]})", {"1"}},
             Case{"parts of an event", R"("k":"emit","event":"e"})", {"1"}},
             Case{"too large in all",
                  R"("k":"invoke","name":"w","args":{},"parts":["a","b"]})",
                  {std::string(max_message_bytes / 2, 'x'), std::string(max_message_bytes / 2, 'x')}},
         }) {
        auto parsed = parse_page_message(own + c.text, c.parts, secret);
        ASSERT_TRUE(parsed) << c.what;
        EXPECT_EQ(parsed->kind, PageMessage::Kind::refused) << c.what;
        EXPECT_FALSE(parsed->name.empty()) << c.what;
    }
    // Parts do not make a message of another sender the view's.
    EXPECT_FALSE(parse_page_message(R"({"s":"other","k":"invoke","name":"w","args":{},"parts":["a"]})", {"1"},
                                    secret));
}

TEST(BridgeProtocol, RepliesCarryLongTextsBeside) {
    // The quote and the line break would need escaping inside JSON, and "«" takes more than one
    // byte, so a part that was escaped or cut on its way would show up as a difference.
    const std::string long_text = "«" + std::string(reply_part_min, 'x') + "\"\n";
    // One byte below the limit, so this text has to stay in the JSON.
    const std::string short_text(reply_part_min - 1, 'y');
    // Long enough to be moved, but the last byte makes it invalid UTF-8.
    const std::string invalid = std::string(reply_part_min, 'z') + "\xff";
    // Puts the parts back where the reply's paths say, as the page does.
    auto page_value = [](const PageReply& reply) {
        Json answer = Json::parse(reply.text);
        const Json paths = answer.value("parts", Json::array());
        EXPECT_EQ(paths.size(), reply.parts.size());
        // EXPECT_EQ does not stop the test, so the loop is bounded by both sizes.
        for (std::size_t i = 0; i < paths.size() && i < reply.parts.size(); ++i) {
            Json* at = &answer;
            // A path starts at the whole answer, not at the value. For the second long text under
            // "files" it is "value", "files", 2: strings step into objects and numbers into
            // arrays.
            for (const auto& key : paths[i])
                at = key.is_string() ? &(*at)[key.get<std::string>()] : &(*at)[key.get<std::size_t>()];
            // The reply leaves null in the place of a text that was moved out.
            EXPECT_TRUE(at->is_null());
            *at = reply.parts[i];
        }
        return answer["value"];
    };
    struct Case {
        const char* what;
        Json value;
        std::size_t parts;
    };
    // Texts are moved out of the value itself and from up to two levels inside it; at the third
    // level they stay. A text under "__proto__" stays as well, because assigning to that key in
    // JavaScript sets the prototype instead of adding a property.
    for (const auto& c : {
             Case{"the value itself", Json(long_text), 1},
             Case{"a store's [value, found]", Json::array({long_text, true}), 1},
             Case{"two levels down", Json{{"files", Json::array({long_text, short_text, long_text})}}, 2},
             Case{"three levels down stays", Json::array({Json::array({Json::array({long_text})})}), 0},
             Case{"short texts stay", Json{{"a", short_text}}, 0},
             Case{"invalid UTF-8 stays", Json::array({invalid}), 0},
             Case{"under __proto__ stays", Json{{"__proto__", long_text}}, 0},
             Case{"no texts", Json{{"n", 1}, {"list", Json::array({1, 2})}}, 0},
         }) {
        const auto reply = reply_message(c.value);
        EXPECT_EQ(reply.parts.size(), c.parts) << c.what;
        if (c.parts == 0) {
            // When nothing is moved, the reply is exactly the ordinary one.
            EXPECT_EQ(reply.text, reply_text(c.value)) << c.what;
        } else {
            // The run of "x" exists only in the long text, so finding it here would mean that the
            // text was sent twice.
            EXPECT_EQ(reply.text.find(std::string(reply_part_min, 'x')), std::string::npos) << c.what;
            EXPECT_EQ(page_value(reply), c.value) << c.what;
        }
    }
    const auto failed = reply_message(qelt::fail("нет"));
    EXPECT_TRUE(failed.parts.empty());
    EXPECT_EQ(failed.text, reply_text(qelt::fail("нет")));
}

TEST(BridgeProtocol, RepliesAndScripts) {
    // Parsing the text first keeps the comparison independent of the order of the keys.
    EXPECT_EQ(Json::parse(reply_text(Json{{"a", 1}})), (Json{{"ok", true}, {"value", {{"a", 1}}}}));
    EXPECT_EQ(Json::parse(reply_text(qelt::fail("Command x not found"))),
              (Json{{"ok", false}, {"error", "Command x not found"}}));
    // Invalid UTF-8 from native code must not throw on the way out.
    EXPECT_NO_THROW(reply_text(Json(std::string("\xff\xfe"))));
    // The check for window.__qeltHost in front makes the script do nothing on a page without that
    // object, instead of throwing.
    EXPECT_EQ(event_script("app-action", Json{{"action", "new-chat"}}),
              R"(window.__qeltHost&&window.__qeltHost.__event("app-action",{"action":"new-chat"});)");
    EXPECT_EQ(channel_script(3, Json{{"p", 1}}),
              R"(window.__qeltHost&&window.__qeltHost.__channel(3,{"p":1});)");

    // The secret goes into the bridge world's script only, never into the page's.
    auto world = bridge_world_script("abc123");
    // The head is the same beginning that parse_page_message looks for: the secret as first key,
    // then a comma, after which the rest of the message can be appended.
    EXPECT_NE(world.find(R"(var head = '{"s":"abc123",';)"), std::string::npos);
    EXPECT_EQ(world.find("__SECRET__"), std::string::npos);
    auto script = bridge_script(Json{{"serviceOrigin", "https://app.localhost:8443"}});
    EXPECT_EQ(script.find("abc123"), std::string::npos);
    EXPECT_EQ(script.find("messageHandlers"), std::string::npos);
    // The configuration is escaped twice, once as JSON and once as a JavaScript string that
    // JSON.parse reads back.
    EXPECT_NE(script.find(R"(JSON.parse("{\"serviceOrigin\":\"https://app.localhost:8443\"}"))"),
              std::string::npos);
    EXPECT_EQ(script.find("__CONFIG__"), std::string::npos);
    // Quotes and script-ending text in the configuration stay inside the string literal.
    auto tricky = bridge_script(Json{{"x", "\"); alert(1); (\""}});
    // A quote in the value becomes \" in the JSON and then \\\" in the script, so it cannot end
    // the literal early.
    EXPECT_NE(tricky.find(R"(JSON.parse("{\"x\":\"\\\"); alert(1); (\\\"\"}"))"), std::string::npos);
}

} // namespace
} // namespace qelt::platform
