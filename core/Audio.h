// Audio clips, the mixer's groups and exposed decibel parameters, and the audio
// service that plays voices. The backends (SDL output, null device) live in platform/.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Decoded sound: interleaved float samples in -1..1 (stereo as L, R, L, R, ...).
struct AudioClip {
    std::string name;
    std::string loadName;  // the name a scene asked for it by; empty for a clip made in code
    int sampleRate = 44100;
    int channels = 1;  // 1 or 2
    std::vector<float> samples;

    int64_t FrameCount() const;
    float Length() const;  // seconds
    // Playable: a known channel count, a positive rate and at least one whole frame.
    bool IsValid() const;
};

// At or below this level a group or parameter is silent, as on a mixing desk's fader.
constexpr float kSilentDecibels = -80.0f;
// Faders go no higher than this; louder would only clip.
constexpr float kMaxDecibels = 20.0f;
// 10^(dB/20); kSilentDecibels or lower gives exactly 0.
float DecibelsToGain(float decibels);

// The game's mixer: named groups in a tree under "Master", each with a volume in
// decibels, and exposed parameters that scenes set by name. A parameter is bound to a
// group's volume, so setting it moves that fader and reading it reads the fader back.
// A fresh mixer has the game's layout: Master, Music and SFX under it, and the exposed
// parameters "Music" (Music group) and "BG_Sound" (SFX group).
class AudioMixer {
public:
    AudioMixer();

    // Adds a group under an existing parent; false (and a logged error) for a duplicate
    // name or an unknown parent.
    bool AddGroup(const std::string& name, const std::string& parent = "Master");
    bool HasGroup(std::string_view name) const;
    std::vector<std::string> Groups() const;
    bool SetGroupVolume(std::string_view group, float decibels);
    // A group's own fader in dB; kSilentDecibels for an unknown group.
    float GroupVolume(std::string_view group) const;
    // Linear gain of a group's output: its own fader times every parent's. An unknown
    // group plays through Master, so a misspelt group is heard rather than lost.
    float GroupGain(std::string_view group) const;

    // Binds (or rebinds) an exposed parameter to a group's volume.
    bool ExposeParameter(const std::string& parameter, const std::string& group);
    // Values are clamped to kSilentDecibels..kMaxDecibels; NaN is refused. Unknown
    // parameters return false and log an error.
    bool SetFloat(std::string_view parameter, float decibels);
    bool GetFloat(std::string_view parameter, float& decibels) const;

private:
    struct Group {
        std::string name;
        int parent = -1;  // index into groups_, -1 for Master
        float decibels = 0.0f;
    };
    struct Parameter {
        std::string name;
        int group = 0;
    };
    int FindGroup(std::string_view name) const;
    const Parameter* FindParameter(std::string_view name) const;

    std::vector<Group> groups_;
    std::vector<Parameter> parameters_;
};

using VoiceId = uint64_t;
constexpr VoiceId kNoVoice = 0;

struct VoiceParams {
    float volume = 1.0f;  // 0..1
    bool loop = false;
    std::string group = "Master";
    float pitch = 1.0f;  // playback speed; clamped to 0.05..4, and may change while it plays
    bool mute = false;
};

// The audio service. Main-thread API: game code holds voice ids, never the device.
// A voice plays one clip from its start; it ends on Stop, or by itself when a
// non-looping clip runs out, after which IsPlaying is false and the id is dead.
// Voices are independent: a one-shot played beside a looping track never touches it.
//
// The runtime takes no locks in game code; the one exception is inside the audio
// device, whose output thread mixes the voices under a lock that the device alone
// holds (every call below takes it briefly). Nothing on that thread calls back.
class IAudioSystem {
public:
    virtual ~IAudioSystem() = default;

    // 0..1, applied after the mixer; 0 silences everything but voices keep playing.
    virtual void SetMasterVolume(float volume) = 0;
    virtual float MasterVolume() const = 0;

    // Changes to the mixer reach the output at the next Update.
    virtual AudioMixer& Mixer() = 0;
    virtual const AudioMixer& Mixer() const = 0;

    // kNoVoice (and a logged error) for a missing or unplayable clip. The voice shares
    // the clip, which must not change while anything plays it.
    virtual VoiceId Play(std::shared_ptr<const AudioClip> clip, const VoiceParams& params) = 0;
    virtual void Stop(VoiceId id) = 0;
    virtual void StopAll() = 0;
    virtual void Pause(VoiceId id) = 0;
    virtual void Resume(VoiceId id) = 0;
    // Alive and not paused. Unknown or finished ids read false.
    virtual bool IsPlaying(VoiceId id) const = 0;
    virtual bool IsPaused(VoiceId id) const = 0;
    // Seconds into the clip (wrapped for a loop); 0 for a dead id.
    virtual double PlaybackTime(VoiceId id) const = 0;
    virtual void SetVolume(VoiceId id, float volume) = 0;
    // A muted voice keeps its place and goes on playing, unheard.
    virtual void SetMute(VoiceId id, bool mute) = 0;
    virtual void SetLoop(VoiceId id, bool loop) = 0;
    // Playback speed from the next rendered sample on (an engine revving); clamped as at Play.
    virtual void SetPitch(VoiceId id, float pitch) = 0;
    // The speed a voice plays at now; 0 for a dead id.
    virtual float Pitch(VoiceId id) const = 0;
    virtual int ActiveVoiceCount() const = 0;

    // Once a frame with the real (unscaled) frame time: takes the mixer's gains, and
    // on a device without output moves every voice on by that time.
    virtual void Update(double realDeltaSeconds) = 0;
    // Suspended, the output is silent and no voice moves on (a full-screen ad over the
    // game); resuming carries every voice on from where it stood.
    virtual void SetSuspended(bool suspended) = 0;
    virtual bool Suspended() const = 0;
};
