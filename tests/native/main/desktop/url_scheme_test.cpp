/*
 * Follows the registration of the qelt link scheme from the program path to the desktop: the path
 * is quoted for an Exec line, the entry file is written under a given folder, and a command makes
 * it the default handler. The command runner is passed in as a callback, so registration is tested
 * without touching the user's settings. The real process runner is tested separately, with small
 * system programs.
 */
#include "base/spawn.hpp"
#include "main/desktop/url_scheme.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace qelt::host {
namespace {

namespace fs = std::filesystem;

TEST(DesktopExec, QuotesByTheDesktopEntryRules) {
    // Two layers of escaping add up: a "$" or quote gets two backslashes in front, and a single
    // backslash becomes four. A percent sign is doubled because Exec gives it a meaning of its
    // own, but it does not call for quotes.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/usr/bin/qelt-desktop", "/usr/bin/qelt-desktop"}, {"/opt/My Apps/qelt", "\"/opt/My Apps/qelt\""},
        {"/opt/a$b/q\"x", "\"/opt/a\\\\$b/q\\\\\"x\""},     {"/opt/100%/q", "/opt/100%%/q"},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
    };
    for (auto [arg, want] : cases) {
        EXPECT_EQ(desktop_exec_argument(arg), want) << arg;
    }
}

TEST(UrlScheme, WritesTheEntryAndMakesItTheDefault) {
    auto root = fs::temp_directory_path() / ("qelt-scheme-" + std::to_string(::getpid()));
    fs::remove_all(root);
    std::vector<std::vector<std::string>> ran;
    auto ok =
        register_url_scheme("/opt/My Apps/qelt-desktop", root, [&](const std::vector<std::string>& argv) {
            ran.push_back(argv);
            return Result<int>(0);
        });
    ASSERT_TRUE(ok) << ok.error();
    std::ifstream in(root / scheme_entry_name);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("Exec=\"/opt/My Apps/qelt-desktop\" %u\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MimeType=x-scheme-handler/qelt;\n"), std::string::npos);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], (std::vector<std::string>{"xdg-mime", "default", "qelt-desktop-url.desktop",
                                                "x-scheme-handler/qelt"}));
    // The callback itself succeeds here, but the exit status 3 it carries must still make
    // registration fail.
    auto refused =
        register_url_scheme("/x", root, [](const std::vector<std::string>&) { return Result<int>(3); });
    EXPECT_FALSE(refused);
    fs::remove_all(root);
}

TEST(Spawn, RunsWithoutAShell) {
    EXPECT_EQ(run_and_wait({"sh", "-c", "exit 7"}), 7);
    // The argument reaches the program as one word: nothing of it is interpreted.
    EXPECT_EQ(run_and_wait({"test", "a; exit 0", "=", "a; exit 0"}), 0);
    // A program that cannot be started gives a failed result, which stays distinct from a non-zero
    // exit status such as the 7 above.
    EXPECT_FALSE(run_and_wait({"/nonexistent/program"}));
}

} // namespace
} // namespace qelt::host
