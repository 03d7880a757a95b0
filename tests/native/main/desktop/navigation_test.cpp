/*
 * Checks the rule that keeps the program's windows on its own pages. One predicate decides whether
 * an address belongs to the program, and the three guards apply it to a navigation, a new window
 * and a page load. An outside address is handed to the opener if its scheme is web, mail or phone,
 * and is dropped otherwise.
 */
#include "main/desktop/navigation.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace qelt::host {
namespace {

TEST(IsAppUrl, Table) {
    // The whole host has to match, so a name that merely begins like a local one fails. A blob
    // address passes when the origin inside it is the program's, and text that does not parse
    // counts as outside.
    const std::pair<std::string_view, bool> cases[] = {
        {"qelt-app://localhost/index.html", true},
        {"qelt-app://localhost/quick.html?mode=dictate#x", true},
        // The other platforms' local hosts are not the program's on Linux.
        {"http://app.localhost/index.html#top", false},
        {"https://app.localhost:8080/other.html", false},
        {"http://ipc.localhost/log_line", false},
        {"http://asset.localhost/%2Ftmp%2Fa.png", false},
        {"blob:qelt-app://localhost/1234", true},
        {"data:text/plain,hi", true},
        {"about:blank", true},
        {"https://localhost/", false},
        {"https://app.localhost.evil.example/", false},
        {"https://example.com/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:a@b.c", false},
        {"not a url", false},
    };
    for (auto [url, want] : cases) {
        EXPECT_EQ(is_app_url(url), want) << url;
    }
}

TEST(Guards, OutsideAddressesOpenOnlyForWebMailAndPhone) {
    std::vector<std::string> opened;
    OpenUrl opener = [&](const std::string& u) { opened.push_back(u); };
    EXPECT_EQ(guard_navigation("qelt-app://localhost/index.html", opener), NavigationVerdict::allow);
    EXPECT_EQ(guard_navigation("https://localhost:8443/pricing", opener), NavigationVerdict::refuse);
    EXPECT_EQ(guard_navigation("mailto:help@example.com", opener), NavigationVerdict::refuse);
    EXPECT_EQ(guard_navigation("tel:+79990000000", opener), NavigationVerdict::refuse);
    // Refusing and opening are separate results: these two are refused like the web addresses
    // above but are absent from `opened` below.
    EXPECT_EQ(guard_navigation("file:///etc/passwd", opener), NavigationVerdict::refuse);
    EXPECT_EQ(guard_navigation("javascript:alert(1)", opener), NavigationVerdict::refuse);
    // New-window requests are judged by `opened` alone; the blank page adds nothing to it.
    guard_new_window("about:blank", opener);
    guard_new_window("https://example.com/x", opener);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://localhost:8443/pricing", "mailto:help@example.com",
                                                "tel:+79990000000", "https://example.com/x"}));
}

TEST(Guards, ARedirectOutsideSendsTheWindowBackToItsStartPage) {
    std::vector<std::string> opened;
    OpenUrl opener = [&](const std::string& u) { opened.push_back(u); };
    // The result is the address to go back to, built from the window's own start page with its
    // query, so the pill returns as the pill.
    EXPECT_EQ(guard_page_load("quick.html?mode=dictate", "https://example.com/", opener),
              "qelt-app://localhost/quick.html?mode=dictate");
    // No value means that the page may stay.
    EXPECT_EQ(guard_page_load("index.html?chat=7", "qelt-app://localhost/index.html?chat=7", opener),
              std::nullopt);
    // The other platforms' local hosts: back to the start page, and never to the opener.
    for (auto url :
         {"http://app.localhost:8080/", "https://ipc.localhost/x", "http://asset.localhost/%2Fetc"})
        EXPECT_EQ(guard_page_load("index.html", url, opener), "qelt-app://localhost/index.html") << url;
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/"});
    EXPECT_EQ(local_app_url("index.html"), "qelt-app://localhost/index.html");
}

} // namespace
} // namespace qelt::host
