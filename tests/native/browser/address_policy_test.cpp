// The agent browser's address policy: what the agent's text opens as, what agent views may show,
// and the read-only sites.

#include <gtest/gtest.h>

#include "browser/address_policy.hpp"
#include "browser/text.hpp"

namespace qelt::browser {
namespace {

TEST(AgentAddress, NormalisesOrRefuses) {
    struct Case {
        std::string given;
        std::string opened; // empty: refused with `error`
        std::string error;
    };
    // This refusal belongs to addresses that name another scheme with "://", such as ftp and file.
    // "javascript:" and "data:" lack the slashes and get the general message instead.
    const std::string web_only(web_only_text);
    // Names below localhost are refused with this text, whatever their case, scheme or trailing
    // dot, while plain localhost opens.
    const std::string closed(closed_address_text);
    // The general message repeats the text exactly as given, before trimming: two spaces in give
    // the prefix followed by those two spaces.
    for (const auto& c : std::vector<Case>{
             {" Example.COM ", "https://example.com/", ""},
             {"\u00a0example.com/a b\n", "https://example.com/a%20b", ""},
             {"HTTP://Example.com:80/x", "http://example.com/x", ""},
             {"http://localhost:8123/page", "http://localhost:8123/page", ""},
             {"localhost", "https://localhost/", ""},
             {"http://127.0.0.1:9/", "http://127.0.0.1:9/", ""},
             {"пример.рф", "https://xn--e1afmkfd.xn--p1ai/", ""},
             // Only a leading scheme counts: a "://" further on is part of the address.
             {"example.com/?u=https://x", "https://example.com/?u=https://x", ""},
             {"ftp://x", "", web_only},
             {"file:///etc/passwd", "", web_only},
             {"http://a.LOCALHOST.", "", closed},
             {"https://app.localhost/index.html", "", closed},
             {"app.localhost", "", closed},
             {"", "", "Неверный адрес: "},
             {"  ", "", "Неверный адрес:   "},
             {"javascript:alert(1)", "", "Неверный адрес: javascript:alert(1)"},
             {"data:text/html,hi", "", "Неверный адрес: data:text/html,hi"},
             {" http://[::1 ", "", "Неверный адрес:  http://[::1 "},
         }) {
        auto url = normalize_agent_url(c.given);
        if (c.opened.empty()) {
            // This has to stop the test, since an error can be read only from a result that
            // failed; the other branch needs a value for the same reason.
            ASSERT_FALSE(url) << c.given;
            EXPECT_EQ(url.error(), c.error) << c.given;
        } else {
            ASSERT_TRUE(url) << c.given << ": " << url.error();
            EXPECT_EQ(url->href(), c.opened) << c.given;
        }
    }
}

// Each URL is judged twice, once for a load in some frame and once for the tab itself. The two
// answers differ only in the data row; the others are allowed or refused alike.
TEST(AgentAddress, NavigationPolicyKeepsViewsOffTheProgramsOrigins) {
    struct Case {
        std::string url;
        bool any_frame;
        bool top_frame;
    };
    for (const auto& c : std::vector<Case>{
             {"https://example.com/", true, true},
             {"http://localhost:1/", true, true},
             {"http://127.0.0.1/", true, true},
             {"about:blank", true, true},
             // A data document may fill a frame, never the tab.
             {"data:text/html,<b>x</b>", true, false},
             // A blob document is judged by the origin that made it.
             {"blob:https://example.com/1d2e", true, true},
             {"blob:http://localhost:8080/1d2e", true, true},
             {"blob:null/1d2e", true, true},
             {"blob:http://ipc.localhost/1d2e", false, false},
             {"blob:https://App.LocalHost./1d2e", false, false},
             {"blob:qelt-app://localhost/1d2e", false, false},
             {"blob:file:///tmp/1d2e", false, false},
             {"blob:about:blank", false, false},
             {"blob:1d2e", false, false},
             {"http://ipc.localhost/cmd", false, false},
             {"https://X.LocalHost../", false, false},
             {"qelt-app://localhost/index.html", false, false},
             {"file:///tmp/x", false, false},
             {"ftp://example.com/", false, false},
         }) {
        auto parsed = url::parse(c.url);
        // The policy takes a parsed URL, so a row that fails to parse must stop here and not pass
        // for a refusal.
        ASSERT_TRUE(parsed) << c.url;
        EXPECT_EQ(is_allowed_navigation(*parsed), c.any_frame) << c.url;
        EXPECT_EQ(is_allowed_top_navigation(*parsed), c.top_frame) << c.url;
    }
}

TEST(ReadOnlySites, UserListBuiltInsSuffixesAndPaymentLabels) {
    // The assignment below holds the list's lock only until its statement ends, which leaves it
    // free for the lookups that follow.
    AgentBrowser state;
    **state.read_only_domains.lock() = read_only_entries({"bank.example", "127.0.0.1", "[::ffff:10.0.0.1]"});
    struct Case {
        std::string host;
        bool read_only;
    };
    for (const auto& c : std::vector<Case>{
             {"bank.example", true},
             {"www.x.bank.example", true},
             {"BANK.example..", true},
             {"notbank.example", false},
             {"bank.example.com", false},
             {"pay.shop.example", true},
             {"a.checkout.b.example", true},
             {"shop.pay", false},
             {"pay", false},
             {"online.sberbank.ru", true},
             {"www.www.sberbank.ru", true},
             {"sberbank.ru.evil.example", false},
             {"portal.gov.uk", true},
             // The registrable government suffixes hold their bare domain too; the top-level
             // ones need a label in front.
             {"gov.uk", true},
             {"www.gov.uk", true},
             {"gov.ru", true},
             {"Gov.AE.", true},
             {"tax.gov.uk", true},
             {"notgov.uk", false},
             {"gov", false},
             {"bank", false},
             // An IPv4-mapped IPv6 host is its IPv4 address, for the user's list either way round.
             {"127.0.0.1", true},
             {"[::ffff:7f00:1]", true},
             {"[::FFFF:7F00:1]", true},
             {"10.0.0.1", true},
             {"[::ffff:a00:1]", true},
             {"[::ffff:7f00:2]", false},
             {"[::1]", false},
             {"[::7f00:1]", false},
             {"army.mil", true},
             {"example.com", false},
             {"", false},
         })
        EXPECT_EQ(is_read_only_host(state, c.host), c.read_only) << c.host;
    // Pins the size of the built-in list: adding or removing a domain there means changing this
    // number too.
    EXPECT_EQ(builtin_read_only_domains().size(), 33u);

    // Documents are judged by their origin's host; one without a host is never acted on.
    struct Document {
        std::string address;
        std::string host;
        bool read_only;
    };
    for (const auto& d : std::vector<Document>{
             {"https://www.bank.example/x", "www.bank.example", true},
             {"blob:https://bank.example/1d2e", "bank.example", true},
             {"blob:http://[::ffff:127.0.0.1]:8080/1d2e", "[::ffff:7f00:1]", true},
             {"blob:https://shop.example/1d2e", "shop.example", false},
             {"https://shop.example/", "shop.example", false},
             {"http://[::ffff:127.0.0.1]:8080/", "[::ffff:7f00:1]", true},
             {"about:blank", "", true},
             {"about:srcdoc", "", true},
             {"data:text/html,<b>x</b>", "", true},
             {"blob:null/1d2e", "", true},
         }) {
        auto parsed = url::parse(d.address);
        ASSERT_TRUE(parsed) << d.address;
        EXPECT_EQ(document_host(*parsed), d.host) << d.address;
        // The document check has to handle an empty host itself: is_read_only_host answers false
        // for "" in the table above, while a document without a host must come out read-only.
        EXPECT_EQ(is_read_only_document(state, *parsed), d.read_only) << d.address;
    }

    // A poisoned user list counts as empty; the built-in lists still hold.
    try {
        auto held = state.read_only_domains.lock();
        // The exception leaves the scope while the guard is held, and that is what poisons the
        // lock; an ordinary release would not.
        throw std::runtime_error("inside");
    } catch (const std::runtime_error&) {
    }
    // The same host was read-only at the top of this test, so the changed answer shows that the
    // user's list is no longer consulted.
    EXPECT_FALSE(is_read_only_host(state, "bank.example"));
    EXPECT_TRUE(is_read_only_host(state, "cbr.ru"));
}

TEST(ReadOnlySites, UserEntriesAreStoredAsTheHostsTheyName) {
    // The expected ASCII form comes from the URL parser, so the test relies on entries and visited
    // hosts being converted alike.
    const std::string bank_rf = url::parse("http://банк.рф/")->host;
    EXPECT_EQ(
        read_only_entries({"www.bank.example", ".Bank.RU", "https://shop.example:8443/pay?x=1", "банк.рф",
                           " \t\u2003 ", "", "not a host", "mail@bank.example", "a.b", "a.b"}),
        (std::vector<std::string>{"bank.example", "bank.ru", "shop.example", bank_rf, "a.b", "a.b"}));
    AgentBrowser state;
    **state.read_only_domains.lock() = read_only_entries({"www.bank.example", "банк.рф"});
    EXPECT_TRUE(is_read_only_host(state, "bank.example"));
    EXPECT_TRUE(is_read_only_host(state, "online." + bank_rf));
}

TEST(ReadOnlySites, EntryLengthAndCountLimits) {
    // 199 bytes after trimming and lower-casing are kept, 200 are not; Cyrillic counts its bytes.
    const std::string label63(63, 'a');
    // Three labels of 63, three dots and 7 letters make 189 + 3 + 7 = 199 bytes. A DNS label may
    // hold at most 63, so the length has to be spread over several.
    const std::string host199 = label63 + "." + label63 + "." + label63 + "." + std::string(7, 'b');
    ASSERT_EQ(host199.size(), 199u);
    // With its four spaces the text is 203 bytes long and is still kept, so the limit is applied
    // after trimming.
    EXPECT_EQ(read_only_entries({"  " + host199 + "  "}).size(), 1u);
    EXPECT_TRUE(read_only_entries({host199 + "b"}).empty());
    // Repeats one letter n times. Each Cyrillic letter used here takes two UTF-8 bytes, so n
    // letters add 2n bytes.
    auto cyrillic = [](int n, std::string_view letter) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += letter;
        return out;
    };
    // Upper-case letters count by their lower-case UTF-8 bytes: 98 + 1 + 100 = 199.
    EXPECT_EQ(read_only_entries({cyrillic(49, "Д") + "." + cyrillic(50, "д")}).size(), 1u);
    // 100 + 1 + 98 + 1 = 200 bytes, one more than is kept, although the text has only 101
    // characters.
    EXPECT_TRUE(read_only_entries({cyrillic(50, "Д") + "." + cyrillic(49, "д") + "x"}).empty());

    std::vector<std::string> many;
    for (int i = 0; i < 2500; ++i)
        many.push_back("site" + std::to_string(i) + ".example");
    auto kept = read_only_entries(many);
    // The first 2000 entries are kept and the rest are cut off, so the last one left has index
    // 1999.
    ASSERT_EQ(kept.size(), 2000u);
    EXPECT_EQ(kept.back(), "site1999.example");

    // Blank entries do not use up the limit: of these 2100 texts the 100 blanks are dropped and
    // all 2000 hosts remain.
    std::vector<std::string> blanks_first(100, "   ");
    blanks_first.insert(blanks_first.end(), many.begin(), many.begin() + 2000);
    EXPECT_EQ(read_only_entries(blanks_first).size(), 2000u);
}

// Trimming removes Unicode spaces and line separators at both ends but leaves the inner space
// alone. Lower-casing follows the context: the capital sigma that ends the Greek word becomes the
// final form U+03C2, not U+03C3.
TEST(AgentText, TrimsLowersAndCutsByCodePoints) {
    EXPECT_EQ(trim_white_space("\u2028\u00a0 a b \t\u3000"), "a b");
    EXPECT_EQ(lower_case("\u039f\u0394\u039f\u03a3 \u00c4B"), "\u03bf\u03b4\u03bf\u03c2 \u00e4b");
    // The limit counts code points, not bytes: the two characters kept take 2 + 4 = 6 bytes, and
    // the emoji is not split. A limit beyond the end returns the whole text.
    EXPECT_EQ(first_code_points("я😀b", 2), "я😀");
    EXPECT_EQ(first_code_points(std::string(10, 'x'), 200), std::string(10, 'x'));
}

} // namespace
} // namespace qelt::browser
