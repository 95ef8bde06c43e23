// Both ways of reading a double accept and refuse the same texts, with the same values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/NumberText.h"

namespace {
struct Case {
    const char* text;
    bool ok;
    double value;
};

// 1.7976931348623157e308 is the largest finite double and must pass, while 1e400 is past it and is
// refused, not turned into infinity. For a refused text the value column is not used.
const Case kCases[] = {
    {"0", true, 0.0},        {"42", true, 42.0},
    {"-1.5", true, -1.5},    {".25", true, 0.25},
    {"3.", true, 3.0},       {"1e3", true, 1000.0},
    {"2.5E-2", true, 0.025}, {"1.7976931348623157e308", true, 1.7976931348623157e308},
    {"", false, 0.0},        {"-", false, 0.0},
    {"+1", false, 0.0},      {" 1", false, 0.0},
    {"1 ", false, 0.0},      {"0x10", false, 0.0},
    {"-0x1p3", false, 0.0},  {"1.5kg", false, 0.0},
    {"e5", false, 0.0},      {"1e400", false, 0.0},
    {"-1e400", false, 0.0},
};

TEST(NumberTextTest, BothParsersAgreeOnEveryCase) {
    for (const Case& c : kCases) {
        for (auto parse : {&NumberParse::ParseDouble, &NumberParse::ParseDoubleWithStrtod}) {
            // A value that no case yields, so the check below also proves that a refused text
            // leaves out untouched.
            double out = -7.0;
            EXPECT_EQ(parse(c.text, out), c.ok) << "'" << c.text << "'";
            EXPECT_DOUBLE_EQ(out, c.ok ? c.value : -7.0) << "'" << c.text << "'";
        }
    }
}

TEST(NumberTextTest, NonFiniteWordsParseAsNonFinite) {
    // Settings refuse these after parsing; both paths must at least read them alike.
    for (const char* text : {"inf", "-inf", "nan"}) {
        double a = 0.0, b = 0.0;
        ASSERT_TRUE(NumberParse::ParseDouble(text, a)) << text;
        ASSERT_TRUE(NumberParse::ParseDoubleWithStrtod(text, b)) << text;
        EXPECT_FALSE(std::isfinite(a));
        // Compared by kind and sign, because a nan is not equal even to itself.
        EXPECT_EQ(std::isnan(a), std::isnan(b));
        EXPECT_EQ(std::signbit(a), std::signbit(b));
    }
}

TEST(NumberTextTest, TextNeedNotEndInNul) {
    const std::string buffer = "12.5999";
    double out = 0.0;
    // The view covers only "12.5", but the digits 999 follow it directly in memory. Reading on
    // past the end of the view would give 12.5999.
    ASSERT_TRUE(NumberParse::ParseDoubleWithStrtod(std::string_view(buffer).substr(0, 4), out));
    EXPECT_DOUBLE_EQ(out, 12.5);
}
}  // namespace
