#pragma once

// Unicode text helpers of the agent browser (libunistring). Ill-formed UTF-8 counts as U+FFFD.
// Pure functions; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace qelt::browser {

// Without the characters of the Unicode White_Space property at either end.
std::string_view trim_white_space(std::string_view text);
// The full Unicode lower-case mapping, the final-sigma rule included.
std::string lower_case(std::string_view text);
// The first `count` code points.
std::string first_code_points(std::string_view text, std::size_t count);

} // namespace qelt::browser
