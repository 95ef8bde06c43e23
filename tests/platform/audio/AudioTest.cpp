// Audio: mixer decibels and groups, the software mix, the null device's clock,
// WAV reading and writing, the sound synthesizer and the SDL output on its dummy driver.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "core/Audio.h"
#include "core/Log.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/audio/SdlAudioDevice.h"
#include "platform/audio/SoftwareMixer.h"
#include "platform/audio/SoundSynth.h"
#include "platform/audio/WavFile.h"

namespace {
// Makes a clip whose samples all have one value, so a rendered sample shows directly which gains
// were applied. At the default 1000 Hz one sample is a millisecond.
std::shared_ptr<AudioClip> Constant(float value, double seconds, int rate = 1000, int channels = 1) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "constant";
    clip->sampleRate = rate;
    clip->channels = channels;
    // The frame count is cut to a whole number before it is multiplied by the channels, so a
    // stereo clip cannot end in half a frame.
    clip->samples.assign(static_cast<size_t>(seconds * rate) * channels, value);
    return clip;
}

// First left and right output samples of a short render.
std::pair<float, float> RenderFirst(SoftwareMixer& mixer) {
    // Output is interleaved stereo, two floats per frame, even when the clips are mono.
    std::vector<float> out(2 * 8);
    mixer.Render(out.data(), 8);
    return {out[0], out[1]};
}
}  // namespace

TEST(AudioMixer, ExposedParameterDecibelsReachTheirGroupsGain) {
    struct Case {
        float decibels;
        float gain;
    };
    // Gain is 10^(dB/20), so -20 dB gives 0.1 and -6 dB gives 0.501187. At -80 dB and below the
    // gain is exactly zero instead of 0.0001, and above 20 dB it stays at 10.
    const Case cases[] = {{0.0f, 1.0f},    {-20.0f, 0.1f}, {-6.0f, 0.501187f}, {-80.0f, 0.0f},
                          {-200.0f, 0.0f}, {20.0f, 10.0f}, {40.0f, 10.0f}};
    for (const Case& c : cases) {
        AudioMixer mixer;
        ASSERT_TRUE(mixer.SetFloat("Music", c.decibels));
        // This parameter drives the SFX group, although its name does not say so.
        ASSERT_TRUE(mixer.SetFloat("BG_Sound", c.decibels));
        EXPECT_NEAR(mixer.GroupGain("Music"), c.gain, 1e-4f) << c.decibels << " dB";
        EXPECT_NEAR(mixer.GroupGain("SFX"), c.gain, 1e-4f) << c.decibels << " dB";
        // Lies outside the allowed decibel range, so a GetFloat that left it untouched could not
        // pass for a stored value.
        float back = 1234.0f;
        ASSERT_TRUE(mixer.GetFloat("Music", back));
        EXPECT_FLOAT_EQ(back, std::clamp(c.decibels, kSilentDecibels, kMaxDecibels));
    }

    AudioMixer mixer;
    mixer.SetFloat("Music", -20.0f);
    EXPECT_FLOAT_EQ(mixer.GroupGain("SFX"), 1.0f) << "the music fader must not move the effects";
    // Gains multiply along the chain of parents: Music at 0.1 under Master at 0.1 gives 0.01. SFX,
    // whose own fader was not moved, would give 0.1.
    mixer.SetGroupVolume("Master", -20.0f);
    EXPECT_NEAR(mixer.GroupGain("Music"), 0.01f, 1e-6f) << "a child sounds through its parent";
    EXPECT_NEAR(mixer.GroupGain("NoSuchGroup"), 0.1f, 1e-6f) << "unknown groups play through Master";

    // Bindings are configurable: a new group under SFX, and BG_Sound moved onto it.
    ASSERT_TRUE(mixer.AddGroup("Voices", "SFX"));
    // Binding a parameter again replaces its target. BG_Sound then silences Voices, while SFX
    // keeps its own 0 dB and hears only Master's 0.1.
    ASSERT_TRUE(mixer.ExposeParameter("BG_Sound", "Voices"));
    mixer.SetFloat("BG_Sound", -80.0f);
    EXPECT_EQ(mixer.GroupGain("Voices"), 0.0f);
    EXPECT_NEAR(mixer.GroupGain("SFX"), 0.1f, 1e-6f);

    LogCapture log;
    float unused = 0.0f;
    EXPECT_FALSE(mixer.SetFloat("Volume", 0.0f));
    EXPECT_FALSE(mixer.GetFloat("Volume", unused));
    // NaN has to be refused explicitly, because std::clamp returns it unchanged.
    EXPECT_FALSE(mixer.SetFloat("Music", std::nanf("")));
    // Group names are unique, so a second Music is refused. The next call is refused because its
    // parent group does not exist.
    EXPECT_FALSE(mixer.AddGroup("Music"));
    EXPECT_FALSE(mixer.AddGroup("Drums", "Band"));
    EXPECT_TRUE(log.Contains("no exposed parameter 'Volume'"));
}

TEST(AudioMix, VoiceOutputFollowsVolumeMuteGroupGainAndMasterVolume) {
    // Runs at the rate of the Constant clips, so no resampling blurs the expected values.
    SoftwareMixer mixer(1000);
    // The braces hold volume, loop flag and group, with pitch as an optional fourth value.
    VoiceId sfx = mixer.Play(Constant(0.5f, 1.0), {1.0f, true, "SFX"});
    ASSERT_NE(sfx, kNoVoice);
    EXPECT_NEAR(RenderFirst(mixer).first, 0.5f, 1e-6f);

    mixer.Mixer().SetFloat("BG_Sound", -20.0f);
    mixer.Update(0.0);  // mixer changes are taken once a frame
    EXPECT_NEAR(RenderFirst(mixer).first, 0.05f, 1e-6f);

    // The factors multiply: sample 0.5, group gain 0.1 and master volume 0.5 give 0.025. Halving
    // the voice's own volume below brings it to 0.0125.
    mixer.SetMasterVolume(0.5f);
    auto [left, right] = RenderFirst(mixer);
    EXPECT_NEAR(left, 0.025f, 1e-6f);
    EXPECT_NEAR(right, 0.025f, 1e-6f) << "mono plays on both sides";

    mixer.SetVolume(sfx, 0.5f);
    EXPECT_NEAR(RenderFirst(mixer).first, 0.0125f, 1e-6f);

    // A music voice ignores the effects fader but not the master volume.
    VoiceId music = mixer.Play(Constant(0.2f, 1.0), {1.0f, true, "Music"});
    // The music voice adds 0.2 × 0.5 = 0.1 to the effect's 0.0125; the group gain of 0.1 on SFX
    // does not touch it.
    EXPECT_NEAR(RenderFirst(mixer).first, 0.0125f + 0.1f, 1e-6f);
    mixer.SetMute(music, true);
    EXPECT_NEAR(RenderFirst(mixer).first, 0.0125f, 1e-6f);
    EXPECT_TRUE(mixer.IsPlaying(music)) << "muted voices keep playing";

    // Zero volume silences the output but ends no voice, so the sound would still be there when
    // the volume comes back.
    mixer.SetMasterVolume(0.0f);
    EXPECT_EQ(RenderFirst(mixer).first, 0.0f);
    EXPECT_TRUE(mixer.IsPlaying(sfx));

    // Loud voices add up, and the sum is clamped rather than wrapped.
    SoftwareMixer loud(1000);
    // Two voices at 0.8 sum to 1.6, which must come out as exactly 1.0.
    loud.Play(Constant(0.8f, 1.0), {1.0f, true});
    loud.Play(Constant(0.8f, 1.0), {1.0f, true});
    EXPECT_EQ(RenderFirst(loud).first, 1.0f);
}

TEST(AudioMix, StereoClipsKeepTheirSidesAndRatesAreResampled) {
    SoftwareMixer mixer(1000);
    auto stereo = Constant(0.0f, 1.0, 1000, 2);
    // Samples are interleaved with the left side at even indices, so this fills the left channel
    // and leaves the right one silent.
    for (size_t i = 0; i < stereo->samples.size(); i += 2) stereo->samples[i] = 0.25f;
    mixer.Play(stereo, {1.0f, true});
    auto [left, right] = RenderFirst(mixer);
    EXPECT_FLOAT_EQ(left, 0.25f);
    EXPECT_FLOAT_EQ(right, 0.0f);

    // A 500 Hz clip on a 1000 Hz output lasts its own length, not half of it.
    NullAudioDevice device;
    // 0.5 s at 500 Hz is 250 samples. Played one for one at 1000 Hz they would be gone after 0.25
    // s, so still playing at 0.45 s proves the conversion.
    VoiceId id = device.Play(Constant(0.5f, 0.5, 500), {});
    device.Update(0.45);
    EXPECT_TRUE(device.IsPlaying(id));
    device.Update(0.1);
    EXPECT_FALSE(device.IsPlaying(id));

    // Double pitch ends it in half the time.
    id = device.Play(Constant(0.5f, 0.5, 500), {1.0f, false, "Master", 2.0f});
    // At double pitch the 0.5 s clip lasts 0.25 s, and this step goes just past that.
    device.Update(0.26);
    EXPECT_FALSE(device.IsPlaying(id));
}

// A revving engine retunes a voice that already plays: the rendered tone's rate follows
// the new pitch from then on, and the voice keeps its place in the clip.
TEST(AudioMix, APitchChangeRetunesAPlayingVoice) {
    SoftwareMixer mixer(8000);
    auto tone = std::make_shared<AudioClip>();
    tone->name = "tone";
    tone->sampleRate = 8000;
    for (int i = 0; i < 8000; ++i)  // 100 Hz, a whole number of cycles: a seamless loop
        tone->samples.push_back(static_cast<float>(std::sin(2.0 * 3.14159265358979 * 100.0 * i / 8000.0)));
    const VoiceId id = mixer.Play(tone, {1.0f, true});
    // Measures the tone's frequency by counting how often the left channel rises through zero,
    // once per cycle. Each call renders the next half second, so the voice moves on between calls.
    // A crossing that falls on the edge of the buffer can be missed, hence the tolerance of one.
    auto upwardCrossings = [&mixer] {
        std::vector<float> out(2 * 4000);  // half a second
        mixer.Render(out.data(), 4000);
        int n = 0;
        // Starts at the second frame and steps by two, so each left sample is compared with the
        // left sample before it.
        for (size_t i = 2; i < out.size(); i += 2) n += out[i - 2] < 0.0f && out[i] >= 0.0f;
        return n;
    };
    EXPECT_NEAR(upwardCrossings(), 50, 1);
    EXPECT_FLOAT_EQ(mixer.Pitch(id), 1.0f);
    // Taken after the first half second was rendered, so a voice restarted by the pitch change
    // would show up as a jump back to zero.
    const double before = mixer.PlaybackTime(id);
    mixer.SetPitch(id, 1.5f);
    EXPECT_DOUBLE_EQ(mixer.PlaybackTime(id), before) << "no jump in the clip";
    EXPECT_FLOAT_EQ(mixer.Pitch(id), 1.5f);
    // 100 Hz at pitch 1.5 is 150 Hz, which makes 75 cycles in half a second.
    EXPECT_NEAR(upwardCrossings(), 75, 1);
    mixer.SetPitch(id, 100.0f);
    EXPECT_FLOAT_EQ(mixer.Pitch(id), 4.0f) << "clamped as at Play";
    mixer.Stop(id);
    // An id whose voice is gone reports pitch 0, which differs from the unchanged pitch of 1.
    EXPECT_EQ(mixer.Pitch(id), 0.0f);
}

TEST(AudioMix, OneShotsBesideALoopNeverStopIt) {
    SoftwareMixer mixer(1000);
    // The loop is 500 frames long and the one-shot 50. The render of 100 frames therefore carries
    // the one-shot past its end while the loop is still in its first pass.
    VoiceId loop = mixer.Play(Constant(0.1f, 0.5), {1.0f, true, "Music"});
    VoiceId shot = mixer.Play(Constant(0.1f, 0.05), {});
    std::vector<float> out(2 * 100);
    mixer.Render(out.data(), 100);
    EXPECT_FALSE(mixer.IsPlaying(shot));
    EXPECT_TRUE(mixer.IsPlaying(loop));

    // A flood of one-shots past the voice limit steals one-shots, never the loop.
    for (int i = 0; i < 3 * SoftwareMixer::kMaxVoices; ++i) mixer.Play(Constant(0.1f, 10.0), {});
    EXPECT_TRUE(mixer.IsPlaying(loop));
    // The loop counts towards the limit too: it holds one place and one-shots fill the rest.
    EXPECT_EQ(mixer.ActiveVoiceCount(), SoftwareMixer::kMaxVoices);
    mixer.Render(out.data(), 100);
    EXPECT_TRUE(mixer.IsPlaying(loop));

    // With every voice a loop there is nothing to steal: the new sound is refused, loudly.
    SoftwareMixer loops(1000);
    // Fills the mixer to its limit with loops, so the next Play finds no one-shot to replace.
    for (int i = 0; i < SoftwareMixer::kMaxVoices; ++i) loops.Play(Constant(0.1f, 1.0), {1.0f, true});
    LogCapture log;
    EXPECT_EQ(loops.Play(Constant(0.1f, 1.0), {}), kNoVoice);
    EXPECT_TRUE(log.Contains("every voice holds a loop"));
}

TEST(AudioNullDevice, ClockEndsOneShotsKeepsLoopsAndPauseHoldsPosition) {
    NullAudioDevice device;
    const double frame = 1.0 / 60.0;
    // 0.5 s is 30 frames of 1/60 s, the number that the frame counts below are built around.
    auto clip = Constant(0.5f, 0.5, 22050);

    VoiceId shot = device.Play(clip, {});
    VoiceId loop = device.Play(clip, {1.0f, true});
    VoiceId paused = device.Play(clip, {});
    for (int i = 0; i < 6; ++i) device.Update(frame);  // 0.1 s
    device.Pause(paused);
    // Read after the pause, so any later drift of the held position would show in the comparison
    // further down.
    const double held = device.PlaybackTime(paused);
    EXPECT_NEAR(held, 0.1, 1e-3);

    for (int i = 0; i < 23; ++i) device.Update(frame);  // 29 frames: a frame short of its length
    EXPECT_TRUE(device.IsPlaying(shot));
    // Reaches frame 31, one past the clip's nominal end, so that rounding in the added frame times
    // cannot decide the result.
    for (int i = 0; i < 2; ++i) device.Update(frame);
    EXPECT_FALSE(device.IsPlaying(shot));
    // A voice that has ended reports position zero, not the length of its clip.
    EXPECT_EQ(device.PlaybackTime(shot), 0.0);

    for (int i = 0; i < 600; ++i) device.Update(frame);  // ten seconds later
    EXPECT_TRUE(device.IsPlaying(loop));
    // The position of a loop wraps around: after more than ten seconds it is still within the 0.5
    // s clip.
    EXPECT_LT(device.PlaybackTime(loop), clip->Length());
    // A paused voice counts as not playing, yet its id stays valid, so the pause and its position
    // can still be read.
    EXPECT_FALSE(device.IsPlaying(paused));
    EXPECT_TRUE(device.IsPaused(paused));
    EXPECT_DOUBLE_EQ(device.PlaybackTime(paused), held);

    // Resumed, it plays out the 0.4 s it had left.
    device.Resume(paused);
    // The 0.4 s left are 24 frames: after 23 the voice is still playing, and after 25 it has
    // ended.
    for (int i = 0; i < 23; ++i) device.Update(frame);
    EXPECT_TRUE(device.IsPlaying(paused));
    for (int i = 0; i < 2; ++i) device.Update(frame);
    EXPECT_FALSE(device.IsPlaying(paused));

    // Switching a loop off lets it run out; Stop ends it at once; dead ids are inert.
    device.SetLoop(loop, false);
    // Longer than the whole clip, so the voice ends wherever in the loop it stood.
    device.Update(0.6);
    EXPECT_FALSE(device.IsPlaying(loop));
    VoiceId stopped = device.Play(clip, {1.0f, true});
    device.Stop(stopped);
    EXPECT_FALSE(device.IsPlaying(stopped));
    // Resume acts on paused voices; a stopped one must not come back through it.
    device.Resume(stopped);
    EXPECT_FALSE(device.IsPlaying(stopped));
    device.Update(frame);
    EXPECT_EQ(device.ActiveVoiceCount(), 0);

    LogCapture log;
    // A missing clip and a clip without samples are both refused with kNoVoice instead of
    // occupying a voice.
    EXPECT_EQ(device.Play(nullptr, {}), kNoVoice);
    EXPECT_EQ(device.Play(std::make_shared<AudioClip>(), {}), kNoVoice);
    EXPECT_TRUE(log.Contains("no clip"));
}

// Gives each test a fresh temporary directory, and offers helpers that build WAV bytes by hand.
class AudioWav : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "audio_wav_XXXXXX").string();
        // mkdtemp replaces the X's in the buffer itself, so the pattern holds the real directory
        // name only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }

    // A WAV header and data chunk written by hand, so the decoder is tested against
    // bytes it did not write itself.
    static std::string Header(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                              uint32_t dataBytes) {
        // The RIFF size of 36 plus the data counts "WAVE" (4), the format chunk (24) and the data
        // chunk's header (8). Byte rate and frame size follow from the format: 48000 Hz, 2
        // channels and 32 bits give 384000 bytes a second and 8 bytes a frame.
        std::string h = "RIFF" + Le(36 + dataBytes, 4) + "WAVEfmt " + Le(16, 4) + Le(tag, 2) +
                        Le(channels, 2) + Le(rate, 4) + Le(rate * channels * bits / 8, 4) +
                        Le(channels * bits / 8, 2) + Le(bits, 2) + "data" + Le(dataBytes, 4);
        return h;
    }
    // Writes the lowest byte first, as WAV numbers are stored: Le(16, 4) is the bytes 10 00 00 00
    // in hexadecimal.
    static std::string Le(uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return s;
    }
    // Passes a fixed file name, which the test of malformed files looks for in the log.
    static std::shared_ptr<AudioClip> ParseText(const std::string& bytes, std::string* error) {
        return WavFile::Parse({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, "test.wav",
                              error);
    }

    // Set by SetUp; TearDown deletes it with everything in it.
    std::filesystem::path dir_;
};

TEST_F(AudioWav, SavedClipsLoadBackAndEveryInputFormatDecodes) {
    auto stereo = std::make_shared<AudioClip>();
    stereo->name = "stereo";
    stereo->sampleRate = 32000;
    stereo->channels = 2;
    stereo->samples = {0.0f, 1.0f, -1.0f, 0.5f, 0.25f, -0.25f, 2.0f, -3.0f};  // the last frame clips
    for (const auto& clip : {SoundSynth::Make("coin"), stereo}) {
        std::string error;
        ASSERT_TRUE(WavFile::Save(*clip, Path("clip.wav"), &error)) << error;
        auto back = WavFile::Load(Path("clip.wav"), &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->sampleRate, clip->sampleRate);
        EXPECT_EQ(back->channels, clip->channels);
        ASSERT_EQ(back->samples.size(), clip->samples.size());
        // The original is clamped before the comparison because saving limits samples to -1 to 1:
        // 2.0 comes back as 1.0 and -3.0 as -1.0. The tolerance leaves room for rounding to
        // integer samples.
        for (size_t i = 0; i < clip->samples.size(); ++i)
            ASSERT_NEAR(back->samples[i], std::clamp(clip->samples[i], -1.0f, 1.0f), 1.0f / 16000) << i;
    }

    std::string error;
    // Samples of 8 bits are unsigned with silence at 128, so 0x00, 0x80 and 0xff become -1, 0 and
    // 127/128. The explicit length of 3 is needed because the data starts with a zero byte, which
    // would otherwise end the string at once.
    auto eight = ParseText(Header(1, 1, 8000, 8, 3) + std::string("\x00\x80\xff", 3) + "\0", &error);
    ASSERT_TRUE(eight) << error;
    EXPECT_EQ(eight->samples, (std::vector<float>{-1.0f, 0.0f, 127.0f / 128.0f}));

    // Format tag 3 in the header below marks floating-point samples. Their bytes are copied as
    // they lie in memory, which matches the file's order on a little-endian machine.
    float values[2] = {0.5f, -0.75f};
    std::string floatData(reinterpret_cast<const char*>(values), sizeof values);
    // An unknown chunk before the data is skipped; an odd-sized one carries its pad byte.
    std::string withList = Header(3, 2, 48000, 32, 8);
    // Offset 36 is just past the 12-byte RIFF header and the 24-byte format chunk, so the new
    // chunk lands in front of the data chunk.
    withList.insert(36, "LIST" + Le(3, 4) + "abc" + std::string(1, '\0'));
    auto floats = ParseText(withList + floatData, &error);
    ASSERT_TRUE(floats) << error;
    EXPECT_EQ(floats->channels, 2);
    EXPECT_EQ(floats->samples, (std::vector<float>{0.5f, -0.75f}));
}

TEST_F(AudioWav, MalformedFilesAreClearErrors) {
    // A valid file to be damaged below. The cuts rely on its layout: 12 bytes end the RIFF header
    // and 36 end the format chunk.
    const std::string good = WavFile::Encode(*SoundSynth::Make("button"));
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    std::string hugeFmt = good;
    // Bytes 16 to 19 hold the length of the format chunk. The huge value must be checked against
    // the bytes really present before anything is read.
    hugeFmt.replace(16, 4, Le(0x7FFFFFFF, 4));
    const Case cases[] = {
        {"empty", "", "not a RIFF WAVE file"},
        {"garbage", std::string(200, '\x5a'), "not a RIFF WAVE file"},
        {"header only", good.substr(0, 12), "no format chunk"},
        {"truncated samples", good.substr(0, good.size() / 2), "truncated"},
        {"format size beyond the file", hugeFmt, "format chunk is cut short"},
        {"no data chunk", good.substr(0, 36), "no data chunk"},
        {"24-bit", Header(1, 1, 8000, 24, 3) + "abc", "24-bit"},
        {"three channels", Header(1, 3, 8000, 16, 6) + "abcdef", "3 channels"},
        {"compressed", Header(2, 1, 8000, 16, 2) + "ab", "unsupported sample format"},
        {"zero rate", Header(1, 1, 0, 16, 2) + "ab", "sample rate"},
        {"less than a frame", Header(1, 2, 8000, 16, 2) + "ab", "no whole sample frame"},
    };
    for (const Case& c : cases) {
        // Captured anew for each case, so a message logged by an earlier one cannot satisfy the
        // check.
        LogCapture log;
        std::string error;
        EXPECT_EQ(ParseText(c.bytes, &error), nullptr) << c.what;
        // Looks for the reason anywhere in the message, so the wording around it may change.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(log.Contains("test.wav")) << c.what << " must be logged with the file's name";
    }

    std::string error;
    EXPECT_EQ(WavFile::Load(Path("missing.wav"), &error), nullptr);
    EXPECT_NE(error.find("missing.wav: no such file"), std::string::npos) << error;
    LogCapture log;
    // Save does not create missing folders, so this path has to fail with an error.
    EXPECT_FALSE(WavFile::Save(*SoundSynth::Make("button"), Path("no/such/dir/x.wav"), &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
}

TEST(AudioSynth, EveryNameMakesAnAudibleRepeatableClip) {
    ASSERT_GE(SoundSynth::Names().size(), 15u);
    // Walks the synthesizer's own list, so a sound added there is covered without a change here.
    for (const std::string& name : SoundSynth::Names()) {
        auto clip = SoundSynth::Make(name);
        ASSERT_TRUE(clip) << name;
        ASSERT_TRUE(clip->IsValid()) << name;
        EXPECT_EQ(clip->name, name);
        float peak = 0.0f;
        for (float s : clip->samples) {
            // Checked before the peak because std::max would drop a NaN: peak < NaN is false, so
            // the old peak stays.
            ASSERT_TRUE(std::isfinite(s)) << name;
            peak = std::max(peak, std::abs(s));
        }
        EXPECT_GT(peak, 0.5f) << name;
        EXPECT_LE(peak, 1.0f) << name;
        // Compares for exact equality, so any randomness in a sound has to come from a fixed seed.
        EXPECT_EQ(SoundSynth::Make(name)->samples, clip->samples) << name << " must not change between calls";

        if (SoundSynth::IsLoop(name)) {
            // Seamless: the step from the last sample back to the first is no bigger
            // than the largest step inside the clip.
            float largest = 0.0f;
            for (size_t i = 1; i < clip->samples.size(); ++i)
                largest = std::max(largest, std::abs(clip->samples[i] - clip->samples[i - 1]));
            EXPECT_LE(std::abs(clip->samples.front() - clip->samples.back()), largest) << name;
        } else {
            EXPECT_LT(clip->Length(), 3.0f) << name << " is an effect";
            // A variant number adds a suffix to the name and must change the samples as well.
            auto take = SoundSynth::Make(name, 7);
            ASSERT_TRUE(take);
            EXPECT_EQ(take->name, name + "_7");
            EXPECT_NE(take->samples, clip->samples) << name << ": variants are different takes";
        }
    }
    // Names the loops outright, because the branch above relies on IsLoop itself: a loop it failed
    // to recognise would be tested as an effect.
    for (const char* loop : {"engine", "siren", "music_menu", "music_gameplay", "music_store"})
        EXPECT_TRUE(SoundSynth::IsLoop(loop)) << loop;
    EXPECT_EQ(SoundSynth::Make("kazoo"), nullptr);
    EXPECT_EQ(SoundSynth::Make(""), nullptr);
    EXPECT_FALSE(SoundSynth::IsLoop("kazoo"));
}

// SDL's dummy driver pulls buffers at real-time pace on its own thread, so this
// proves the device's callback drives the mixer, without a sound card.
TEST(AudioSdlDevice, DummyDriverPlaysAClipToItsEnd) {
    // Must be set before Open, since SDL chooses its driver when audio is initialised. The final 1
    // replaces a value already in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto device = SdlAudioDevice::Open();
    if (!device) GTEST_SKIP() << "SDL has no dummy audio driver here";
    VoiceId id = device->Play(Constant(0.5f, 0.1, 22050), {});
    ASSERT_TRUE(device->IsPlaying(id));
    // Playback runs on another thread in real time, so the test polls. The limit of five seconds
    // for a 0.1 s clip turns a stuck device into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (device->IsPlaying(id) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(device->IsPlaying(id));
    // Gives the device its once-a-frame step, with no time added, before the voices are counted.
    device->Update(0.0);
    EXPECT_EQ(device->ActiveVoiceCount(), 0);
}

TEST(AudioSuspendTest, SuspendedOutputIsSilentAndVoicesResumeWhereTheyStood) {
    NullAudioDevice device;
    auto clip = SoundSynth::Make("music_menu");
    const VoiceId id = device.Play(clip, VoiceParams{});
    device.Update(0.5);
    const double before = device.PlaybackTime(id);
    device.SetSuspended(true);
    // Without the suspension this step would move the voice on by two seconds.
    device.Update(2.0);
    // Filled with ones, so the zeros checked below must have been written by Render and cannot be
    // left over from the buffer.
    std::vector<float> out(2 * 512, 1.0f);
    device.Render(out.data(), 512);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return s == 0.0f; }));
    EXPECT_DOUBLE_EQ(device.PlaybackTime(id), before) << "nothing moves on under the ad";
    device.SetSuspended(false);
    device.Update(0.25);
    // Only the 0.25 s after the suspension count; the two suspended seconds are not caught up.
    EXPECT_NEAR(device.PlaybackTime(id), before + 0.25, 1e-3);
}

// The folder of synthesised clips kept between runs: a good copy is read back as it is,
// anything else is made again and the copy repaired.
using AudioSynthCache = AudioWav;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// which the size check then catches.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteAll(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before anything reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
// Rewrites the checksum that follows the samples (the header is 24 bytes): FNV-1a over
// each sample's 32 bits.
void Reseal(std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    // Starts after the header and stops before the 8 checksum bytes. With two samples the file has
    // 40 bytes, and the loop visits 24 and 28 but not 32.
    for (size_t i = 24; i + 8 < bytes.size(); i += 4) {
        uint32_t bits = 0;
        // Copies the bits out, because the string's bytes may not be aligned for a 32-bit read.
        std::memcpy(&bits, bytes.data() + i, 4);
        h ^= bits;
        h *= 1099511628211ull;
    }
    std::memcpy(bytes.data() + bytes.size() - 8, &h, 8);
}

TEST_F(AudioSynthCache, AGoodCopyIsReadAndABadOneIsMadeAgain) {
    const std::string cache = Path("cache");
    const auto made = SoundSynth::Make("coin", 3);
    // The cache folder does not exist yet, so this call has to synthesise the clip, create the
    // folder and store the copy.
    const auto first = SoundSynth::MakeCached("coin", 3, cache);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->samples, made->samples);
    EXPECT_EQ(first->name, "coin_3");
    // The file name is built from the sound's name and its variant.
    const std::string file = Path("cache/coin_3.clip");
    const std::string good = ReadAll(file);
    // The file is a 24-byte header, four bytes per sample and an 8-byte checksum: 100 samples
    // would make 432 bytes.
    ASSERT_EQ(good.size(), 24 + made->samples.size() * 4 + 8) << "a copy was kept";

    // A copy with other samples but a sound checksum is what comes back: the copy is read.
    std::string doctored = good;
    const float loud = 0.5f;
    std::memcpy(doctored.data() + 24, &loud, 4);
    Reseal(doctored);
    WriteAll(file, doctored);
    EXPECT_EQ(SoundSynth::MakeCached("coin", 3, cache)->samples.front(), loud);

    struct Case {
        const char* what;
        std::function<void(std::string&)> spoil;
    };
    // Offsets below 24 damage the header. Byte 40 belongs to the fifth sample (24 + 4 × 4), and 28
    // is where the second begins.
    const Case cases[] = {
        {"empty", [](std::string& b) { b.clear(); }},
        {"cut short", [](std::string& b) { b.resize(b.size() - 5); }},
        {"a flipped sample byte", [](std::string& b) { b[40] ^= 0x10; }},
        {"made by another build", [](std::string& b) { b[8] ^= 0x01; }},
        {"a count past the samples", [](std::string& b) { b[20] ^= 0x04; }},
        {"a sample out of range, resealed",
         [](std::string& b) {
             const float wild = 7.0f;
             std::memcpy(b.data() + 28, &wild, 4);
             // With the checksum made valid again, only a check of the sample's range can refuse
             // this copy.
             Reseal(b);
         }},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy of the good bytes, so the damage does not add up.
        std::string bytes = good;
        c.spoil(bytes);
        WriteAll(file, bytes);
        EXPECT_EQ(SoundSynth::MakeCached("coin", 3, cache)->samples, made->samples) << c.what;
        // The repaired file must equal the first one byte for byte, so nothing that varies between
        // runs, such as a time, may be stored in it.
        EXPECT_EQ(ReadAll(file), good) << c.what << ": the copy is repaired";
    }
    // A folder that cannot be made still gives the sound.
    WriteAll(Path("plain-file"), "x");
    EXPECT_EQ(SoundSynth::MakeCached("coin", 3, Path("plain-file/cache"))->samples, made->samples);
}
