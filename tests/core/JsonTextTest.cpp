// Reading JSON from outside: syntax errors, numbers past a double and nesting past the
// limit all come back as a line, a column and a reason, never as an exception.
#include <gtest/gtest.h>

#include <string>

#include "core/JsonText.h"

namespace {

// Writes open depth times, inner once, then close depth times. Depth counts repeats, not levels:
// 300 times {"k": [ opens 600 levels. An empty close leaves the text unclosed.
std::string Nested(const std::string& open, int depth, const std::string& inner, const std::string& close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(JsonText, RefusedTextsGiveTheirPlaceAndReason) {
    struct Case {
        const char* what;
        std::string text;
        const char* place;
        const char* reason;
    };
    // A number overflow is placed at the number's last character: in {"a": -1e400} the number
    // fills columns 7 to 12. A depth error is placed at the bracket that opens level 513. Each
    // {"x": takes five characters, so that is column 512 * 5 + 1 = 2561; {"k": [ opens two levels
    // in seven characters, so it is 256 * 7 + 1 = 1793.
    const Case cases[] = {
        {"number past a double", "1e400", "line 1, column 5",
         "not valid JSON: number overflow parsing '1e400'"},
        {"negative number past a double", R"({"a": -1e400})", "line 1, column 12",
         "not valid JSON: number overflow parsing '-1e400'"},
        {"huge exponent", "[1,\n 123e100000]", "line 2, column 11",
         "not valid JSON: number overflow parsing '123e100000'"},
        {"syntax", "{\"a\": 1,,}", "line 1, column 9",
         "not valid JSON: syntax error while parsing object key - unexpected ','; expected string literal"},
        {"empty", "", "line 1, column 1",
         "not valid JSON: syntax error while parsing value - unexpected end of input; expected '[', '{', or "
         "a "
         "literal"},
        {"trailing text", "{} x", "line 1, column 4",
         "not valid JSON: syntax error while parsing value - invalid literal; last read: '{} x'; expected "
         "end of input"},
        {"arrays too deep", Nested("[", 513, "", "]"), "line 1, column 513", "nested deeper than 512 levels"},
        {"objects too deep", Nested("{\"x\":", 600, "1", "}"), "line 1, column 2561",
         "nested deeper than 512 levels"},
        {"far too deep to parse at all", Nested("[", 100000, "", "]"), "line 1, column 513",
         "nested deeper than 512 levels"},
        {"deep and unclosed", Nested("{\"k\": [", 300, "", ""), "line 1, column 1793",
         "nested deeper than 512 levels"},
    };
    for (const Case& c : cases) {
        // Starts as a number, so the null check below proves that a refused text resets out.
        Json out = 7;
        JsonText::Error error;
        EXPECT_FALSE(JsonText::Parse(c.text, out, error)) << c.what;
        EXPECT_EQ(error.Place(), c.place) << c.what;
        EXPECT_EQ(error.reason, c.reason) << c.what;
        EXPECT_TRUE(out.is_null()) << c.what;
    }
}

TEST(JsonText, DepthIsCountedOutsideStringsUpToTheLimit) {
    Json out;
    JsonText::Error error;
    // Exactly 512 levels still pass; the table above has 513 refused.
    ASSERT_TRUE(JsonText::Parse(Nested("[", 512, "", "]"), out, error)) << error.reason;
    // With a limit of 3, the object and the two arrays of "b" use it up. One bracket counted
    // inside a string, or after the escaped quote, would refuse the text.
    EXPECT_TRUE(JsonText::Parse(R"({"a": "[[[[{{{{", "b": [["\"[[["]]})", out, error, 3)) << error.reason;
    EXPECT_EQ(out["b"][0][0], "\"[[[");
    EXPECT_FALSE(JsonText::Parse("{\"a\": \"[[[[\",\n \"b\": [[\"]\", [1]]]}", out, error, 3));
    EXPECT_EQ(error.Place(), "line 2, column 14");
    EXPECT_EQ(error.reason, "nested deeper than 3 levels");
}

}  // namespace
