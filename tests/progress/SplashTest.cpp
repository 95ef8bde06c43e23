// The splash screen's typing and hand-over to the main menu, and the silent text typer.
#include <gtest/gtest.h>

#include "core/AudioSource.h"
#include "core/UI.h"
#include "progress/Splash.h"
#include "progress/TextTyper.h"
#include "support/TestEngine.h"

namespace {

// A long clip, so that a restart shows in the source's play position.
std::string SplashScene(float sceneTime) {
    return R"({"objects": [
      {"name": "Splash", "components": [{"type": "Splash", "textComp": "/Text", "SceneTime": )" +
           std::to_string(sceneTime) + R"(},
        {"type": "AudioSource", "clip": "synth:music_store", "playOnAwake": false}]},
      {"name": "Text", "components": [{"type": "Text", "text": "authored"}]}]})";
}

TEST(SplashTest, TypesTheLoadingTextRestartingTheSoundForEveryLetterThenLoadsTheMenu) {
    TestEngine t;
    t.Load(SplashScene(3.0f), "Splash");
    t.engine().Clock().SetTimeScale(0.5f);  // the splash runs at full speed whatever came before
    t.Frames(1);
    EXPECT_FLOAT_EQ(t.engine().Clock().timeScale(), 1.0f);
    Text* text = t.Get<Text>("/Text");
    AudioSource* sound = t.Get<AudioSource>("/Splash");
    const std::string full = " LOADING\nPLEASE WAIT\n...";
    ASSERT_EQ(full.size(), 24u);

    std::string last = text->text;
    std::vector<std::string> seen;
    for (int frame = 0; frame < 170 && t.engine().ActiveScene() == "Splash"; ++frame) {
        t.Frames(1);
        if (t.engine().ActiveScene() != "Splash") break;
        if (text->text != last) {
            seen.push_back(text->text);
            EXPECT_TRUE(sound->isPlaying());
            EXPECT_LT(sound->time(), 0.02f) << "each letter starts the sound again";
            last = text->text;
        }
    }
    // The authored text is emptied as the first letter goes in, then one letter at a time.
    ASSERT_EQ(seen.size(), 24u);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], full.substr(0, i + 1));
    t.Frames(30);
    EXPECT_EQ(t.engine().ActiveScene(), "MainMenu");
}

TEST(SplashTest, ASceneTimeShorterThanTheTypingLoadsTheMenuMidText) {
    TestEngine t;
    t.Load(SplashScene(0.95f), "Splash");
    Text* text = t.Get<Text>("/Text");
    std::string lastTyped;
    while (t.engine().ActiveScene() == "Splash" && t.engine().Clock().time() < 2.0) {
        lastTyped = text->text;
        t.Frames(1);
    }
    EXPECT_EQ(t.engine().ActiveScene(), "MainMenu");
    EXPECT_NEAR(t.engine().Clock().time(), 0.95, 0.02);
    EXPECT_EQ(lastTyped, " LOADING") << "letters at 0.2 s to 0.9 s, the rest never typed";
}

TEST(TextTyperTest, ClearsItsWidgetAndTypesOnlyWhatItWasGivenWithoutSound) {
    struct Case {
        const char* typed;
        std::vector<std::string> shown;  // after the first frame, then after each pause
    };
    for (const Case& c : {Case{nullptr, {"", ""}}, Case{"GO!", {"G", "GO", "GO!", "GO!"}}}) {
        TestEngine t;
        std::string typer = R"({"type": "TextTyper", "letterPause": 0.5)";
        if (c.typed) typer += std::string(R"(, "objective_text": ")") + c.typed + "\"";
        t.Load(R"({"objects": [{"name": "Line", "components": [{"type": "Text", "text": "shown in the scene"},
                  {"type": "AudioSource", "clip": "synth:typing", "playOnAwake": false}, )" +
               typer + "}]}]}");
        t.Frames(1);
        for (const std::string& want : c.shown) {
            EXPECT_EQ(t.Get<Text>("/Line")->text, want);
            EXPECT_FALSE(t.Get<AudioSource>("/Line")->isPlaying());
            t.Seconds(0.5);
        }
    }
}

}  // namespace
