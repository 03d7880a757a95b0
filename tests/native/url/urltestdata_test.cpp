// Runs every case of the URL Standard's shared conformance data through the parser.

#include "base/url/url.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace qelt::url {
namespace {

// The data holds lone UTF-16 surrogates, which JSON allows and UTF-8 cannot carry. A browser turns
// each into U+FFFD before parsing, so the loader does the same to the escapes.
std::string replace_lone_surrogates(const std::string& json) {
    auto surrogate_at = [&](std::size_t i, unsigned lo, unsigned hi) {
        if (i + 6 > json.size() || json[i] != '\\' || json[i + 1] != 'u') {
            return false;
        }
        unsigned value = std::stoul(json.substr(i + 2, 4), nullptr, 16);
        return value >= lo && value <= hi;
    };
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] == '\\' && i + 1 < json.size() && json[i + 1] != 'u') {
            out.append(json, i, 2); // keeps "\\u" from reading as an escape
            ++i;
            continue;
        }
        bool high = surrogate_at(i, 0xD800, 0xDBFF);
        if (high && surrogate_at(i + 6, 0xDC00, 0xDFFF)) {
            out.append(json, i, 12);
            i += 11;
        } else if (high || surrogate_at(i, 0xDC00, 0xDFFF)) {
            out += "\\uFFFD";
            i += 5;
        } else {
            out += json[i];
        }
    }
    return out;
}

nlohmann::json load_cases() {
    std::ifstream in(std::string(QELT_TESTDATA_DIR) + "/url/urltestdata.json", std::ios::binary);
    EXPECT_TRUE(in) << "cannot read urltestdata.json";
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

// Why one case does not match, or nothing when it does.
std::string mismatch(const nlohmann::json& c) {
    const std::string input = c["input"];
    std::optional<Url> base;
    if (c.contains("base") && c["base"].is_string()) {
        auto parsed = parse(c["base"].get<std::string>());
        if (!parsed) {
            return "base does not parse: " + parsed.error();
        }
        base = *parsed;
    }
    auto url = parse(input, base ? &*base : nullptr);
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
        if (c.contains(name) && c[name].get<std::string>() != actual) {
            out +=
                std::string(name) + ": got \"" + actual + "\", want \"" + c[name].get<std::string>() + "\"; ";
        }
    }
    // A parsed URL's serialisation parses again to itself.
    if (out.empty()) {
        auto again = parse(url->href());
        if (!again || again->href() != url->href()) {
            out = "href does not parse again to itself";
        }
    }
    return out;
}

TEST(UrlTestData, EveryCaseMatches) {
    const auto cases = load_cases();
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
    EXPECT_EQ(passed, 869);
}

} // namespace
} // namespace qelt::url
