/*
 * Checks both directions of the agent's exchange with a web page: the script text sent in and the
 * answer that comes back. The embedded script is compared with its source file, then wrapped in a
 * call that carries the operation, its arguments, an attribute name and an optional origin. The
 * page replies with JSON held in a string, which is decoded to a value or an error. The expected
 * strings are exact, so a change in quoting or argument order shows up here.
 */
#include "browser/page_script.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace qelt::browser {
namespace {

TEST(PageScript, IsTheSourceFileWithoutItsLastLineBreak) {
    // Binary mode keeps the bytes as they are on disk, since the comparison below is exact. A file
    // that cannot be opened reads as empty and is caught by the assertion.
    std::ifstream in(QELT_SOURCE_DIR "/src/browser/page_script.js", std::ios::binary);
    std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(file.empty());
    if (file.ends_with('\n'))
        file.pop_back();
    EXPECT_EQ(page_script(), file);
    EXPECT_TRUE(page_script().starts_with("function (op, a, ATTR, ORIGIN) {"));
    EXPECT_TRUE(page_script().ends_with('}'));
}

TEST(PageScript, AttributeNameIsTimeXorShiftedPidInLowerHex) {
    EXPECT_EQ(make_page_attr(0, 0), "data-v0");
    // The process id is shifted left by 20 bits: 1 becomes 0x100000, and XOR with 0x1234 gives
    // 0x101234. There is no zero padding.
    EXPECT_EQ(make_page_attr(0x1234, 1), "data-v101234");
    EXPECT_EQ(make_page_attr(0xABCDEF, 0), "data-vabcdef");
    // The id must be widened to 64 bits before the shift. The shifted value is then
    // 0x000ffffffff00000, and XOR with all ones leaves fff00000000fffff.
    EXPECT_EQ(make_page_attr(~0ull, ~0u), "data-vfff00000000fffff");
    // A present-day clock gives 16 digits.
    EXPECT_EQ(make_page_attr(1'798'000'000'000'000'000ull, 4242).size(), 6u + 16u);
}

TEST(PageScript, CallScriptAppliesTheScriptToJsonArguments) {
    // The parentheses turn the function into an expression that can be called at once. The last
    // argument is null when no origin is given.
    const std::string head = "(" + std::string(page_script()) + ")(";
    struct Case {
        std::string op;
        Json args;
        std::string tail;
    };
    const Case cases[] = {
        {"read", Json{{"maxChars", 500}}, R"("read",{"maxChars":500},"data-v1f",null))"},
        {"state", Json::object(), R"("state",{},"data-v1f",null))"},
        {"state", nullptr, R"("state",null,"data-v1f",null))"},
        {"type", Json::array({1, "x"}), R"("type",[1,"x"],"data-v1f",null))"},
        {"a\"b\\c\n\x01", Json{{"text", "Привет, \"мир\"\t"}},
         R"("a\"b\\c\n\u0001",{"text":"Привет, \"мир\"\t"},"data-v1f",null))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call_script(c.op, c.args, "data-v1f"), head + c.tail) << c.op;
    }
    // The origin a click must find goes as a JSON text.
    EXPECT_EQ(call_script("click", Json{{"target", 1}}, "data-v1f", "http://[::1]:8080"),
              head + R"("click",{"target":1},"data-v1f","http://[::1]:8080"))");
}

TEST(PageScript, AnswersDecodeByTheirForm) {
    struct Case {
        const char* name;
        Json value;
        Result<Json> want;
    };
    // Only a string is accepted as an answer, so an object with the right fields is still refused.
    // Inside it "ok" must be the boolean true: the text "true" leads to the error path, where an
    // "error" that is not a string gives the general message.
    const Case cases[] = {
        {"value", R"({"ok":true,"v":{"x":1}})", Json{{"x", 1}}},
        {"no value", R"({"ok":true})", Json(nullptr)},
        {"false value", R"({"ok":true,"v":false})", Json(false)},
        {"error", R"({"ok":false,"error":"Нет действия State"})", fail("Нет действия State")},
        {"empty error", R"({"ok":false,"error":""})", fail("")},
        {"numeric error", R"({"ok":false,"error":5})", fail("Ошибка на странице")},
        {"ok as text", R"({"ok":"true","error":"x","v":1})", fail("x")},
        {"ok as text, no error", R"({"ok":"true","v":1})", fail("Ошибка на странице")},
        {"array", R"([1,2])", fail("Ошибка на странице")},
        {"null content", "null", fail("Ошибка на странице")},
        {"number content", " 7 ", fail("Ошибка на странице")},
        {"object, not text", Json{{"ok", true}}, fail("Страница не ответила на запрос агента")},
        {"null", Json(nullptr), fail("Страница не ответила на запрос агента")},
        {"number", Json(3), fail("Страница не ответила на запрос агента")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_page_answer(c.value), c.want) << c.name;
    }
}

TEST(PageScript, ContentThatIsNotJsonGivesTheReadersDescription) {
    auto got = decode_page_answer(Json("not json"));
    ASSERT_FALSE(got);
    // The description is the JSON reader's own, so only a fragment is matched, and it must not be
    // replaced by either fixed text.
    EXPECT_NE(got.error().find("parse error"), std::string::npos) << got.error();
    EXPECT_NE(got.error(), page_wrong_answer_text);
    EXPECT_NE(got.error(), page_error_text);
}

} // namespace
} // namespace qelt::browser
