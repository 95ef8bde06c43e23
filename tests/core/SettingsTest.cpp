#include <gtest/gtest.h>

#include "core/Settings.h"

TEST(SettingsTest, LoadsTypedValuesAndOverridesByType) {
    Settings s;
    ASSERT_EQ(s.LoadText(R"({"a.url": "http://x/", "a.cap": 5, "a.on": false})"), "");
    EXPECT_EQ(s.GetString("a.url"), "http://x/");
    EXPECT_EQ(s.GetNumber("a.cap"), 5.0);
    EXPECT_FALSE(s.GetBool("a.on", true));
    EXPECT_EQ(s.Override("a.cap=2.5"), "");
    EXPECT_EQ(s.Override("a.on=true"), "");
    EXPECT_EQ(s.Override("a.url=http://y/?q=1"), "");
    EXPECT_EQ(s.GetNumber("a.cap"), 2.5);
    EXPECT_TRUE(s.GetBool("a.on"));
    EXPECT_EQ(s.GetString("a.url"), "http://y/?q=1");
}

TEST(SettingsTest, RefusesBadFilesAndOverrides) {
    Settings s;
    EXPECT_EQ(s.LoadText("[1]", "f.json"), "f.json: at /: settings are a JSON object of name to value");
    EXPECT_EQ(s.LoadText(R"({"x": [1]})", "f.json"),
              "f.json: at /x: a setting's value is text, a number or true/false");
    EXPECT_NE(s.LoadText("{", "f.json").find("not valid JSON"), std::string::npos);
    EXPECT_EQ(s.LoadText("{\"cap\": 5,\n \"big\": 1e400}", "f.json"),
              "f.json: at line 2, column 13: not valid JSON: number overflow parsing '1e400'");
    EXPECT_EQ(s.LoadText(std::string(600, '[') + std::string(600, ']'), "f.json"),
              "f.json: at line 1, column 513: nested deeper than 512 levels");
    ASSERT_EQ(s.LoadText(R"({"n": 1, "b": true})"), "");
    struct Case {
        const char* assignment;
        const char* error;
    };
    for (Case c :
         {Case{"nope=1", "--set nope: no such setting (game settings lists them)"},
          Case{"n=abc", "--set n: wants a number, not 'abc'"}, Case{"n=", "--set n: wants a number, not ''"},
          Case{"b=yes", "--set b: wants true or false, not 'yes'"},
          Case{"novalue", "--set wants NAME=VALUE, not 'novalue'"}}) {
        EXPECT_EQ(s.Override(c.assignment), c.error) << c.assignment;
    }
    EXPECT_EQ(s.GetNumber("n"), 1.0);
    // Undeclared or mistyped reads fall back rather than crash.
    EXPECT_EQ(s.GetString("n", "fb"), "fb");
}
