#pragma once

// The one result type of the host: a value, or the error text that a page sees.
// Inside the host a richer error may carry a category; at the command boundary it is a text.

#include <expected>
#include <string>

namespace qelt {

template <class T> using Result = std::expected<T, std::string>;

// A step that has no value but can fail.
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected(std::move(text));
}

} // namespace qelt
