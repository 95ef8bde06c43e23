// Sound settings and music: first-run values, saving and restoring, the track table,
// one manager across scene loads, and the mixer really attenuating by its parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/Audio.h"
#include "core/AudioSource.h"
#include "core/Log.h"
#include "core/UI.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/audio/SoundSynth.h"
#include "progress/SoundsManager.h"
#include "saved/SaveKeys.h"
#include "support/TestEngine.h"

namespace fs = std::filesystem;

namespace {
// Tests the sound manager on a scene built from text, where this helper writes one audio source
// for each track and names its mixer group. A slider change runs through its handler to the
// manager, which saves the value and sets the mixer parameter, and the tests read both ends of
// that path. Some tests reuse a save directory or reload a scene to check what lasts. The last
// test leaves the manager out and measures the rendered samples of the audio device itself.
std::string Track(const char* name, const char* clip, const char* group) {
    return std::string(R"({"name": ")") + name +
           R"(", "components": [{"type": "AudioSource", "clip": "synth:)" + clip +
           R"(", "playOnAwake": false, "loop": true, "output": ")" + group + R"("}]})";
}

// Both sliders run from -80 to 0 and are bound to the manager's level setters, so setting a slider
// is all a test needs to do. The tracks start silent, so one that plays was started by the
// manager.
std::string ManagerScene() {
    return std::string(R"({"objects": [{"name": "Sounds", "components": [{"type": "SoundsManager",
      "Settings": "/Sounds/Panel", "SoundsSlider": "/Sounds/Panel/Effects", "MusicSlider": "/Sounds/Panel/Music",
      "Audio_Mixer": "GameMixer", "MainMenuSounds": "/Sounds/Ambience", "MainMenuMusic": "/Sounds/Menu",
      "GamePlayMusic": "/Sounds/Game", "LevelSelectionMusic": "/Sounds/Levels", "StoreMusic": "/Sounds/Store",
      "ButtonSound": "/Sounds/Click", "Pause_DS": "/Sounds/Pause", "LevelComplete_DS": "/Sounds/Complete",
      "LevelFail_DS": "/Sounds/Fail", "PickupSound": "/Sounds/Pickup"}],
      "children": [{"name": "Panel", "active": false, "children": [
        {"name": "Effects", "components": [{"type": "Slider", "minValue": -80, "maxValue": 0,
          "onValueChanged": [{"target": "/Sounds", "type": "SoundsManager", "op": "SetSoundsLevel"}]}]},
        {"name": "Music", "components": [{"type": "Slider", "minValue": -80, "maxValue": 0,
          "onValueChanged": [{"target": "/Sounds", "type": "SoundsManager", "op": "SetMusicLevel"}]}]}]},
      )") + Track("Ambience", "ambience", "SFX") +
           ", " + Track("Menu", "music_menu", "Music") + ", " + Track("Game", "music_gameplay", "Music") +
           ", " + Track("Levels", "music_levels", "Music") + ", " + Track("Store", "music_store", "Music") +
           ", " + Track("Click", "button", "SFX") + ", " + Track("Pause", "pause", "SFX") + ", " +
           Track("Complete", "levelcomplete", "SFX") + ", " + Track("Fail", "levelfail", "SFX") + ", " +
           Track("Pickup", "pickup", "SFX") + "]}]}";
}

float Parameter(Engine& e, const char* name) {
    // Starts at 1, above the sliders' top of 0, so a failed lookup cannot pass for full volume.
    float db = 1.0f;
    EXPECT_TRUE(AudioMixerRef().GetFloat(name, db));
    return db;
}

bool Playing(TestEngine& t, const char* track) {
    return t.Get<AudioSource>(std::string("/Sounds/") + track)->isPlaying();
}

TEST(SoundsManagerTest, FirstRunStartsAtFullVolumeAndAMovedSliderIsSavedAndRestored) {
    // The process number keeps test processes running side by side out of each other's saves.
    const fs::path dir = fs::temp_directory_path() / ("sounds-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    EngineOptions o;
    o.dataDir = dir.string();
    {
        TestEngine t(o);
        t.Load(ManagerScene());
        t.Frames(1);
        // The sliders hold decibels, so 0 is full volume and not silence.
        EXPECT_EQ(t.Get<Slider>("/Sounds/Panel/Music")->value(), 0.0f);
        EXPECT_EQ(Parameter(t.engine(), "Music"), 0.0f);
        EXPECT_EQ(Parameter(t.engine(), "BG_Sound"), 0.0f);
        // Setting the value fires the slider's handler, which is why the save and the mixer can be
        // checked without stepping a frame.
        t.Get<Slider>("/Sounds/Panel/Music")->SetValue(-12.5f);
        EXPECT_EQ(t.prefs().GetFloat(SaveKeys::GMusic), -12.5f) << "saved at once";
        EXPECT_EQ(Parameter(t.engine(), "Music"), -12.5f);
        // Lets the save reach the disk before this engine goes away.
        t.Frames(1);
    }
    {
        TestEngine t(o);
        // Stored before the scene loads, so the manager meets it while restoring. The music value
        // is left as the first run saved it.
        t.prefs().SetFloat(SaveKeys::GSound, -500.0f);  // outside the slider's range
        t.Load(ManagerScene());
        t.Frames(1);
        EXPECT_EQ(t.Get<Slider>("/Sounds/Panel/Music")->value(), -12.5f);
        EXPECT_EQ(Parameter(t.engine(), "Music"), -12.5f);
        // The stored -500 is cut to the slider's minimum of -80, and that is what the mixer gets.
        EXPECT_EQ(Parameter(t.engine(), "BG_Sound"), -80.0f)
            << "held by the slider before it reaches the mixer";
    }
    fs::remove_all(dir);
}

TEST(SoundsManagerTest, TracksSwitchByPlaceInTheFlow) {
    TestEngine t;
    t.Load(ManagerScene());
    t.Frames(1);
    auto& m = *SoundsManager::instance.Get();
    // This place starts two tracks together, the menu music and the ambience, so both have to stop
    // when the flow moves on.
    m.Play_Sound(SoundsLocation::MainMenu);
    EXPECT_TRUE(Playing(t, "Menu") && Playing(t, "Ambience"));
    m.Play_Sound(SoundsLocation::Store);
    EXPECT_TRUE(Playing(t, "Store"));
    EXPECT_FALSE(Playing(t, "Menu") || Playing(t, "Ambience")) << "the store stops the ambience too";
    m.Play_Sound(SoundsLocation::GamePlayMusic);
    EXPECT_TRUE(Playing(t, "Game"));
    EXPECT_FALSE(Playing(t, "Store"));
    m.Play_Sound(SoundsLocation::Pause);
    EXPECT_TRUE(Playing(t, "Pause"));
    EXPECT_FALSE(Playing(t, "Game")) << "paused";
    // Resuming does two things: it stops the pause sound and lets the level's music play again.
    m.Play_Sound(SoundsLocation::Resume);
    EXPECT_FALSE(Playing(t, "Pause"));
    EXPECT_TRUE(Playing(t, "Game"));
    m.SettingsPanel();
    EXPECT_TRUE(t.Obj("/Sounds/Panel")->activeSelf());
    m.SettingsPanelOk();
    EXPECT_FALSE(t.Obj("/Sounds/Panel")->activeSelf());
}

TEST(SoundsManagerTest, ReloadingKeepsOneManagerAndItsSliders) {
    const fs::path dir = fs::temp_directory_path() / ("sounds-scenes-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes" / "Menu.json") << ManagerScene();
    // A reload goes by scene name, so this test needs a real scene file and a build list, unlike
    // the others, which load from text.
    std::ofstream(dir / "build.json") << R"({"scenes": ["Menu"]})";
    EngineOptions o = TestEngine::MemoryOptions();
    o.assetsDir = dir.string();
    TestEngine t(o);
    // Loading returns its error as text, so an empty string means success.
    ASSERT_EQ(t.engine().LoadSceneNow("Menu"), "");
    t.Frames(1);
    SoundsManager* first = SoundsManager::instance.Get();
    first->MusicSlider->SetValue(-30.0f);
    // Capturing starts after the first load, so the message checked below must come from the
    // reload.
    LogCapture log;
    t.engine().LoadScene("Menu");
    t.Frames(2);
    EXPECT_EQ(SoundsManager::instance.Get(), first);
    EXPECT_EQ(t.engine().FindObjectsOfType<SoundsManager>().size(), 1u);
    // The slider belongs to the surviving manager, so the reload must not put it back to its
    // authored value.
    EXPECT_EQ(first->MusicSlider->value(), -30.0f);
    EXPECT_TRUE(log.Contains("Start Function   Menu"));
    fs::remove_all(dir);
}

// The mixer's groups really attenuate: a 6 dB step on "Music" halves the rendered level.
TEST(SoundsManagerTest, MusicParameterAttenuatesTheRenderedOutput) {
    NullAudioDevice device;
    auto clip = SoundSynth::Make("music_menu");
    // Plays the clip from its beginning for each measurement, so both levels cover the same
    // stretch of sound and differ only by the parameter.
    auto rms = [&](float db) {
        device.Mixer().SetFloat("Music", db);
        // Updates the device with no time passing, after the parameter is set and before the voice
        // starts.
        device.Update(0.0);
        VoiceParams p;
        p.group = "Music";
        const VoiceId id = device.Play(clip, p);
        // Two floats for each of the 22050 frames, one for each channel.
        std::vector<float> out(2 * 22050, 0.0f);
        device.Render(out.data(), 22050);
        // Without this the first voice would still sound in the second measurement.
        device.Stop(id);
        double sum = 0;
        for (float s : out) sum += double(s) * s;
        return std::sqrt(sum / out.size());
    };
    const double full = rms(0.0f), down = rms(-6.0f);
    // Rules out a silent clip, which would make the ratio below meaningless.
    ASSERT_GT(full, 0.001);
    // Ten to the power of -6/20 is about 0.501, so the quieter level must be close to half the
    // full one.
    EXPECT_NEAR(down / full, std::pow(10.0, -6.0 / 20.0), 0.01);
}
}  // namespace
