#pragma once

// Reading and writing JSON texts fast, for the large messages of the pages' bridge.
//
// Reading: simdjson validates and unescapes the text (UTF-8 checked, surrogate
// escapes paired), and the tree is built straight into nlohmann values, one copy of each string.
// Whatever simdjson does not take (numbers outside its range, nesting past `max_depth`, any
// error) is left to nlohmann's parser, so a text is taken or refused exactly as nlohmann alone
// would, only faster for the texts the pages send.
//
// Writing: the text nlohmann's `dump()` gives (compact, UTF-8 kept, invalid UTF-8 replaced by
// U+FFFD), with the long runs of plain text in strings copied whole.
//
// Pure functions; any thread.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qelt::json {

enum class ReadFailure { invalid, too_deep };

struct ReadResult {
    std::optional<nlohmann::json> value;
    ReadFailure failure = ReadFailure::invalid; // why `value` is empty
};

// The value of `text`; with `max_depth`, a text whose arrays and objects nest deeper than that is
// refused as too_deep without being parsed.
ReadResult read(std::string_view text, int max_depth);

// Appends the JSON text of `value` to `out`.
void write(const nlohmann::json& value, std::string& out);

// Whether `text` is valid UTF-8 (checked with SIMD).
bool valid_utf8(std::string_view text);

} // namespace qelt::json
