// The voice table and the software mix behind both audio devices: per-voice volume,
// mute, pitch and looping, the mixer's group gains and the master volume, clamped.
#pragma once
#include <mutex>
#include <vector>

#include "core/Audio.h"

// Keeps every voice's state and renders them into interleaved float stereo. The null
// device moves the voices on by frame time with Skip; the SDL device renders from its
// output thread. That thread is why a lock is here at all: every call takes it, and it
// is held only for the length of one call or one rendered buffer.
class SoftwareMixer : public IAudioSystem {
public:
    static constexpr int kDefaultOutputRate = 44100;
    // Beyond this many voices a new one replaces the oldest one-shot; loops are never
    // cut short to make room.
    static constexpr int kMaxVoices = 64;

    explicit SoftwareMixer(int outputRate = kDefaultOutputRate);
    SoftwareMixer(const SoftwareMixer&) = delete;
    SoftwareMixer& operator=(const SoftwareMixer&) = delete;

    int OutputRate() const { return outputRate_; }

    void SetMasterVolume(float volume) override;
    float MasterVolume() const override;
    AudioMixer& Mixer() override { return mixer_; }
    const AudioMixer& Mixer() const override { return mixer_; }

    VoiceId Play(std::shared_ptr<const AudioClip> clip, const VoiceParams& params) override;
    void Stop(VoiceId id) override;
    void StopAll() override;
    void Pause(VoiceId id) override;
    void Resume(VoiceId id) override;
    bool IsPlaying(VoiceId id) const override;
    bool IsPaused(VoiceId id) const override;
    double PlaybackTime(VoiceId id) const override;
    void SetVolume(VoiceId id, float volume) override;
    void SetMute(VoiceId id, bool mute) override;
    void SetLoop(VoiceId id, bool loop) override;
    void SetPitch(VoiceId id, float pitch) override;
    float Pitch(VoiceId id) const override;
    int ActiveVoiceCount() const override;

    // Takes the mixer's current group gains; a device without output also moves time on.
    void Update(double realDeltaSeconds) override;
    void SetSuspended(bool suspended) override;
    bool Suspended() const override;

    // Mixes `frames` stereo frames (2 * frames floats) into `out` and moves the voices
    // on. Safe from the output thread; never logs or allocates.
    void Render(float* out, int frames);
    // Moves every unpaused voice on by `seconds` without producing sound.
    void Skip(double seconds);

private:
    struct Voice {
        VoiceId id = kNoVoice;
        std::shared_ptr<const AudioClip> clip;
        int64_t frameCount = 0;
        double position = 0.0;  // in clip frames
        double step = 1.0;      // clip frames per output frame
        float pitch = 1.0f;     // the playback speed that step was worked out from
        float volume = 1.0f;
        float groupGain = 1.0f;
        bool loop = false;
        bool mute = false;
        bool paused = false;
        bool finished = false;
        std::string group;
    };

    Voice* Find(VoiceId id);
    const Voice* Find(VoiceId id) const;
    void Advance(Voice& voice, double outputFrames) const;
    void MixVoice(Voice& voice, float* out, int frames) const;
    void DropFinished();

    const int outputRate_;
    AudioMixer mixer_;  // main thread only; its gains reach the voices in Update
    mutable std::mutex lock_;
    std::vector<Voice> voices_;
    float masterVolume_ = 1.0f;
    bool suspended_ = false;
    VoiceId nextId_ = 1;
};
