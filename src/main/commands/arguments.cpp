/*
 * Turns the JSON arguments of one command into typed values, or into an error text that names the
 * command, the key and what was found there. Each typed getter passes its key and a converter to
 * required or optional; these look the key up, decide what absence means and run the converter.
 * Converters know neither command nor key: they return only the detail, which the reader wraps
 * through argument_error. The channel getter goes one step further and opens a channel for the
 * number it has read.
 */
#include "main/commands/arguments.hpp"

#include <charconv>
#include <limits>

namespace qelt::host {

namespace {

// These end the details after "expected": the text "x" given for a u32 reads: invalid type: string
// "x", expected u32.
constexpr std::string_view expect_text = "a string";
constexpr std::string_view expect_boolean = "a boolean";
constexpr std::string_view expect_f64 = "f64";
constexpr std::string_view expect_u32 = "u32";
constexpr std::string_view expect_u64 = "u64";
constexpr std::string_view expect_sequence = "a sequence";
constexpr std::string_view expect_channel = "a channel reference \"__CHANNEL__:<id>\"";

// to_chars without a format gives the shortest text that reads back as the same double, which fits
// well within 64 characters. A whole number comes out bare, so 3.0 gives "3" and needs the suffix.
std::string float_text(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string out(buffer, ec == std::errc() ? end : buffer);
    // The e keeps exponent forms such as 1e+300 as they are, and the n does the same for inf and
    // nan.
    if (out.find_first_of(".eEn") == std::string::npos) {
        out += ".0"; // the reader writes whole floats as "3.0"
    }
    return out;
}

// A JSON integer as a signed value when it is one (nlohmann keeps non-negative parsed integers
// unsigned and values built in C++ signed).
std::optional<std::int64_t> negative_integer(const Json& value) {
    // The unsigned test comes before the signed read: 18446744073709551615 read as a signed value
    // would look like -1.
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

} // namespace

std::string argument_error(std::string_view command, std::string_view key, std::string_view detail) {
    std::string out = "invalid args `";
    out.append(key).append("` for command `").append(command).append("`: ").append(detail);
    return out;
}

std::string missing_key_detail(std::string_view command, std::string_view key) {
    std::string out = "command ";
    out.append(command).append(" missing required key ").append(key);
    return out;
}

// Scalars are shown with their value, while arrays, objects and byte arrays are named by kind
// only, so a large argument cannot swell the message. Strings go through dump, which adds the
// quotes and escapes control characters.
std::string describe_json(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
        return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
        return "string " + value.dump();
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    case Json::value_t::binary:
        return "byte array";
    case Json::value_t::discarded:
        break;
    }
    return "unit value";
}

// For a value of the wrong JSON kind: 1.5 for a u32 gives "invalid type: floating point `1.5`,
// expected u32".
std::string invalid_type_detail(const Json& found, std::string_view expected) {
    std::string out = "invalid type: " + describe_json(found) + ", expected ";
    out.append(expected);
    return out;
}

// For the right kind with an unacceptable value: -1 for a u32 gives "invalid value: integer `-1`,
// expected u32".
std::string invalid_value_detail(const Json& found, std::string_view expected) {
    std::string out = "invalid value: " + describe_json(found) + ", expected ";
    out.append(expected);
    return out;
}

std::string command_not_found_text(std::string_view name) {
    std::string out = "Command ";
    out.append(name).append(" not found");
    return out;
}

// Arguments that are not an object count as having no keys, so required keys are reported missing
// and optional ones are none. The pointer refers into args_ and is not owned by the caller; a key
// holding null is found and gives a non-null pointer.
const Json* ArgReader::find(std::string_view key) const {
    if (!args_.is_object()) {
        return nullptr;
    }
    auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
}

std::string ArgReader::error(std::string_view key, std::string_view detail) const {
    return argument_error(command_, key, detail);
}

// The command and key appear twice: key url of command open gives "invalid args `url` for command
// `open`: command open missing required key url".
std::string ArgReader::missing(std::string_view key) const {
    return error(key, missing_key_detail(command_, key));
}

namespace {

// Converters from one JSON value to a kind; the error is the detail of the argument error.
Result<std::string> as_text(const Json& v) {
    if (!v.is_string()) {
        return fail(invalid_type_detail(v, expect_text));
    }
    return v.get<std::string>();
}

Result<bool> as_boolean(const Json& v) {
    if (!v.is_boolean()) {
        return fail(invalid_type_detail(v, expect_boolean));
    }
    return v.get<bool>();
}

// Integers are accepted as well, so 5 becomes 5.0; a number in a string is not.
Result<double> as_f64(const Json& v) {
    if (!v.is_number()) {
        return fail(invalid_type_detail(v, expect_f64));
    }
    return v.get<double>();
}

// Only JSON integers pass; 3.0 is a float and is refused as a wrong type, although it is whole.
Result<std::uint32_t> as_u32(const Json& v) {
    if (!v.is_number_integer()) {
        return fail(invalid_type_detail(v, expect_u32));
    }
    // 4294967295 is the largest value accepted; 4294967296 is refused here instead of being cut to
    // 0 by the cast below.
    if (negative_integer(v) || v.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        return fail(invalid_value_detail(v, expect_u32));
    }
    return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

Result<std::uint64_t> as_u64(const Json& v) {
    if (!v.is_number_integer()) {
        return fail(invalid_type_detail(v, expect_u64));
    }
    // Without this check -1 would wrap to 18446744073709551615 and be accepted.
    if (negative_integer(v)) {
        return fail(invalid_value_detail(v, expect_u64));
    }
    return v.get<std::uint64_t>();
}

} // namespace

// Only a missing key counts as absent here. A null is handed to the converter, so for a text it is
// reported as a wrong type, not as a missing key.
template <class T, class Convert> Result<T> ArgReader::required(std::string_view key, Convert convert) const {
    const Json* v = find(key);
    if (!v) {
        return fail(missing(key));
    }
    auto value = convert(*v);
    if (!value) {
        return fail(error(key, value.error()));
    }
    return std::move(*value);
}

// Absent and null are none; any other value must convert.
template <class T, class Convert>
Result<std::optional<T>> ArgReader::optional(std::string_view key, Convert convert) const {
    const Json* v = find(key);
    if (!v || v->is_null()) {
        // A success that holds nothing, which callers must keep apart from the failure returned
        // below.
        return std::optional<T>();
    }
    auto value = convert(*v);
    if (!value) {
        return fail(error(key, value.error()));
    }
    return std::optional<T>(std::move(*value));
}

Result<std::string> ArgReader::text(std::string_view key) const {
    return required<std::string>(key, as_text);
}

Result<std::optional<std::string>> ArgReader::optional_text(std::string_view key) const {
    return optional<std::string>(key, as_text);
}

Result<bool> ArgReader::boolean(std::string_view key) const {
    return required<bool>(key, as_boolean);
}

Result<std::optional<bool>> ArgReader::optional_boolean(std::string_view key) const {
    return optional<bool>(key, as_boolean);
}

Result<double> ArgReader::f64(std::string_view key) const {
    return required<double>(key, as_f64);
}

Result<std::optional<double>> ArgReader::optional_f64(std::string_view key) const {
    return optional<double>(key, as_f64);
}

Result<std::uint32_t> ArgReader::u32(std::string_view key) const {
    return required<std::uint32_t>(key, as_u32);
}

Result<std::optional<std::uint64_t>> ArgReader::optional_u64(std::string_view key) const {
    return optional<std::uint64_t>(key, as_u64);
}

// All or nothing: the first item that is not a string fails the whole list, and the error names
// the key but not the item's position. An empty array gives an empty list.
Result<std::vector<std::string>> ArgReader::texts(std::string_view key) const {
    return required<std::vector<std::string>>(key, [](const Json& v) -> Result<std::vector<std::string>> {
        if (!v.is_array()) {
            return fail(invalid_type_detail(v, expect_sequence));
        }
        std::vector<std::string> out;
        out.reserve(v.size());
        for (const auto& item : v) {
            auto text = as_text(item);
            if (!text) {
                return fail(text.error());
            }
            out.push_back(std::move(*text));
        }
        return out;
    });
}

// The converter accepts everything, so a null is returned as a JSON null and only a missing key
// fails.
Result<Json> ArgReader::value(std::string_view key) const {
    return required<Json>(key, [](const Json& v) { return Result<Json>(v); });
}

// A null cannot be told from a missing key here; a command that needs the difference must use
// value.
Result<std::optional<Json>> ArgReader::optional_value(std::string_view key) const {
    return optional<Json>(key, [](const Json& v) { return Result<Json>(v); });
}

namespace {
// A channel for a caller that cannot open one: the messages go nowhere.
class NoChannel final : public platform::Channel {
  public:
    void send(Json) override {}
};
} // namespace

// The reference is parsed before the caller's ability to open channels is looked at, so a
// malformed one fails for every caller. On success the pointer is never null.
Result<std::shared_ptr<platform::Channel>> ArgReader::channel(std::string_view key) const {
    auto id = required<std::uint64_t>(key, [](const Json& v) -> Result<std::uint64_t> {
        auto text = as_text(v);
        if (!text) {
            return fail(text.error());
        }
        std::string_view digits(*text);
        std::uint64_t id = 0;
        bool ok = digits.starts_with(platform::channel_prefix);
        // The prefix may be cut off only once it is known to be there; removing more characters
        // than the view holds is undefined.
        if (ok) {
            digits.remove_prefix(platform::channel_prefix.size());
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
            // The number must fill the whole rest: 12 passes, while 12x stops early, an empty rest
            // has no digits, and a number beyond 64 bits sets ec.
            ok = !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
        }
        if (!ok) {
            return fail(invalid_value_detail(v, expect_channel));
        }
        return id;
    });
    if (!id) {
        return fail(id.error());
    }
    std::shared_ptr<platform::Channel> opened;
    // Both a caller without an opener and an opener that returns null end with the silent channel,
    // so commands can send without a null check.
    if (caller_.open_channel) {
        opened = caller_.open_channel(*id);
    }
    if (!opened) {
        opened = std::make_shared<NoChannel>();
    }
    return opened;
}

} // namespace qelt::host
