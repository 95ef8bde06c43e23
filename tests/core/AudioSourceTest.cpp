// Audio sources over the null device: mixer parameters through the component API,
// one-shots beside the clip, voices ending with their source, and clips named in scenes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "core/AudioSource.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "core/SceneLoader.h"
#include "platform/audio/SoftwareMixer.h"
#include "platform/audio/WavFile.h"
#include "support/TestEngine.h"

namespace {

// A settings screen's view of the mixer, as the sound settings hold it.
class MixerUser : public Behaviour {
public:
    AudioMixerRef Audio_Mixer;
};
GAME_REGISTER_COMPONENT(MixerUser) {
    t.Field("Audio_Mixer", &MixerUser::Audio_Mixer);
}

// A list of clips, as the demo screen holds its takes.
class ClipList : public Behaviour {
public:
    std::vector<std::shared_ptr<const AudioClip>> clips;
};
GAME_REGISTER_COMPONENT(ClipList) {
    t.Field("clips", &ClipList::clips);
}

// At 1000 samples a second the length in seconds gives the sample count directly: 0.1 s is 100
// samples. Each sample holds the same value, so a rendered sample is a plain sum of value times
// gain, wherever in the clip playback stands.
std::shared_ptr<const AudioClip> Constant(float value, double seconds) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "constant";
    clip->sampleRate = 1000;
    clip->samples.assign(static_cast<size_t>(seconds * 1000), value);
    return clip;
}

// Tests drive the engine frame by frame through t and read the mix by rendering from its device by
// hand, so levels can be compared with exact sums.
class AudioSourceTest : public ::testing::Test {
protected:
    // The cast is unchecked: it holds only while TestEngine registers a SoftwareMixer as its
    // IAudioSystem.
    SoftwareMixer& Device() { return *static_cast<SoftwareMixer*>(t.engine().GetService<IAudioSystem>()); }
    // Renders four frames of two channels, eight floats, and returns the first channel of the
    // first frame. No engine frame runs here, so the result shows what the voices hold at this
    // moment.
    float FirstSample() {
        std::vector<float> out(2 * 4);
        Device().Render(out.data(), 4);
        return out[0];
    }
    // The clip is set only after the component is added, so tests start playback themselves with
    // Play or by switching the source on again. Looping is the default here so that a short clip
    // does not run out in the middle of a test.
    AudioSource* Source(const char* name, std::shared_ptr<const AudioClip> clip, bool loop = true) {
        auto* s = t.engine().CreateGameObject(name)->AddComponent<AudioSource>();
        s->clip = std::move(clip);
        s->loop = loop;
        return s;
    }
    TestEngine t;
};

TEST_F(AudioSourceTest, MixerParametersReachTheirGroupsThroughTheComponentApi) {
    // A mixer field loads from its name or from null; null gives an unset reference, which the end
    // of this test relies on.
    t.Load(
        R"({"objects": [{"name": "Sounds", "components": [{"type": "MixerUser", "Audio_Mixer": "GameMixer"}]},
                           {"name": "Unset", "components": [{"type": "MixerUser", "Audio_Mixer": null}]}]})");
    AudioSource* music = Source("Music", Constant(0.5f, 2.0));
    music->output = "Music";
    music->Play();
    AudioSource* sfx = Source("Sfx", Constant(0.25f, 2.0));
    sfx->output = "SFX";
    sfx->Play();

    const AudioMixerRef& mixer = t.Get<MixerUser>("/Sounds")->Audio_Mixer;
    ASSERT_TRUE(mixer);
    EXPECT_TRUE(mixer.SetFloat(t.engine(), "Music", -20.0f));
    // "BG_Sound" is the parameter that drives the "SFX" group: the sum below only works out if the
    // effects source is halved by it.
    EXPECT_TRUE(mixer.SetFloat(t.engine(), "BG_Sound", -6.0206f));
    t.Frames(1);  // the service takes the mixer's gains once a frame
    // -20 dB is a factor of 10^(-20/20) = 0.1 and -6.0206 dB a factor of 0.5, so the sum is 0.05 +
    // 0.125 = 0.175.
    EXPECT_NEAR(FirstSample(), 0.5f * 0.1f + 0.25f * 0.5f, 1e-4f) << "music at -20 dB, effects at -6 dB";
    float back = 0.0f;
    EXPECT_TRUE(mixer.GetFloat(t.engine(), "Music", back));
    EXPECT_FLOAT_EQ(back, -20.0f);

    AudioListener::SetVolume(t.engine(), 0.5f);
    EXPECT_FLOAT_EQ(AudioListener::volume(t.engine()), 0.5f);
    // No frame runs between setting the master volume and rendering, so it acts at once, unlike
    // the mixer's gains: 0.5 * 0.175 = 0.0875.
    EXPECT_NEAR(FirstSample(), 0.5f * (0.05f + 0.125f), 1e-4f) << "the master volume comes after the mixer";

    LogCapture log;
    // "Volume" is not a parameter of the mixer: the call returns false and the log names it.
    EXPECT_FALSE(mixer.SetFloat(t.engine(), "Volume", 0.0f));
    EXPECT_TRUE(log.Contains("Volume"));
    // Cleared so that the emptiness check below sees only what the unset mixer logs.
    log.Clear();
    const AudioMixerRef& unset = t.Get<MixerUser>("/Unset")->Audio_Mixer;
    EXPECT_FALSE(unset);
    EXPECT_FALSE(unset.SetFloat(t.engine(), "Music", 0.0f));
    EXPECT_TRUE(log.Lines().empty()) << "an unset mixer is skipped quietly";
}

TEST_F(AudioSourceTest, OneShotPlaysBesideTheClipWithoutStoppingIt) {
    IAudioSystem& audio = Device();
    AudioSource* src = Source("Radio", Constant(0.5f, 1.0));
    src->Play();
    ASSERT_TRUE(src->isPlaying());
    // The second argument scales the shot alone: 0.25 * 0.5 = 0.125 is added to the clip's 0.5,
    // giving 0.625.
    src->PlayOneShot(Constant(0.25f, 0.1), 0.5f);
    EXPECT_EQ(audio.ActiveVoiceCount(), 2);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_NEAR(FirstSample(), 0.5f + 0.125f, 1e-4f) << "the shot at half the source's volume";

    t.Frames(12);  // 0.2 s: the shot is over, the looping clip goes on
    EXPECT_EQ(audio.ActiveVoiceCount(), 1);
    EXPECT_TRUE(src->isPlaying());
    // Twelve frames move the clip on by 0.2 s; the bound of 0.15 leaves room for how the device
    // steps its time.
    EXPECT_GT(src->time(), 0.15f);

    src->Pause();
    EXPECT_FALSE(src->isPlaying());
    const float pausedAt = src->time();
    t.Frames(10);
    EXPECT_FLOAT_EQ(src->time(), pausedAt);
    src->UnPause();
    EXPECT_TRUE(src->isPlaying());

    // The clip is already playing here, well past its start; Play must reuse its voice and go back
    // to zero.
    src->Play();
    EXPECT_EQ(audio.ActiveVoiceCount(), 1) << "playing again restarts the clip, it does not add a voice";
    EXPECT_FLOAT_EQ(src->time(), 0.0f);

    src->SetPitch(1.5f);
    EXPECT_FLOAT_EQ(src->playingPitch(), 1.5f) << "a playing clip is retuned at once";
    src->pitch = 0.75f;
    t.Frames(1);
    EXPECT_FLOAT_EQ(src->playingPitch(), 0.75f) << "a field write reaches it in the next update";

    // The shot lasts 0.5 s and no frame runs before Stop, so it cannot have ended by itself when
    // the voices are counted.
    src->PlayOneShot(Constant(0.25f, 0.5), 1.0f);
    src->Stop();
    // With no clip playing, the playing pitch reads as zero, whatever the pitch field holds.
    EXPECT_EQ(src->playingPitch(), 0.0f);
    EXPECT_FALSE(src->isPlaying());
    EXPECT_EQ(audio.ActiveVoiceCount(), 0) << "stop ends the one-shots too";
}

TEST_F(AudioSourceTest, SwitchingOffHidingOrDestroyingEndsItsVoices) {
    IAudioSystem& audio = Device();
    // Each lambda has its own type, so std::function is what lets them share an array. The last
    // one captures the fixture to reach the engine.
    const std::function<void(AudioSource*)> endings[] = {
        [](AudioSource* s) { s->SetEnabled(false); },
        [](AudioSource* s) { s->gameObject()->SetActive(false); },
        [&](AudioSource* s) { t.engine().Destroy(s->gameObject()); },
    };
    for (const auto& end : endings) {
        AudioSource* src = Source("Radio", Constant(0.5f, 1.0));
        src->Play();
        src->PlayOneShot(Constant(0.5f, 1.0));
        ASSERT_EQ(audio.ActiveVoiceCount(), 2);
        end(src);
        // Counted before any frame runs: the voices must end within the call itself, even for
        // Destroy.
        EXPECT_EQ(audio.ActiveVoiceCount(), 0);
        t.Frames(1);
    }

    // Play on awake plays whenever the source comes on again; mute and isPlaying are reflected.
    AudioSource* src = Source("Jingle", Constant(0.5f, 1.0));
    // Play is not called here: switching the source off and on is what starts the clip.
    src->SetEnabled(false);
    src->SetEnabled(true);
    EXPECT_TRUE(src->isPlaying());
    const TypeInfo* type = src->Type();
    EXPECT_EQ(type->FindField("isPlaying")->dump(src), true);
    // Writes through reflection, as a field set by name would be; an empty string means the value
    // was accepted.
    ASSERT_EQ(type->FindField("mute")->cursor(src).set(true), "");
    EXPECT_GT(FirstSample(), 0.4f) << "a plain field write reaches the voice at the next update";
    t.Frames(1);
    EXPECT_EQ(FirstSample(), 0.0f);
    EXPECT_TRUE(src->isPlaying()) << "a muted source plays on, unheard";
}

// Gives the engine a real assets folder holding one WAV file. The engine is held by pointer
// because its options need the folder's path, which is known only once SetUp has made it.
class AudioSourceClipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the X's in place, so the pattern must be a writable
        // string; it is read back into dir_ afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "audio_source_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::create_directories(dir_ / "sounds");
        AudioClip beep;
        beep.sampleRate = 8000;
        // 800 samples at 8000 a second make 0.1 s; the test checks the 800 again after loading.
        beep.samples.assign(800, 0.25f);
        ASSERT_TRUE(WavFile::Save(beep, (dir_ / "sounds" / "beep.wav").string()));
        EngineOptions o = TestEngine::MemoryOptions();
        o.assetsDir = dir_.string();
        t = std::make_unique<TestEngine>(o);
    }
    void TearDown() override {
        // The engine goes first, so nothing is using the folder when it is deleted.
        t.reset();
        std::filesystem::remove_all(dir_);
    }
    // The clip is pasted in as raw JSON, so callers bring their own quotes. That is what allows a
    // number such as 42 to be tried.
    static std::string SourceWith(const std::string& clip) {
        return R"({"objects": [{"name": "Radio", "components": [{"type": "AudioSource", "clip": )" + clip +
               "}]}]}";
    }
    std::filesystem::path dir_;
    std::unique_ptr<TestEngine> t;
};

TEST_F(AudioSourceClipTest, ClipsComeFromTheSynthesizerOrTheAssetsFolderAndBadNamesFailToLoad) {
    t->Load(R"({"objects": [
        {"name": "Radio", "components": [{"type": "AudioSource", "clip": "sounds/beep.wav", "output": "SFX"}]},
        {"name": "Takes", "components": [{"type": "ClipList", "clips": ["synth:coin", "synth:coin_3", null]}]}]})");
    auto* radio = t->Get<AudioSource>("/Radio");
    ASSERT_TRUE(radio->clip);
    EXPECT_EQ(radio->clip->FrameCount(), 800);
    EXPECT_TRUE(radio->isPlaying()) << "play on awake";
    // Reflection gives back the name the scene used, path included, so a saved field can be loaded
    // again.
    EXPECT_EQ(radio->Type()->FindField("clip")->dump(radio), "sounds/beep.wav");
    const auto& takes = t->Get<ClipList>("/Takes")->clips;
    ASSERT_EQ(takes.size(), 3u);
    // The clip's own name drops the "synth:" prefix.
    EXPECT_EQ(takes[0]->name, "coin");
    EXPECT_EQ(takes[1]->name, "coin_3");
    // A null entry keeps its place in the list as an empty pointer, so the later indexes do not
    // shift.
    EXPECT_EQ(takes[2], nullptr);

    struct Case {
        const char* clip;
        const char* reason;
    };
    // The path cases cover climbing out at once, climbing out after entering a subfolder, and an
    // absolute path. "sounds/missing.wav" stays inside but does not exist, so its error names the
    // file instead.
    const Case cases[] = {
        {R"("synth:nope")", "no synthesized sound 'nope'"},
        {R"("synth:coin_99")", "no synthesized sound 'coin_99'"},
        {R"("../beep.wav")", "inside the assets folder"},
        {R"("sounds/../../beep.wav")", "inside the assets folder"},
        {R"("/etc/hostname")", "inside the assets folder"},
        {R"("sounds/missing.wav")", "missing.wav"},
        {"42", "expected a clip name"},
    };
    for (const Case& c : cases) {
        const std::string err = t->engine().LoadSceneFromText(SourceWith(c.clip), "Bad");
        // The error starts with the scene's name plus ".json", then the path of the field at
        // fault.
        EXPECT_NE(err.find("Bad.json: at /objects/0/components/0/clip: "), std::string::npos)
            << c.clip << ": " << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.clip << ": " << err;
    }
    const std::string err = t->engine().LoadSceneFromText(
        R"({"objects": [{"name": "S", "components": [{"type": "MixerUser", "Audio_Mixer": "Other"}]}]})",
        "Bad");
    EXPECT_NE(err.find("/components/0/Audio_Mixer: expected the mixer's name"), std::string::npos) << err;
    // isPlaying can be read through reflection, but a scene that sets it fails to load rather than
    // having the value ignored.
    const std::string readOnly = t->engine().LoadSceneFromText(
        R"({"objects": [{"name": "S", "components": [{"type": "AudioSource", "isPlaying": true}]}]})", "Bad");
    EXPECT_NE(readOnly.find("/components/0/isPlaying: 'isPlaying' is read-only"), std::string::npos)
        << readOnly;

    // Checking a scene file looks for its clips in the same assets folder.
    const auto file = (dir_ / "Radio.json").string();
    // The temporary stream closes at the end of the statement, so the file is complete before
    // ValidateFile reads it.
    std::ofstream(file) << SourceWith(R"("sounds/beep.wav")");
    EXPECT_EQ(SceneLoader::ValidateFile(t->engine(), file), "");
    std::ofstream(file) << SourceWith(R"("sounds/gone.wav")");
    EXPECT_NE(SceneLoader::ValidateFile(t->engine(), file).find("gone.wav"), std::string::npos);
}

}  // namespace
