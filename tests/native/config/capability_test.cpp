/*
 * Pins down which page calls the grant lets through and what an allowed call comes back with. The
 * tables feed check_call with a window label, a page address and a service and operation pair; its
 * result holds a ScopeKind when the call is granted and a message when it is refused. Each table
 * varies one input and keeps the others at granted values, so a failure points at a single rule.
 * The last test covers the pattern lists for web and file access and how a port is read from an
 * origin.
 */
#include "config/capability.hpp"
#include "config/service_hosts.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace qelt::config {
namespace {

constexpr std::string_view page = "qelt-app://localhost/index.html";

TEST(Capability, WindowsOfTheGrant) {
    // The dash belongs to the prefix: "chat-" is granted with nothing after it, while "chat" is
    // not. Labels match from the start and by case, so "xchat-1" and "Main" are refused, and
    // "main" has to match whole, so "mainx" is too.
    struct Case {
        std::string_view label;
        bool granted;
    } cases[] = {
        {"main", true},   {"quick", true},          {"dictate", true},
        {"chat-", true},  {"chat-abc_1", true},     {"site-1", false},
        {"site-", false}, {"agent-browser", false}, {"agent-tab-3", false},
        {"mainx", false}, {"chat", false},          {"xchat-1", false},
        {"", false},      {"Main", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_label_granted(c.label), c.granted) << c.label;
        EXPECT_EQ(check_call(c.label, page, "fs", "read_file").has_value(), c.granted) << c.label;
    }
    // A refusal because of the window names the label; a refusal of the operation, checked further
    // down for process|exit, leaves it out.
    EXPECT_EQ(check_call("site-7", page, "app", "version").error(),
              "app|version not allowed on window site-7");
}

TEST(Capability, OnlyLocalPages) {
    for (std::string_view url : {"qelt-app://localhost/", "qelt-app://localhost/quick.html?x=1#y"})
        EXPECT_TRUE(check_call("main", url, "app", "version")) << url;
    // Scheme, host, port and user part all count: an added port 81 or a user name is enough for a
    // refusal even with the right scheme and host.
    for (std::string_view url :
         {"https://app.localhost/index.html", "qelt-app://evil/index.html", "qelt-app://localhost:81/",
          "qelt-app://u@localhost/", "http://localhost/", "about:blank", ""})
        EXPECT_FALSE(check_call("main", url, "app", "version")) << url;
}

TEST(Capability, OperationsOfTheGrant) {
    struct Case {
        std::string_view service, op;
        bool granted;
        // Rows with three values get none, which is still compared when the row is granted, as for
        // process|restart.
        ScopeKind scope = ScopeKind::none;
    } cases[] = {
        {"fs", "read_file", true, ScopeKind::fs},
        {"fs", "write_text_file", true, ScopeKind::fs},
        {"fs", "remove", false},
        {"fs", "rename", false},
        {"fs", "copy_file", false},
        {"fs", "truncate", false},
        {"fs", "watch", false},
        {"http", "fetch", true, ScopeKind::http},
        {"opener", "open_url", true, ScopeKind::opener_url},
        {"opener", "open_path", true, ScopeKind::opener_path},
        {"process", "restart", true},
        {"process", "exit", false},
        {"store", "load", true},
        {"store", "entries", true},
        {"notification", "notify", true},
        {"deep-link", "get_current", false},
        {"global-shortcut", "register", false},
        {"window-state", "save_window_state", false},
        {"single-instance", "anything", false},
        {"shell", "execute", false},
        {"window", "close", true},
        {"window", "set_decorations", false},
    };
    for (const auto& c : cases) {
        auto r = check_call("chat-1", page, c.service, c.op);
        ASSERT_EQ(r.has_value(), c.granted) << c.service << "|" << c.op;
        if (r) {
            EXPECT_EQ(*r, c.scope) << c.service << "|" << c.op;
        }
    }
    EXPECT_EQ(check_call("main", page, "process", "exit").error(), "process|exit not allowed");
}

TEST(Capability, ScopePatterns) {
    const auto http = http_scope_patterns("example.com", "app.example.com");
    EXPECT_EQ(http, (std::vector<std::string>{"https://app.example.com/*", "https://example.com/*"}));
    // The second argument comes first in the result, and a port other than the default is written
    // into both patterns.
    EXPECT_EQ(http_scope_patterns("localhost", "app.localhost", 8443),
              (std::vector<std::string>{"https://app.localhost:8443/*", "https://localhost:8443/*"}));
    EXPECT_EQ(origin_port("https://app.localhost:8443"), 8443);
    EXPECT_EQ(origin_port("https://app.localhost/"), 443);
    // 99999 is above 65535, the highest port number, so the answer falls back to 443 as if no port
    // were given.
    EXPECT_EQ(origin_port("https://app.localhost:99999"), 443);
    const auto fs = fs_scope_patterns();
    auto has = [](const std::vector<std::string>& list, std::string_view p) {
        return std::ranges::find(list, p) != list.end();
    };
    EXPECT_TRUE(has(fs.allow, "$APPDATA/**"));
    EXPECT_TRUE(has(fs.allow, "$TEMP/qelt-*/**"));
    for (std::string_view denied : {"$HOME/.ssh/**", "$APPLOCALDATA/EBWebView/**", "$APPDATA/folders.json",
                                    "$APPDATA/session", "$APPDATA/*.tmp", "$HOME/.local/share/keyrings"})
        EXPECT_TRUE(has(fs.deny, denied)) << denied;
}

} // namespace
} // namespace qelt::config
