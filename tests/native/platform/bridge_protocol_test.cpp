#include "platform/bridge_protocol.hpp"

#include <gtest/gtest.h>

namespace qelt::platform {
namespace {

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
    EXPECT_TRUE(event_reaches("agent-browser", "main", page));
    EXPECT_TRUE(event_reaches("agent-browser", "chat-7", page));
    EXPECT_FALSE(event_reaches("agent-browser", "agent-browser", page));
    EXPECT_FALSE(event_reaches("agent-browser", "agent-tab-3", page));
    EXPECT_FALSE(event_reaches("app-action", "site-1", page));
    EXPECT_FALSE(event_reaches("app-action", "main", "https://example.com/"));
}

TEST(BridgeProtocol, ParsesOnlyMessagesWithTheViewsSecret) {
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
        EXPECT_FALSE(parse_page_message(text, secret)) << text;
    }
    // The view's, but unusable: refused with a text, so that the call is answered.
    const std::string own = R"({"s":")" + secret + R"(",)";
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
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
        ASSERT_TRUE(parsed) << text.substr(0, 120);
        EXPECT_EQ(parsed->kind, PageMessage::Kind::refused) << text.substr(0, 120);
        EXPECT_FALSE(parsed->name.empty());
    }
    // Depth up to the limit is fine; brackets inside strings do not count.
    const std::string ok_deep =
        std::string(max_message_depth - 1, '[') + std::string(max_message_depth - 1, ']');
    EXPECT_EQ(parse_page_message(own + R"("k":"invoke","name":"x","args":)" + ok_deep + "}", secret)->kind,
              PageMessage::Kind::invoke);
    EXPECT_EQ(parse_page_message(own + R"("k":"invoke","name":"x","args":{"t":")" + std::string(1000, '[') +
                                     R"("}})",
                                 secret)
                  ->kind,
              PageMessage::Kind::invoke);
    EXPECT_FALSE(parse_page_message(R"({"s":"","k":"emit","event":"e"})", ""));
}

TEST(BridgeProtocol, RepliesAndScripts) {
    EXPECT_EQ(Json::parse(reply_text(Json{{"a", 1}})), (Json{{"ok", true}, {"value", {{"a", 1}}}}));
    EXPECT_EQ(Json::parse(reply_text(qelt::fail("Command x not found"))),
              (Json{{"ok", false}, {"error", "Command x not found"}}));
    // Invalid UTF-8 from native code must not throw on the way out.
    EXPECT_NO_THROW(reply_text(Json(std::string("\xff\xfe"))));
    EXPECT_EQ(event_script("app-action", Json{{"action", "new-chat"}}),
              R"(window.__qeltHost&&window.__qeltHost.__event("app-action",{"action":"new-chat"});)");
    EXPECT_EQ(channel_script(3, Json{{"p", 1}}),
              R"(window.__qeltHost&&window.__qeltHost.__channel(3,{"p":1});)");

    // The secret goes into the bridge world's script only, never into the page's.
    auto world = bridge_world_script("abc123");
    EXPECT_NE(world.find(R"(var head = '{"s":"abc123",';)"), std::string::npos);
    EXPECT_EQ(world.find("__SECRET__"), std::string::npos);
    auto script = bridge_script(Json{{"serviceOrigin", "https://app.localhost:8443"}});
    EXPECT_EQ(script.find("abc123"), std::string::npos);
    EXPECT_EQ(script.find("messageHandlers"), std::string::npos);
    EXPECT_NE(script.find(R"(JSON.parse("{\"serviceOrigin\":\"https://app.localhost:8443\"}"))"),
              std::string::npos);
    EXPECT_EQ(script.find("__CONFIG__"), std::string::npos);
    // Quotes and script-ending text in the configuration stay inside the string literal.
    auto tricky = bridge_script(Json{{"x", "\"); alert(1); (\""}});
    EXPECT_NE(tricky.find(R"(JSON.parse("{\"x\":\"\\\"); alert(1); (\\\"\"}"))"), std::string::npos);
}

} // namespace
} // namespace qelt::platform
