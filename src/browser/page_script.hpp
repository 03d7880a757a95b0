#pragma once

// The agent's page script and the pure pieces of a page call around it: the numbering
// attribute's name, the call script, and the decoding of the page's answer.
//
// The script (page_script.js beside this file, embedded at build time) is one function expression
// of (op, a, ATTR, ORIGIN) that answers the JSON text of {ok: true, v} or {ok: false, error}. The
// call script applies it to the operation, its arguments, the attribute name and the origin that a
// click or a typing must find (null for none); its value is that text.
// All functions here are pure and thread-safe.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/bridge.hpp"

namespace qelt::browser {

using platform::Json;

// The page's silence (no answer in time, or the view went away before it answered).
inline constexpr std::string_view page_silent_text =
    "Страница не ответила - возможно, она ещё загружается. Подожди (browser_wait) и повтори";
// An answer that is not the text the page script returns.
inline constexpr std::string_view page_wrong_answer_text = "Страница не ответила на запрос агента";
// A failure that the page reported without a message text.
inline constexpr std::string_view page_error_text = "Ошибка на странице";

// The script's source, exactly as page_script.js holds it (without a trailing line break).
std::string_view page_script();

// The name of the element-numbering attribute: "data-v" followed by the lower-case hexadecimal
// digits (no leading zeros) of `unix_nanos` XOR (`pid` shifted left by 20 bits).
std::string make_page_attr(std::uint64_t unix_nanos, std::uint32_t pid);

// "(" script ")(" op "," args "," attr "," origin ")", with `op`, `attr` and `origin` as JSON
// string literals (`origin` null when none) and `args` as compact JSON, exactly as given.
std::string call_script(std::string_view op, const Json& args, std::string_view attr,
                        const std::optional<std::string>& origin = std::nullopt);

// The most of an answer text that is read; a longer one is not the page script's.
inline constexpr std::size_t max_answer_bytes = 1 << 20;

// The call script's value, decoded: `v` of an answer whose `ok` is true (null without one); else
// its `error` text, "Ошибка на странице" when it has none, the JSON reader's description when the
// text is not JSON, and `page_wrong_answer_text` when the value is not a text at all or is longer
// than `max_answer_bytes`.
Result<Json> decode_page_answer(const Json& value);

} // namespace qelt::browser
