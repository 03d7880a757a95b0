#include "base/json_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <simdjson.h>

namespace qelt::json {

namespace {

using nlohmann::json;

// Larger texts get a parser of their own, so that a thread does not keep their buffers. A kept
// parser's buffers are several times the size of the largest text it read, but only the pages
// that text touched are resident: for the usual messages, about the size of their strings.
constexpr std::size_t kept_parser_limit = 2u << 20;

void build(simdjson::dom::element element, json& out) {
    switch (element.type()) {
    case simdjson::dom::element_type::OBJECT: {
        out = json::object();
        auto& members = out.get_ref<json::object_t&>();
        for (auto [key, value] : simdjson::dom::object(element))
            build(value, members[std::string(key)]); // a repeated key keeps its last value
        break;
    }
    case simdjson::dom::element_type::ARRAY: {
        out = json::array();
        auto& items = out.get_ref<json::array_t&>();
        for (auto value : simdjson::dom::array(element))
            build(value, items.emplace_back());
        break;
    }
    case simdjson::dom::element_type::STRING:
        out = std::string(std::string_view(element));
        break;
    case simdjson::dom::element_type::INT64: {
        // nlohmann keeps integers without a sign as unsigned.
        const std::int64_t n = std::int64_t(element);
        if (n >= 0)
            out = static_cast<std::uint64_t>(n);
        else
            out = n;
        break;
    }
    case simdjson::dom::element_type::UINT64:
        out = std::uint64_t(element);
        break;
    case simdjson::dom::element_type::DOUBLE:
        out = double(element);
        break;
    case simdjson::dom::element_type::BOOL:
        out = bool(element);
        break;
    case simdjson::dom::element_type::NULL_VALUE:
        out = nullptr;
        break;
    }
}

// The deepest nesting of arrays and objects in a JSON text, counted without parsing it.
int nesting_depth(std::string_view text) {
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

ReadResult slow_read(std::string_view text, int max_depth) {
    if (nesting_depth(text) > max_depth)
        return {std::nullopt, ReadFailure::too_deep};
    auto value = json::parse(text, nullptr, false);
    if (value.is_discarded())
        return {std::nullopt, ReadFailure::invalid};
    return {std::move(value), ReadFailure::invalid};
}

} // namespace

ReadResult read(std::string_view text, int max_depth) {
    // simdjson counts the depth as this reader does (the outermost array or object is 1), and
    // refuses deeper texts before building anything.
    const auto depth = static_cast<std::size_t>(std::max(max_depth, 1));
    auto fast = [&](simdjson::dom::parser& parser) -> std::optional<json> {
        if (parser.max_depth() != depth && parser.allocate(std::max<std::size_t>(text.size(), 4096), depth))
            return std::nullopt;
        simdjson::dom::element root;
        if (parser.parse(text.data(), text.size()).get(root))
            return std::nullopt;
        json out;
        build(root, out);
        return out;
    };
    std::optional<json> value;
    if (text.size() <= kept_parser_limit) {
        thread_local simdjson::dom::parser kept;
        value = fast(kept);
    } else {
        simdjson::dom::parser own;
        value = fast(own);
    }
    if (value)
        return {std::move(value), ReadFailure::invalid};
    return slow_read(text, max_depth);
}

namespace {

// The length of the valid UTF-8 sequence at `p` (at most `n` bytes left), or 0.
std::size_t utf8_length(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    auto cont = [&](std::size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F))
            return 0; // overlong, or a surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

// Eight bytes at a time: whether any of them needs more than a plain copy (a quote, a backslash,
// a control character or a byte of a multi-byte character).
bool needs_care(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    auto has_zero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
    return ((word & highs) | below_space | has_zero(word ^ (ones * '"')) | has_zero(word ^ (ones * '\\'))) !=
           0;
}

void write_string(const std::string& s, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    const std::size_t start = out.size();
    out.reserve(start + n + 2);
    out += '"';
    std::size_t run = 0; // the first byte not yet copied
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (!needs_care(word)) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c >= 0x80) {
            const auto len = utf8_length(p + i, n - i);
            if (len == 0) {
                // Invalid UTF-8: nlohmann writes this string, replacements and all.
                out.resize(start);
                out += json(s).dump(-1, ' ', false, json::error_handler_t::replace);
                return;
            }
            i += len;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        out.append(s, run, i - run);
        run = ++i;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
        }
    }
    out.append(s, run, n - run);
    out += '"';
}

} // namespace

void write(const json& value, std::string& out) {
    switch (value.type()) {
    case json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.get_ref<const json::object_t&>()) {
            if (!first)
                out += ',';
            first = false;
            write_string(key, out);
            out += ':';
            write(item, out);
        }
        out += '}';
        break;
    }
    case json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& item : value.get_ref<const json::array_t&>()) {
            if (!first)
                out += ',';
            first = false;
            write(item, out);
        }
        out += ']';
        break;
    }
    case json::value_t::string:
        write_string(value.get_ref<const std::string&>(), out);
        break;
    default:
        out += value.dump(-1, ' ', false, json::error_handler_t::replace);
    }
}

bool valid_utf8(std::string_view text) {
    return simdjson::validate_utf8(text.data(), text.size());
}

} // namespace qelt::json
