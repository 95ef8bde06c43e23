// The settings table: defaults from the rows, the file and --set checked against each
// row's type, and the typed accessors reading what they changed.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/Settings.h"

namespace {
// Checks the settings table through its public calls: defaults, loading a JSON text, single
// NAME=VALUE overrides and the accessors that read the result. LoadText and Override return an
// error text that is empty on success, and a refused input must leave every value as it was.
// Listing flattens a Settings object into one text, so two of them can be compared whole. The
// refusal tests use it against a freshly made object.
std::string Listing(const Settings& s) {
    std::string text;
    for (const Settings::Listed& listed : s.List()) text += listed.name + "=" + listed.value + "\n";
    return text;
}
}  // namespace

TEST(SettingsTest, EveryRowStartsAtItsDefaultAndListsWithItsHelp) {
    const Settings s;
    std::set<std::string> names;
    for (const Settings::Listed& listed : s.List()) {
        SCOPED_TRACE(listed.name);
        EXPECT_TRUE(names.insert(listed.name).second) << "a name has one row";
        const Settings::Row* row = Settings::FindRow(listed.name);
        // Stops the test here on a missing row, because the lines below read through the pointer.
        ASSERT_NE(row, nullptr);
        EXPECT_NE(std::string(row->help), "");
        // A listed value reads back through --set as the same value.
        Settings copy;
        EXPECT_EQ(copy.Override(listed.name + "=" + listed.value), "");
        // The row's id serves as an index into the list, so List must keep its entries in id
        // order.
        EXPECT_EQ(copy.List()[static_cast<size_t>(row->id)].value, listed.value);
    }
    // Names were found to be unique above, so equal counts mean that no row is left out of the
    // list.
    EXPECT_EQ(names.size(), Settings::Rows().size());
}

TEST(SettingsTest, TheFileAndOverridesChangeValuesByTheirRowsType) {
    Settings s;
    ASSERT_EQ(s.LoadText(R"({"promo.storeHost": "store.test", "promo.port": 5000, "ads.sandboxFill": false,
                            "ads.sandboxLatency": 2})"),
              "");
    EXPECT_EQ(s.PromoStoreHost(), "store.test");
    EXPECT_EQ(s.PromoPort(), 5000);
    EXPECT_FALSE(s.AdsSandboxFill());
    EXPECT_EQ(s.AdsSandboxLatency(), 2.0) << "a whole number is a number";
    EXPECT_EQ(s.MenuPrivacyPolicyURL(), Settings().MenuPrivacyPolicyURL())
        << "what the file leaves out keeps its value";
    EXPECT_EQ(s.Override("ads.sandboxLatency=0.25"), "");
    EXPECT_EQ(s.Override("ads.sandboxFill=true"), "");
    // The value contains an equals sign itself, so the text must be split at the first one.
    EXPECT_EQ(s.Override("promo.fetchURL=http://y/?q=1"), "");
    // Zero is taken like any other whole number; this setting has no lower bound above it.
    EXPECT_EQ(s.Override("promo.port=0"), "");
    EXPECT_EQ(s.AdsSandboxLatency(), 0.25);
    EXPECT_TRUE(s.AdsSandboxFill());
    EXPECT_EQ(s.PromoFetchURL(), "http://y/?q=1");
    EXPECT_EQ(s.PromoPort(), 0);
}

TEST(SettingsTest, ThePromotionListComesFromTheBundledServerUnlessAnAddressIsSet) {
    Settings s;
    ASSERT_EQ(s.Override("promo.port=5123"), "");
    EXPECT_EQ(s.PromoListAddress(), "http://127.0.0.1:5123/promo/apps.json");
    // The port set above is still 5123, so this shows that a set address wins over it.
    ASSERT_EQ(s.Override("promo.fetchURL=https://promo.example.org/list.json"), "");
    EXPECT_EQ(s.PromoListAddress(), "https://promo.example.org/list.json");
}

TEST(SettingsTest, RefusesBadFilesWithThePlaceAndTheReasonAndKeepsItsValues) {
    struct Case {
        const char* text;
        // Null means that the rest of the message is the JSON parser's own wording, so only its
        // beginning is compared.
        const char* error;
    };
    // In the third case a valid port comes before the bad value and must not be kept, so a file
    // counts as a whole or not at all. 3000000000 is a whole number but larger than 2147483647,
    // the most a 32-bit int holds.
    for (Case c : {
             Case{"[1]", "f.json: at /: settings are a JSON object of name to value"},
             Case{R"({"no.such": 1})", "f.json: at /no.such: no such setting (game settings lists them)"},
             Case{R"({"promo.port": 5000, "ads.sandboxFill": "yes"})",
                  "f.json: at /ads.sandboxFill: wants true or false"},
             Case{R"({"promo.port": 1.5})", "f.json: at /promo.port: wants a whole number"},
             Case{R"({"promo.port": 3000000000})", "f.json: at /promo.port: wants a whole number"},
             Case{R"({"promo.port": "80"})", "f.json: at /promo.port: wants a whole number"},
             Case{R"({"ads.sandboxLatency": [1]})", "f.json: at /ads.sandboxLatency: wants a number"},
             Case{R"({"promo.storeHost": 7})", "f.json: at /promo.storeHost: wants text"},
             Case{"{\"ads.sandboxLatency\": 5,\n \"big\": 1e400}",
                  "f.json: at line 2, column 13: not valid JSON: number overflow parsing '1e400'"},
             Case{"{", nullptr},
         }) {
        SCOPED_TRACE(c.text);
        Settings s;
        const std::string error = s.LoadText(c.text, "f.json");
        if (c.error)
            EXPECT_EQ(error, c.error);
        else
            EXPECT_NE(error.find("f.json: at line 1, column 2: not valid JSON"), std::string::npos) << error;
        EXPECT_EQ(Listing(s), Listing(Settings())) << "a refused file changes nothing";
    }
}

TEST(SettingsTest, RefusesOverridesThatDoNotFitTheirRow) {
    // Shared by the cases, unlike the fresh object per file above, so a change let through by any
    // of them is still there for the comparison at the end.
    Settings s;
    struct Case {
        const char* assignment;
        const char* error;
    };
    // An empty value is not read as zero, and an assignment needs both a name and an equals sign,
    // so "novalue" and "=1" get the same kind of message.
    for (Case c :
         {Case{"nope=1", "--set nope: no such setting (game settings lists them)"},
          Case{"ads.sandboxLatency=abc", "--set ads.sandboxLatency: wants a number, not 'abc'"},
          Case{"ads.sandboxLatency=", "--set ads.sandboxLatency: wants a number, not ''"},
          Case{"promo.port=1.5", "--set promo.port: wants a whole number, not '1.5'"},
          Case{"promo.port=99999999999", "--set promo.port: wants a whole number, not '99999999999'"},
          Case{"ads.sandboxFill=yes", "--set ads.sandboxFill: wants true or false, not 'yes'"},
          Case{"novalue", "--set wants NAME=VALUE, not 'novalue'"},
          Case{"=1", "--set wants NAME=VALUE, not '=1'"}}) {
        EXPECT_EQ(s.Override(c.assignment), c.error) << c.assignment;
    }
    EXPECT_EQ(Listing(s), Listing(Settings())) << "a refused override changes nothing";
}
