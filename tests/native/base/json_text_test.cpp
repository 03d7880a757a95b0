/*
 * Holds the project's JSON reader and writer to the behaviour of nlohmann's library, which serves
 * as the reference. The reader is given valid and malformed texts and must agree on acceptance,
 * values and number types; its own nesting limit, passed with each call, is tested separately. The
 * writer must append exactly the text that nlohmann's dump gives, with invalid UTF-8 replaced.
 */
#include "base/json_text.hpp"

#include <gtest/gtest.h>

namespace qelt::json {
namespace {

using nlohmann::json;

// The fast reader takes and refuses exactly what nlohmann's parser does, with the same values
// and the same kinds of number.
TEST(JsonRead, AgreesWithNlohmann) {
    // No text is marked as valid or not: the reference parser decides, so a new case needs only
    // its text.
    for (const std::string text : {
             R"({"a":1,"b":-2,"c":1.5,"d":"x","e":[true,false,null],"f":{}})",
             R"({"big":18446744073709551615,"neg":-9223372036854775808,"float":1e300})",
             R"({"beyond":123456789012345678901,"tiny":5e-324,"exp":1E+2,"zero":0})",
             R"({"k":1,"k":2})",
             R"(["\u00e9\ud83d\ude00\n\t\"\\\/", "Привет", "\u0000"])",
             R"("text")",
             "  [1, 2 ,3 ]  ",
             R"({"lone":"\ud800"})",
             R"({"lowfirst":"\udc00\ud800"})",
             R"({"n":1e309})",
             R"({"n":-1e309})",
             R"({"n":01})",
             R"({"n":1.})",
             R"({"n":+1})",
             "{\"bad\":\"\xff\"}",
             "{\"overlong\":\"\xc0\xaf\"}",
             "{\"ctl\":\"a\x01\"}",
             R"({"a":1,})",
             R"([1,2)",
             R"({"a":1} x)",
             "",
             "nul",
         }) {
        // The false turns exceptions off, so a refused text comes back as a discarded value that
        // can be tested below.
        const auto expected = json::parse(text, nullptr, false);
        // The limit of 256 is far above the nesting of these texts, so a refusal here can't come
        // from depth.
        const auto got = read(text, 256);
        if (expected.is_discarded()) {
            EXPECT_FALSE(got.value) << text;
            EXPECT_EQ(got.failure, ReadFailure::invalid) << text;
            continue;
        }
        ASSERT_TRUE(got.value) << text;
        EXPECT_EQ(got.value->dump(), expected.dump()) << text;
        // Kinds of number matter to the commands (is_number_unsigned and the like).
        auto kinds = [](const json& v) {
            // Lists the type of each value, parents before children, one digit each:
            // {"a":1,"b":-2} gives "165" for object, unsigned and signed integer. The dumps alone
            // would miss a 1 stored as signed, as it prints the same.
            std::string out;
            // A lambda can't name itself, so it gets itself as the first argument in order to
            // recurse.
            auto walk = [&](auto& self, const json& x) -> void {
                out += std::to_string(static_cast<int>(x.type()));
                if (x.is_structured())
                    for (const auto& c : x)
                        self(self, c);
            };
            walk(walk, v);
            return out;
        };
        EXPECT_EQ(kinds(*got.value), kinds(expected)) << text;
    }
}

TEST(JsonRead, RefusesTextsNestedDeeperThanTheLimit) {
    // nested(3) is "[[[]]]". A depth equal to the limit is accepted and one more is refused, as
    // the 8 and 9 below show.
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(read(nested(8), 8).value);
    EXPECT_EQ(read(nested(9), 8).failure, ReadFailure::too_deep);
    EXPECT_EQ(read(nested(100000), 256).failure, ReadFailure::too_deep);
    // Brackets inside strings do not count; a large text takes the same way.
    EXPECT_TRUE(read("[\"" + std::string(1000, '[') + "\"]", 2).value);
    // The object itself counts as a level: 1 + 4 brackets just fit the limit of 5, while the 1 + 5
    // further down exceed it. The string of 1,048,576 characters makes the text large.
    const auto big = read("{\"data\":\"" + std::string(1 << 20, 'x') + "\",\"deep\":" + nested(4) + "}", 5);
    ASSERT_TRUE(big.value);
    EXPECT_EQ((*big.value)["data"].get_ref<const std::string&>().size(), 1u << 20);
    EXPECT_EQ(read("{\"data\":\"" + std::string(1 << 20, 'x') + "\",\"deep\":" + nested(5) + "}", 5).failure,
              ReadFailure::too_deep);
}

TEST(JsonWrite, GivesNlohmannsText) {
    // The string with a zero byte gives its length of 12, since a plain literal would end at that
    // byte. The lowest 64-bit integer is written as a subtraction because its positive counterpart
    // doesn't fit the type.
    const json values[] = {
        json::parse(R"({"b":[1,-2,3.25,1e300,true,false,null],"a":{"":"","x":{}},"c":[]})"),
        json("quote \" backslash \\ controls \b\f\n\r\t\x01\x1f\x7f end"),
        json("Привет, \xf0\x9f\x98\x80 and U+2028 \xe2\x80\xa8"),
        json(std::string("nul \0 inside", 12)),
        // Invalid UTF-8 is replaced, never thrown.
        json("0123456789abcdef\xd0\x9f\xd1\x80 \xff after whole words"),
        json(""),
        json("bad \xff byte, cut \xd0, surrogate \xed\xa0\x80, overlong \xc0\xaf"),
        json{{"key \xff", "v"}, {"k\n", json::array({"\xe2\x82"})}},
        json(18446744073709551615u),
        json(-9223372036854775807 - 1),
        json(0.1),
        json(nullptr),
        json(std::string(100000, 'x') + "\"" + std::string(100000, 'y')),
    };
    for (const auto& v : values) {
        // Starting with text in `out` shows that write appends and doesn't overwrite.
        std::string out = "prefix:";
        write(v, out);
        // Compact output with non-ASCII characters left as they are. The failure message escapes
        // them instead and is cut to 200 characters, so the long strings don't flood the log.
        EXPECT_EQ(out, "prefix:" + v.dump(-1, ' ', false, json::error_handler_t::replace))
            << v.dump(-1, ' ', true, json::error_handler_t::replace).substr(0, 200);
    }
}

} // namespace
} // namespace qelt::json
