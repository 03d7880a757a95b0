#pragma once

// Links of the program's URL scheme `qelt`, from a second launch or the desktop's URL handler.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qelt::host {

namespace deep_link {
struct Ignore {
    bool operator==(const Ignore&) const = default;
};
struct ShowMain {
    bool operator==(const ShowMain&) const = default;
};
// A sign-in result: stored for auth_callback_take, main shown, auth-callback sent.
struct SignIn {
    std::string url; // the serialised link
    bool operator==(const SignIn&) const = default;
};
using Kind = std::variant<Ignore, ShowMain, SignIn>;
} // namespace deep_link

// What a link asks for: nothing for text that is no URL or another scheme.
deep_link::Kind classify_deep_link(std::string_view text);

// The deep link among a second launch's arguments: the first longer than 4 bytes that begins
// with "qelt:" (case-sensitive); none means "show main".
std::optional<std::string> deep_link_argument(const std::vector<std::string>& args);

} // namespace qelt::host
