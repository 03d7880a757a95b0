// Focused cases beyond the shared conformance data: failure texts, host kinds, origins and the
// international domain names that the conformance data hardly covers.

#include "base/url/url.hpp"
#include "tests/native/base/url/url_testdata.hpp"

#include <gtest/gtest.h>

namespace qelt::url {
namespace {

std::string error_of(std::string_view input, std::string_view base = {}) {
    std::optional<Url> parsed_base;
    if (!base.empty()) {
        parsed_base = parse(base).value();
    }
    auto url = parse(input, parsed_base ? &*parsed_base : nullptr);
    return url ? "parsed as " + url->href() : url.error();
}

TEST(UrlErrors, NameTheCause) {
    const struct {
        const char* input;
        const char* base;
        const char* error;
    } cases[] = {
        {"foo/bar", "", "relative URL without a base"},
        {"", "", "relative URL without a base"},
        {"foo", "mailto:someone", "relative URL with a base that cannot be a base"},
        {"http://", "", "empty host"},
        {"https://user:pass@/path", "", "empty host"},
        {"http://:80/", "", "empty host"},
        {"http://example.com:65536/", "", "invalid port number"},
        {"http://example.com:8o/", "", "invalid port number"},
        {"http://1.2.3.256/", "", "invalid IPv4 address"},
        {"http://0x100000000/", "", "invalid IPv4 address"},
        {"http://1.2.3.4.5/", "", "invalid IPv4 address"},
        {"http://[::1/", "", "invalid IPv6 address"},
        {"http://[1:2:3]/", "", "invalid IPv6 address"},
        {"http://[::1::2]/", "", "invalid IPv6 address"},
        {"http://[::1.2.3.256]/", "", "invalid IPv6 address"},
        {"http://exa<mple.com/", "", "invalid domain character"},
        {"http://exa%25mple.com/", "", "invalid domain character"},
        {"sc://exa mple/", "", "invalid host character"},
        {"http://a\u200Db.com/", "", "invalid international domain name"},
        {"http://xn--a.com/", "", "invalid international domain name"},
        {"http://\u00AD/", "", "empty host"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.input, c.base), c.error) << c.input;
    }
}

TEST(UrlHosts, KindAndSerialisation) {
    const struct {
        const char* input;
        HostKind kind;
        const char* host;
    } cases[] = {
        {"https://Example.COM./a", HostKind::domain, "example.com."},
        // Plain ASCII domains next to the ones that are not: an xn-- label, a last label that is a
        // number, two dots at the end, a percent-escape.
        {"https://My-App.Example.COM:8443/x", HostKind::domain, "my-app.example.com"},
        {"https://a..b/", HostKind::domain, "a..b"},
        {"https://XN--N3H.net/", HostKind::domain, "xn--n3h.net"},
        {"http://ex%41mple.com/", HostKind::domain, "example.com"},
        {"http://one.b../", HostKind::domain, "one.b.."},
        {"http://0x7f.1/", HostKind::ipv4, "127.0.0.1"},
        {"http://3232235521/", HostKind::ipv4, "192.168.0.1"},
        {"http://[0:0:0:0:0:0:0:1]/", HostKind::ipv6, "[::1]"},
        {"http://[1:0:0:2:0:0:0:3]/", HostKind::ipv6, "[1:0:0:2::3]"},
        {"http://[::ffff:192.168.0.1]/", HostKind::ipv6, "[::ffff:c0a8:1]"},
        {"sc://Opaque%41/", HostKind::opaque, "Opaque%41"},
        {"sc:///path", HostKind::empty, ""},
        {"file:///etc/hosts", HostKind::empty, ""},
        {"file://localhost/etc/hosts", HostKind::empty, ""},
        {"mailto:someone@example.com", HostKind::none, ""},
    };
    for (const auto& c : cases) {
        auto url = parse(c.input);
        ASSERT_TRUE(url) << c.input << ": " << url.error();
        EXPECT_EQ(url->host_kind, c.kind) << c.input;
        EXPECT_EQ(url->hostname(), c.host) << c.input;
    }
    // A domain whose last label is a number is an IPv4 address or nothing.
    for (const char* input : {"http://example.0x7f/", "http://a.b.7./", "http://app.example.42/"})
        EXPECT_FALSE(parse(input)) << input;
}

// Domain to ASCII as UTS #46 does it with the URL Standard's flags: nontransitional, no hyphen
// checks, no STD3 rules, no DNS length limits, with the bidi and joiner rules.
TEST(UrlHosts, InternationalDomainNames) {
    const struct {
        const char* host;
        std::string ascii; // empty: the host is refused
    } cases[] = {
        {"B\u00FCcher.example", "xn--bcher-kva.example"},
        {"fa\u00DF.de", "xn--fa-hia.de"},                // ß is kept, not mapped to "ss"
        {"\u2603.net", "xn--n3h.net"},                   // a symbol IDNA2008 would refuse
        {"\U0001F4A9.la", "xn--ls8h.la"},                // an emoji
        {"\uFF25\uFF38.com", "ex.com"},                  // full-width letters map to ASCII
        {"a\u3002b\uFF0Ec", "a.b.c"},                    // ideographic and full-width dots
        {"-\u00F1-.com", "xn-----zja.com"},              // hyphens at the edges
        {"ab--cd.\u00F1.com", "ab--cd.xn--ida.com"},     // hyphens in the third and fourth place
        {"a..\u00F1", "a..xn--ida"},                     // an empty label
        {"XN--N3H.net", "xn--n3h.net"},                  // an A-label is checked and kept
        {"xn--wca.com", ""},                             // decodes to "Ü", which is not valid
        {"xn--abc-.com", ""},                            // decodes to ASCII only
        {"xn---9prsmc.com", ""},                         // Punycode never starts with its delimiter
        {"xn--xn---jqa.com", ""},                        // decodes to "xn--ñ", itself like an A-label
        {"\u0301a.com", ""},                             // starts with a combining mark
        {"\u05D0\u05D1.com", "xn--4dbc.com"},            // right-to-left label
        {"\u05D01.com", "xn--1-zhc.com"},                // right-to-left label ending in a digit
        {"\u05D0a.com", ""},                             // left-to-right letter in a right-to-left label
        {"0a.\u05D0", ""},                               // bidi domain: a label starting with a digit
        {"\u0915\u094D\u200D\u0937", "xn--11b2ezcw70k"}, // ZWJ after a virama
        {"\u0628\u200C\u0628", "xn--ngba799q"},          // ZWNJ between joining letters
        {"a\u200Cb", ""},                                // ZWNJ without context
        {"\uFDD0zyx.com", ""},                           // a noncharacter
    };
    for (const auto& c : cases) {
        auto url = parse(std::string("https://") + c.host + "/");
        if (c.ascii.empty()) {
            EXPECT_FALSE(url) << c.host << " gave " << (url ? url->href() : "");
        } else {
            ASSERT_TRUE(url) << c.host << ": " << url.error();
            EXPECT_EQ(url->hostname(), c.ascii) << c.host;
        }
    }
    // No DNS length limit: a label of 70 code points, longer than DNS allows, is converted.
    std::string long_label;
    for (int i = 0; i < 70; ++i) {
        long_label += "\u00F1";
    }
    auto url = parse("https://" + long_label + ".com/");
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url->hostname(), "xn--id" + std::string(70, 'a') + ".com");

    // A long name whose A-labels take more room than its Unicode form still parses again to
    // itself; names beyond 4096 code points in their Unicode form are refused.
    std::string labels;
    for (int i = 0; i < 90; ++i) {
        labels += "\u4E2D\U0001F4A9" + std::to_string(i) + "x.";
    }
    auto long_name = parse("https://" + labels + "com/");
    ASSERT_TRUE(long_name) << long_name.error();
    ASSERT_GT(long_name->hostname().size(), labels.size());
    EXPECT_EQ(parse(long_name->href()).value().href(), long_name->href());
    std::string too_long;
    for (int i = 0; i < 700; ++i) {
        too_long += "\u00F1abcdef.";
    }
    EXPECT_EQ(error_of("https://" + too_long + "com/"), "invalid international domain name");
}

TEST(UrlOrigin, TupleOrOpaque) {
    const struct {
        const char* input;
        const char* origin;
    } cases[] = {
        {"https://User:pw@Example.com:443/a?b#c", "https://example.com"},
        {"http://example.com:8080/", "http://example.com:8080"},
        {"ws://[::1]:81/", "ws://[::1]:81"},
        {"blob:https://example.com:444/uuid", "https://example.com:444"},
        {"blob:data:text/plain,x", "null"},
        {"file:///etc/hosts", "null"},
        {"data:text/plain,hello", "null"},
        {"qelt-app://localhost/index.html", "null"},
    };
    for (const auto& c : cases) {
        auto url = parse(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->origin().serialize(), c.origin) << c.input;
    }

    auto origin = [](std::string_view text) { return parse(text).value().origin(); };
    EXPECT_TRUE(origin("https://a.example/x").same_origin(origin("HTTPS://A.EXAMPLE:443/y")));
    EXPECT_FALSE(origin("https://a.example/").same_origin(origin("http://a.example/")));
    EXPECT_FALSE(origin("https://a.example/").same_origin(origin("https://a.example:8443/")));
    EXPECT_FALSE(origin("data:,x").same_origin(origin("data:,x")));
}

TEST(UrlAccessors, PortsAndGetters) {
    auto url = parse("HTTPS://u:p@Host.example:8443/a/../b/%7e?q=1#frag").value();
    EXPECT_EQ(url.href(), "https://u:p@host.example:8443/b/%7e?q=1#frag");
    EXPECT_EQ(url.protocol(), "https:");
    EXPECT_EQ(url.host_and_port(), "host.example:8443");
    EXPECT_EQ(url.port_or_default(), 8443);
    EXPECT_EQ(url.pathname(), "/b/%7e");
    EXPECT_EQ(url.search(), "?q=1");
    EXPECT_EQ(url.hash(), "#frag");

    EXPECT_EQ(parse("http://a/").value().port_or_default(), 80);
    EXPECT_EQ(parse("wss://a:443/").value().port, std::nullopt); // the default port is dropped
    EXPECT_EQ(parse("sc://a/").value().port_or_default(), std::nullopt);

    // Relative resolution keeps the base's authority and replaces the path's last segment.
    auto base = parse("https://example.com/dir/page?x#y").value();
    EXPECT_EQ(parse("../other?z", &base).value().href(), "https://example.com/other?z");
    EXPECT_EQ(parse("//cdn.example/lib.js", &base).value().href(), "https://cdn.example/lib.js");
    EXPECT_EQ(parse("#top", &base).value().href(), "https://example.com/dir/page?x#top");
}

TEST(UrlPercentDecode, DecodesOnlyWellFormedEscapes) {
    EXPECT_EQ(percent_decode("a%20b%2fc%C3%A9"), "a b/c\u00E9");
    EXPECT_EQ(percent_decode("100%"), "100%");
    EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
}

TEST(UrlInput, IllFormedUtf8CountsAsReplacementCharacter) {
    auto url = parse("https://example.com/\xFF\xC3?\xED\xA0\x80").value();
    EXPECT_EQ(url.href(), "https://example.com/%EF%BF%BD%EF%BF%BD?%EF%BF%BD%EF%BF%BD%EF%BF%BD");
    EXPECT_EQ(error_of("https://exa\xFFmple.com/"), "invalid international domain name");
}

} // namespace
} // namespace qelt::url

namespace qelt::url {
namespace {

// Plain http(s) addresses take a shortcut; it must give exactly what the full parser gives, for
// the addresses it takes and for the near misses it must leave to the full parser.
TEST(UrlShortcut, GivesWhatTheFullParserGives) {
    std::vector<std::string> inputs = {
        "https://app.example.com/",
        "https://app.example.com",
        "http://app.example.com:80/a",
        "https://app.example.com:443?q",
        "https://app.example.com:8443/settings#appearance",
        "https://app.example.com:08443/x",
        "https://app.example.com:65536/",
        "https://app.example.com:/",
        "https://api.example.com/v1/conversations?limit=50&offset=100&order=desc",
        "https://api.example.com/v1/files/upload?name=%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf",
        "https://cdn.example.com/assets/index-4f3a2b1c.js",
        "https://a.example/./b/../c/.../d",
        "https://a.example/%2e/x",
        "https://a.example/a b?c d#e f",
        "https://a.example/a\"<>`{}|^?'\"<>`#\"<>`'",
        "https://a.example/a\\b",
        "https://a.example//double//slash/",
        "https://a.example/?#",
        "https://a.example.?x",
        "https://a..example/",
        "https://.example/",
        "https://1.2.3.4/",
        "https://example.0x10/",
        "https://example.123/",
        "https://xn--nxasmq6b.example/",
        "https://a.xn--p1ai/",
        "https://App.Example.COM/",
        "https://user@files.example.com/share/abc",
        "https://a-b.example/_-~!$&'()*+,;=:@/",
        "https://a.example\t/x",
        " https://a.example/",
        "https://a.example/x ",
        "https:/a.example/",
        "https://a.example/\xd0\xb0",
        "http://localhost:3000/api/me",
    };
    for (const auto& c : testdata::load_cases(QELT_TESTDATA_DIR)) {
        if (c.is_object() && c["input"].is_string())
            inputs.push_back(c["input"].get<std::string>());
    }
    for (const auto& input : inputs) {
        SCOPED_TRACE(input);
        const auto quick = parse(input);
        const auto full = detail::parse_without_shortcut(input);
        ASSERT_EQ(quick.has_value(), full.has_value());
        if (!full)
            continue;
        EXPECT_EQ(quick->href(), full->href());
        EXPECT_EQ(quick->scheme, full->scheme);
        EXPECT_EQ(quick->host_kind, full->host_kind);
        EXPECT_EQ(quick->host, full->host);
        EXPECT_EQ(quick->port, full->port);
        EXPECT_EQ(quick->path, full->path);
        EXPECT_EQ(quick->opaque_path, full->opaque_path);
        EXPECT_EQ(quick->query, full->query);
        EXPECT_EQ(quick->fragment, full->fragment);
        EXPECT_EQ(quick->username, full->username);
        EXPECT_EQ(quick->password, full->password);
    }
}

} // namespace
} // namespace qelt::url
