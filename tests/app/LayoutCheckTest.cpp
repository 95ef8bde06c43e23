// The layout check: what it rejects on small screens made for it, and that every shipped
// scene passes it at every shape, with and without a banner, in every language.
#include <gtest/gtest.h>

#include <map>

#include "app/LayoutCheck.h"
#include "core/TextTable.h"
#include "core/UISystem.h"
#include "platform/render/FontAtlas.h"
#include "tests/support/TestEngine.h"

namespace {
// Tests the layout check from both sides: canvases built as JSON text must give a named finding or
// none at all, and the scenes of the build list must give none in each language. Small screens go
// through Screen into a TestEngine, then the banner is assumed, then CheckScreen reads the result
// with the shared font; that order matters because the check works on the loaded scene. The
// shipped scenes go through CheckSceneLayout instead, which takes the scene's name and the
// options. The font is loaded on first use and kept for the later tests.
const FontAtlas& Font() {
    static std::unique_ptr<FontAtlas> font = [] {
        std::string error;
        auto f = FontAtlas::Load(FontAtlas::kDefaultFontPath, error);
        EXPECT_NE(f, nullptr) << error;
        return f;
    }();
    return *font;
}

// One canvas at 1280x720 with the given widgets, each {name, x, y, w, h, text, fontSize}.
std::string Screen(const std::string& widgets) {
    // Widgets go in as raw JSON, so the caller puts the commas between them; a missing or extra
    // one breaks the whole scene.
    return R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" + widgets +
           "]}]}";
}
std::string ButtonAt(const std::string& name, float x, float y, float w, float h) {
    // The name is not escaped, so it must hold no quote or backslash. The position counts from the
    // middle of the canvas: x 620 with width 200 reaches 720, past the right edge at 640.
    return R"({"name": ")" + name + R"(", "components": [{"type": "RectPlacement", "anchoredPosition": [)" +
           std::to_string(x) + "," + std::to_string(y) + R"(], "size": [)" + std::to_string(w) + "," +
           std::to_string(h) + R"(]}, {"type": "Image"}, {"type": "Button"}]})";
}
std::string TextAt(const std::string& name, float w, float h, const std::string& text, int fontSize) {
    return R"({"name": ")" + name + R"(", "components": [{"type": "RectPlacement", "size": [)" +
           std::to_string(w) + "," + std::to_string(h) + R"(]}, {"type": "Text", "text": ")" + text +
           R"(", "fontSize": )" + std::to_string(fontSize) + "}]}";
}
}  // namespace

TEST(LayoutCheckTest, RejectsWhatAPlayerCouldNotUseOrRead) {
    struct Case {
        const char* what;
        std::string widgets;
        bool banner;
        const char* object;
        const char* reason;
    };
    // A spans x from -100 to 100 and B from 0 to 200, so they share a strip 100 wide. The badge is
    // 100 by 100 over a button of 80 by 80 and comes later in the list, so nothing of the button
    // shows.
    const Case cases[] = {
        {"a button in the top band while a banner shows", ButtonAt("Top", 0, 320, 200, 60), true,
         "/Canvas/Top", "lies under the banner band"},
        {"two buttons on top of one another",
         ButtonAt("A", 0, 0, 200, 80) + "," + ButtonAt("B", 100, 20, 200, 80), false, "/Canvas/A",
         "overlaps /Canvas/B"},
        {"a text too long for its box", TextAt("Label", 120, 30, "A sentence far too long for its box", 28),
         false, "/Canvas/Label", "clips its text"},
        {"a button half off the right edge", ButtonAt("Edge", 620, 0, 200, 60), false, "/Canvas/Edge",
         "runs off the screen"},
        {"a small button under a small opaque badge",
         ButtonAt("Small", 0, 0, 80, 80) +
             R"(,{"name": "Badge", "components": [{"type": "RectPlacement", "size": [100, 100]}, {"type": "Image"}]})",
         false, "/Canvas/Small", "is hidden under /Canvas/Badge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestEngine t;
        t.Load(Screen(c.widgets));
        t.engine().GetService<UISystem>()->AssumeBanner(c.banner);
        const auto findings = CheckScreen(t.engine(), Font());
        bool found = false;
        std::string all;
        for (const LayoutFinding& f : findings) {
            all += f.object + ": " + f.reason + "\n";
            // The object must match exactly but the reason only in part, and findings besides the
            // expected one do not fail the case.
            found = found || (f.object == c.object && f.reason.find(c.reason) != std::string::npos);
        }
        EXPECT_TRUE(found) << all;
    }
}

TEST(LayoutCheckTest, PassesAScreenThatHolds) {
    TestEngine t;
    // Apart, inside the screen, below the band, the text fits (it may wrap), and a
    // dialog's own buttons sit on its panel without counting as hidden.
    t.Load(Screen(
        ButtonAt("A", -300, 0, 200, 80) + "," + ButtonAt("B", 300, 0, 200, 80) + "," +
        TextAt("Label", 300, 80, "Park in the marked spot", 28) + "," +
        R"({"name": "Dialog", "components": [{"type": "RectPlacement", "size": [800, 500]}, {"type": "Image"}],
                      "children": [)" +
        ButtonAt("Ok", 0, -150, 200, 70) + "]}"));
    // The same loaded screen is checked twice, so only the assumed banner differs.
    for (bool banner : {false, true}) {
        t.engine().GetService<UISystem>()->AssumeBanner(banner);
        for (const LayoutFinding& f : CheckScreen(t.engine(), Font()))
            ADD_FAILURE() << (banner ? "banner: " : "") << f.object << ": " << f.reason;
    }
}

TEST(LayoutCheckTest, EveryShippedScreenHoldsAtEveryShapeAndLanguage) {
    TestEngine t;
    const std::vector<std::string> scenes = t.engine().BuildList();
    const std::string assets = DefaultAssetsDir();
    const std::vector<std::string> languages = TextTable::Languages(assets);
    // With a single language the loop below would say nothing about translated texts.
    ASSERT_GE(languages.size(), 2u) << "English and a second language";
    std::map<std::string, std::vector<std::string>> byShape;
    // Indexing creates an empty list, so a shape without findings still gets its turn in the last
    // loop.
    for (const ScreenShape& shape : LayoutShapes()) byShape[shape.Name()];
    for (const std::string& language : languages) {
        LayoutCheckOptions options;
        options.settingOverrides = {"ui.language=" + language};
        for (const std::string& scene : scenes)
            for (const LayoutFinding& f : CheckSceneLayout(scene, Font(), options))
                byShape[f.shape].push_back(language + " " + f.Text());
    }
    for (const auto& [shape, findings] : byShape) {
        SCOPED_TRACE(shape);
        std::string all;
        for (const std::string& f : findings) all += f + "\n";
        EXPECT_TRUE(findings.empty()) << all;
    }
}
