// Runs every case of the URL Standard's shared conformance data through the parser.

#include "base/url/url.hpp"
#include "tests/native/base/url/url_testdata.hpp"

#include <gtest/gtest.h>
#include <iostream>

namespace qelt::url {
namespace {

// Why one case does not match, or nothing when it does.
std::string mismatch(const nlohmann::json& c) {
    // The loader has already turned lone surrogates into U+FFFD, so this text is valid UTF-8 when
    // it reaches the parser.
    const std::string input = c["input"];
    std::optional<Url> base;
    if (c.contains("base") && c["base"].is_string()) {
        // A base that does not parse is reported as a mismatch even in a case marked as a failure,
        // because that mark is read only after the base.
        auto parsed = parse(c["base"].get<std::string>());
        if (!parsed) {
            return "base does not parse: " + parsed.error();
        }
        base = *parsed;
    }
    auto url = parse(input, base ? &*base : nullptr);
    // A case without the key reads as false and is expected to parse. An expected failure ends
    // here, with no field compared.
    if (c.value("failure", false)) {
        return url ? "parsed as " + url->href() + " but must fail" : "";
    }
    if (!url) {
        return "failed: " + url.error();
    }
    const std::pair<const char*, std::string> fields[] = {
        {"href", url->href()},       {"protocol", url->protocol()},         {"username", url->username},
        {"password", url->password}, {"host", url->host_and_port()},        {"hostname", url->hostname()},
        {"port", url->port_text()},  {"pathname", url->pathname()},         {"search", url->search()},
        {"hash", url->hash()},       {"origin", url->origin().serialize()},
    };
    std::string out;
    for (const auto& [name, actual] : fields) {
        // Only the fields a case lists are compared, so one without "origin" is still checked on
        // the rest. Differences are gathered rather than stopping at the first.
        if (c.contains(name) && c[name].get<std::string>() != actual) {
            out +=
                std::string(name) + ": got \"" + actual + "\", want \"" + c[name].get<std::string>() + "\"; ";
        }
    }
    // A parsed URL's serialisation parses again to itself.
    if (out.empty()) {
        // No base is passed: the serialised URL must stand on its own.
        auto again = parse(url->href());
        if (!again || again->href() != url->href()) {
            out = "href does not parse again to itself";
        }
    }
    return out;
}

TEST(UrlTestData, EveryCaseMatches) {
    const auto cases = testdata::load_cases(QELT_TESTDATA_DIR);
    ASSERT_FALSE(cases.empty()) << "cannot read " QELT_TESTDATA_DIR "/url/urltestdata.json";
    int passed = 0;
    int failed = 0;
    for (const auto& c : cases) {
        if (!c.is_object()) {
            continue; // a comment
        }
        auto why = mismatch(c);
        if (why.empty()) {
            ++passed;
        } else {
            ++failed;
            ADD_FAILURE() << "input " << c["input"].dump() << " base "
                          << c.value("base", nlohmann::json()).dump() << ": " << why;
        }
    }
    std::cout << "urltestdata: " << passed << " passed, " << failed << " failed" << std::endl;
    // The exact count makes lost or skipped cases visible, so it has to change whenever the data
    // file gains or loses cases.
    EXPECT_EQ(passed, 869);
}

} // namespace
} // namespace qelt::url
