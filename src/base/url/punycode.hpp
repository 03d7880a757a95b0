#pragma once

// Punycode (RFC 3492), the encoding of A-labels after their "xn--" prefix.

#include <optional>
#include <string>
#include <string_view>

namespace qelt::url::detail {

// Nothing when a value overflows (the label is then far longer than any host).
std::optional<std::string> punycode_encode(std::u32string_view input);
// Nothing for text that is not valid Punycode, or that decodes to more than `max_length` code points.
std::optional<std::u32string> punycode_decode(std::string_view input, std::size_t max_length);

} // namespace qelt::url::detail
