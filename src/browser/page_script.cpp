/*
 * Turns an operation into script text for the page and turns the page's answer text back into a
 * value or an error. Everything variable enters the script through the JSON writer, and the answer
 * is checked for type and size before it is parsed. Nothing here talks to a view or keeps state
 * between calls.
 */
#include "browser/page_script.hpp"

#include <charconv>

namespace qelt::browser {

namespace generated {
std::string_view page_script_source();
}

namespace {
std::string dump(const Json& value) {
    // Texts that reach here came through the bridge's JSON reader, so they are valid UTF-8; the
    // replacement only keeps a stray byte from throwing.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
} // namespace

std::string_view page_script() {
    return generated::page_script_source();
}

// Sixteen hexadecimal digits hold any 64-bit value, so the conversion cannot run out of room. For
// example, 0x1000000 nanoseconds and pid 1 give 0x1000000 XOR 0x100000, hence "data-v1100000".
std::string make_page_attr(std::uint64_t unix_nanos, std::uint32_t pid) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits,
                                   unix_nanos ^ (static_cast<std::uint64_t>(pid) << 20), 16)
                         .ptr;
    return "data-v" + std::string(digits, end);
}

std::string call_script(std::string_view op, const Json& args, std::string_view attr,
                        const std::optional<std::string>& origin) {
    const auto script = page_script();
    std::string out;
    out.reserve(script.size() + op.size() + attr.size() + 64);
    out += '(';
    out += script;
    out += ")(";
    // Written as a JSON literal, a quote or backslash in the text is escaped and cannot end the
    // argument early.
    out += dump(Json(std::string(op)));
    out += ',';
    out += dump(args);
    out += ',';
    out += dump(Json(std::string(attr)));
    out += ',';
    out += origin ? dump(Json(*origin)) : std::string("null");
    out += ')';
    return out;
}

Result<Json> decode_page_answer(const Json& value) {
    // The type test must come first: `get_ref` throws on a value that is not a string.
    if (!value.is_string() || value.get_ref<const std::string&>().size() > max_answer_bytes) {
        return fail(std::string(page_wrong_answer_text));
    }
    Json answer;
    try {
        answer = Json::parse(value.get_ref<const std::string&>());
    } catch (const Json::parse_error& e) {
        return fail(e.what());
    }
    if (answer.is_object()) {
        // Only a boolean true counts as success; {"ok": 1} falls through to the error branch.
        if (auto ok = answer.find("ok"); ok != answer.end() && ok->is_boolean() && ok->get<bool>()) {
            auto v = answer.find("v");
            return v == answer.end() ? Json(nullptr) : *v;
        }
        if (auto error = answer.find("error"); error != answer.end() && error->is_string()) {
            return fail(error->get<std::string>());
        }
    }
    return fail(std::string(page_error_text));
}

} // namespace qelt::browser
