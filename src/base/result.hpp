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

// TRY(expression): the value of a `Result` (nothing for a `Status`), or, when it failed, returns
// its error from the enclosing function, which must return a `Result` or a `Status`:
//     auto text = TRY(read_text(path));
//     TRY(write_text(path, text));
#define TRY(expression)                                                                                      \
    __extension__({                                                                                          \
        auto qelt_try_result = (expression);                                                                 \
        if (!qelt_try_result)                                                                                \
            return std::unexpected(std::move(qelt_try_result.error()));                                      \
        std::move(qelt_try_result).value();                                                                  \
    })
