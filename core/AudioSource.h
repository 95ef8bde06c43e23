// The audio components over the audio service: AudioSource (a clip on a scene
// object, plus one-shots), AudioListener's master volume, a handle on the game's
// mixer, and the clips that scene files name.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Audio.h"
#include "core/Component.h"
#include "core/TypeRegistry.h"

// Clips named in scene files. The app installs the loader that knows where sounds
// come from ("synth:coin" from the synthesizer, "sounds/x.wav" from the assets
// folder); loaded clips are kept, since a clip never changes once made.
class AudioClips {
public:
    using Loader = std::function<std::shared_ptr<AudioClip>(const std::string& name, std::string& error)>;
    // Replaces the engine's loader and forgets the clips it kept.
    static void SetLoader(Engine& engine, Loader loader);
    // Gives `to` the loader of `from` (a scratch engine checking files for another).
    static void ShareLoader(Engine& from, Engine& to);
    // Through the engine's loader; null with the reason in `error` when the name does not load.
    static std::shared_ptr<const AudioClip> Load(Engine& engine, const std::string& name, std::string& error);
    // The name a clip kept by `engine` was loaded by; the clip's own name otherwise.
    static std::string NameOf(Engine* engine, const std::shared_ptr<const AudioClip>& clip);
};

// A clip field: a name for AudioClips, or null.
template <>
struct FieldCodec<std::shared_ptr<const AudioClip>> {
    static void Load(std::shared_ptr<const AudioClip>& v, const Json& j, LoadContext& ctx);
    static Json Dump(const std::shared_ptr<const AudioClip>& v);
    static Cursor Navigate(std::shared_ptr<const AudioClip>& v);
};

// Plays a clip through the audio service. One voice for the clip itself (Play, Stop,
// Pause, UnPause) and any number of one-shots beside it that it never interrupts.
// Switching the source off, hiding its object or destroying it stops every voice.
class AudioSource : public Behaviour {
public:
    std::shared_ptr<const AudioClip> clip;
    bool playOnAwake = true;  // plays the clip each time the source comes on
    bool loop = false;
    float volume = 1.0f;            // 0..1
    bool mute = false;              // a muted source goes on playing, unheard
    float pitch = 1.0f;             // playback speed of the clip's voice; one-shots keep theirs
    std::string output = "Master";  // the mixer group it plays through

    // Plays the clip from its start, restarting it if it already plays.
    void Play();
    // Stops the clip and the one-shots.
    void Stop();
    void Pause();
    void UnPause();
    // Plays a clip once beside whatever the source plays, at volume x volumeScale.
    void PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale = 1.0f);
    // The clip's own voice plays and is not paused; one-shots do not count.
    bool isPlaying() const;
    // Seconds into the clip; 0 when it does not play.
    float time() const;

    // Volume, mute and loop reach the playing voices at once through these; plain
    // writes to the fields reach them in the source's next update.
    void SetVolume(float value);
    void SetMute(bool value);
    void SetLoop(bool value);
    void SetPitch(float value);
    // The speed the clip's voice plays at now, as the audio service has it; 0 when it does not play.
    float playingPitch() const;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    struct Shot {
        VoiceId id = kNoVoice;
        float volumeScale = 1.0f;
    };
    IAudioSystem* Audio() const;
    VoiceParams Params(float volumeScale) const;
    void Apply();
    void DropFinishedShots(IAudioSystem& audio);

    VoiceId voice_ = kNoVoice;
    std::vector<Shot> oneShots_;
    // What the voices last heard, so that field writes are noticed.
    float appliedVolume_ = 1.0f;
    bool appliedMute_ = false;
    bool appliedLoop_ = false;
    float appliedPitch_ = 1.0f;
};

// The listener's side of audio: the master volume of the running engine's audio service.
class AudioListener {
public:
    // 0..1; 1 without an audio service.
    static float volume(Engine& engine);
    static void SetVolume(Engine& engine, float value);
};

// A handle on the game's audio mixer (there is one, in the audio service), for
// components that set its exposed parameters. Scene files write "GameMixer" for it,
// or null for none; a handle made in code refers to the mixer.
class AudioMixerRef {
public:
    AudioMixerRef() = default;
    static AudioMixerRef None();

    explicit operator bool() const { return bound_; }
    // Decibels on an exposed parameter ("Music", "BG_Sound"); false (logged) for an
    // unknown parameter, and false without a mixer.
    // The mixer is the one of the engine the asking component lives in.
    bool SetFloat(Engine& engine, std::string_view parameter, float decibels) const;
    bool GetFloat(Engine& engine, std::string_view parameter, float& decibels) const;
    AudioMixer* Mixer(Engine& engine) const;

    static constexpr const char* kName = "GameMixer";

private:
    friend struct FieldCodec<AudioMixerRef>;
    bool bound_ = true;
};

template <>
struct FieldCodec<AudioMixerRef> {
    static void Load(AudioMixerRef& v, const Json& j, LoadContext& ctx);
    static Json Dump(const AudioMixerRef& v);
    static Cursor Navigate(AudioMixerRef& v);
};
