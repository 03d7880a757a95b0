#pragma once

// Loads the URL Standard's conformance cases (urltestdata.json) for the URL tests and benchmarks.

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace qelt::url::testdata {

// The data holds lone UTF-16 surrogates, which JSON allows and UTF-8 cannot carry. A browser turns
// each into U+FFFD before parsing, so the loader does the same to the escapes.
inline std::string replace_lone_surrogates(const std::string& json) {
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

// The array of cases and comment strings; empty when the file cannot be read.
inline nlohmann::json load_cases(const std::string& testdata_dir) {
    std::ifstream in(testdata_dir + "/url/urltestdata.json", std::ios::binary);
    if (!in) {
        return nlohmann::json::array();
    }
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

} // namespace qelt::url::testdata
