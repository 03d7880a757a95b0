#pragma once

// Reading a command's arguments by key, with the argument errors the pages see.
//
// Every argument is looked up by its key in the argument object; keys a command does not read are
// ignored. A failure is one text: "invalid args `KEY` for command `NAME`: " and a detail, the
// detail being "command NAME missing required key KEY" for an absent required key, or the JSON
// reader's own description ("invalid type: integer `5`, expected a string", "invalid value:
// integer `-1`, expected u32") for a value of the wrong kind or range.

#include "base/result.hpp"
#include "platform/bridge.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::host {

using platform::Json;

std::string argument_error(std::string_view command, std::string_view key, std::string_view detail);
std::string missing_key_detail(std::string_view command, std::string_view key);
// How the JSON reader names a value in its errors: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"abc\"", "sequence", "map".
std::string describe_json(const Json& value);
// "invalid type: <what was found>, expected <expected>".
std::string invalid_type_detail(const Json& found, std::string_view expected);
// "invalid value: <what was found>, expected <expected>".
std::string invalid_value_detail(const Json& found, std::string_view expected);
// The reply when no command has this name.
std::string command_not_found_text(std::string_view name);

// The argument object of one call. A payload that is not an object has no keys.
class ArgReader {
  public:
    ArgReader(std::string_view command, const Json& args, const platform::Caller& caller)
        : command_(command), args_(args), caller_(caller) {}

    Result<std::string> text(std::string_view key) const;
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    Result<std::optional<bool>> optional_boolean(std::string_view key) const;
    Result<double> f64(std::string_view key) const;
    Result<std::optional<double>> optional_f64(std::string_view key) const;
    Result<std::uint32_t> u32(std::string_view key) const;
    Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
    Result<std::vector<std::string>> texts(std::string_view key) const;
    // Any JSON value; null is the value null.
    Result<Json> value(std::string_view key) const;
    Result<std::optional<Json>> optional_value(std::string_view key) const;
    // The text "__CHANNEL__:<id>" opens the calling page's progress channel with that id.
    Result<std::shared_ptr<platform::Channel>> channel(std::string_view key) const;

    std::string_view command() const { return command_; }

  private:
    // The value under `key`, or none when the key is absent.
    const Json* find(std::string_view key) const;
    std::string error(std::string_view key, std::string_view detail) const;
    std::string missing(std::string_view key) const;
    template <class T, class Convert> Result<T> required(std::string_view key, Convert convert) const;
    template <class T, class Convert>
    Result<std::optional<T>> optional(std::string_view key, Convert convert) const;

    std::string_view command_;
    const Json& args_;
    const platform::Caller& caller_;
};

// The argument kinds as the command table lists them: each names its key, the C++ type the body
// receives and how it is read.
namespace arg {
#define QELT_ARG_KIND(Name, Type, reader)                                                                    \
    struct Name {                                                                                            \
        std::string_view key;                                                                                \
        using type = Type;                                                                                   \
        Result<type> read(const ArgReader& args) const { return args.reader(key); }                          \
    }
QELT_ARG_KIND(Text, std::string, text);
QELT_ARG_KIND(OptText, std::optional<std::string>, optional_text);
QELT_ARG_KIND(Bool, bool, boolean);
QELT_ARG_KIND(OptBool, std::optional<bool>, optional_boolean);
QELT_ARG_KIND(F64, double, f64);
QELT_ARG_KIND(OptF64, std::optional<double>, optional_f64);
QELT_ARG_KIND(U32, std::uint32_t, u32);
QELT_ARG_KIND(OptU64, std::optional<std::uint64_t>, optional_u64);
QELT_ARG_KIND(Texts, std::vector<std::string>, texts);
QELT_ARG_KIND(Value, Json, value);
QELT_ARG_KIND(OptValue, std::optional<Json>, optional_value);
QELT_ARG_KIND(Channel, std::shared_ptr<platform::Channel>, channel);
#undef QELT_ARG_KIND
} // namespace arg

} // namespace qelt::host
