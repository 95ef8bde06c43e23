// Audio sources and their voices, the listener's master volume, the mixer handle
// and the kept clips that scene files name.
#include "core/AudioSource.h"

#include <algorithm>

#include "core/AssetStore.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Log.h"

namespace {
using ClipStore = AssetStore<AudioClip>;

// Carries sound requests from components and scene files to the engine's audio service, looked up
// afresh on each call. Clip names go through a per-engine store that loads and keeps clips. A
// source holds the id of one voice for its clip and a list of one-shot voices; its setters push
// values to them at once, while Update compares the public fields with the values last applied and
// pushes any difference. Enabling may start the clip and disabling stops every voice. The listener
// and the mixer handle keep no audio state of their own, so without a service they report a
// default or failure.
IAudioSystem* AudioOf(Engine& engine) {
    return engine.GetService<IAudioSystem>();
}
}  // namespace

// ---- clips ------------------------------------------------------------------

void AudioClips::SetLoader(Engine& engine, Loader loader) {
    ClipStore::Of(engine).SetLoader(std::move(loader));
}

// Only the loader is passed on: clips kept by `from` stay there, and `to` loses those it kept,
// because this goes through SetLoader.
void AudioClips::ShareLoader(Engine& from, Engine& to) {
    SetLoader(to, ClipStore::Of(from).loader());
}

std::shared_ptr<const AudioClip> AudioClips::Load(Engine& engine, const std::string& name,
                                                  std::string& error) {
    // The clip remembers the name it came by, so a dump names it without asking an engine.
    return ClipStore::Of(engine).Load(name, error, "clip", [&](AudioClip& clip) { clip.loadName = name; });
}

// Matches by pointer, not by content, so two clips with equal sound keep separate names. A null
// clip that is not found gives an empty string.
std::string AudioClips::NameOf(Engine* engine, const std::shared_ptr<const AudioClip>& clip) {
    if (ClipStore* store = ClipStore::Find(engine))
        for (auto& [name, kept] : store->kept())
            if (kept == clip) return name;
    return clip ? clip->name : std::string();
}

// On each failure `v` keeps the clip it had; only a null or a successful load replaces it.
void FieldCodec<std::shared_ptr<const AudioClip>>::Load(std::shared_ptr<const AudioClip>& v, const Json& j,
                                                        LoadContext& ctx) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (!j.is_string()) {
        ctx.Fail("expected a clip name (text) or null, got " + JsonTypeName(j));
        return;
    }
    std::string error;
    Engine* engine = ctx.engine;
    if (!engine) {
        ctx.Fail("no engine to load the clip '" + j.get<std::string>() + "' for");
        return;
    }
    auto clip = AudioClips::Load(*engine, j.get<std::string>(), error);
    if (!clip) {
        ctx.Fail(error);
        return;
    }
    v = std::move(clip);
}

// loadName comes first because it is the name Load can resolve again. A clip that never went
// through AudioClips::Load has none and is written by its own name.
Json FieldCodec<std::shared_ptr<const AudioClip>>::Dump(const std::shared_ptr<const AudioClip>& v) {
    if (!v) return nullptr;
    return Json(v->loadName.empty() ? v->name : v->loadName);
}

// ---- sources ----------------------------------------------------------------

GAME_REGISTER_COMPONENT(AudioSource) {
    // The fields are bound as plain members, so a write through them skips the setters and reaches
    // the voices by Update's comparison.
    t.Field("clip", &AudioSource::clip)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Field("loop", &AudioSource::loop)
        .Field("volume", &AudioSource::volume)
        .Field("mute", &AudioSource::mute)
        .Field("pitch", &AudioSource::pitch)
        .Field("output", &AudioSource::output)
        .Property("isPlaying", &AudioSource::isPlaying)
        .Op("Play", &AudioSource::Play)
        .Op("Stop", &AudioSource::Stop)
        .Op("Pause", &AudioSource::Pause)
        .Op("UnPause", &AudioSource::UnPause);
}

// Null when the source is on no object or the engine has no audio service; callers then do nothing
// or report zero.
IAudioSystem* AudioSource::Audio() const {
    return gameObject() ? engine().GetService<IAudioSystem>() : nullptr;
}

VoiceParams AudioSource::Params(float volumeScale) const {
    VoiceParams p;
    // The product is clamped, not the field: volume 0.8 with scale 1.5 gives 1.2 and plays at 1.0.
    p.volume = std::clamp(volume * volumeScale, 0.0f, 1.0f);
    p.loop = loop;
    // The group is handed over only when a voice starts. Apply does not send it, so a changed
    // output is heard from the next Play or PlayOneShot.
    p.group = output;
    p.pitch = pitch;
    p.mute = mute;
    return p;
}

void AudioSource::Play() {
    IAudioSystem* audio = Audio();
    if (!audio) return;
    if (!isActiveAndEnabled()) {
        Log::Info("AudioSource on " + gameObject()->Path() + ": cannot play while switched off or hidden");
        return;
    }
    // The old voice is stopped before the clip is checked, so Play on a source whose clip was
    // cleared ends in silence. One-shots are left alone.
    if (voice_ != kNoVoice) audio->Stop(voice_);
    voice_ = kNoVoice;
    if (!clip) return;
    voice_ = audio->Play(clip, Params(1.0f));
    // The new voice got these values through Params, so recording them keeps the next Update from
    // sending them again.
    appliedVolume_ = volume;
    appliedMute_ = mute;
    appliedLoop_ = loop;
    appliedPitch_ = pitch;
}

void AudioSource::Stop() {
    IAudioSystem* audio = Audio();
    if (!audio) return;
    if (voice_ != kNoVoice) audio->Stop(voice_);
    voice_ = kNoVoice;
    for (auto& shot : oneShots_) audio->Stop(shot.id);
    oneShots_.clear();
}

// The ids stay stored while paused, since UnPause needs them to resume the same voices.
void AudioSource::Pause() {
    IAudioSystem* audio = Audio();
    if (!audio) return;
    if (voice_ != kNoVoice) audio->Pause(voice_);
    for (auto& shot : oneShots_) audio->Pause(shot.id);
}

void AudioSource::UnPause() {
    IAudioSystem* audio = Audio();
    if (!audio) return;
    if (voice_ != kNoVoice) audio->Resume(voice_);
    for (auto& shot : oneShots_) audio->Resume(shot.id);
}

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale) {
    IAudioSystem* audio = Audio();
    if (!audio || !oneShot) return;
    if (!isActiveAndEnabled()) {
        Log::Info("AudioSource on " + gameObject()->Path() + ": cannot play while switched off or hidden");
        return;
    }
    // Clearing finished shots here as well as in Update keeps the list short when many are started
    // within one frame.
    DropFinishedShots(*audio);
    VoiceParams p = Params(volumeScale);
    // A looping shot would never finish, so DropFinishedShots would never remove it.
    p.loop = false;
    // A shot that got no voice is not listed. The scale is kept with the id so that Apply can work
    // out the shot's volume again later.
    if (VoiceId id = audio->Play(std::move(oneShot), p); id != kNoVoice)
        oneShots_.push_back({id, volumeScale});
}

// voice_ keeps its id after the clip runs out, so the service has to be asked as well.
bool AudioSource::isPlaying() const {
    IAudioSystem* audio = Audio();
    return audio && voice_ != kNoVoice && audio->IsPlaying(voice_);
}

float AudioSource::time() const {
    IAudioSystem* audio = Audio();
    return audio && voice_ != kNoVoice ? static_cast<float>(audio->PlaybackTime(voice_)) : 0.0f;
}

void AudioSource::SetVolume(float value) {
    volume = value;
    Apply();
}
void AudioSource::SetMute(bool value) {
    mute = value;
    Apply();
}
void AudioSource::SetLoop(bool value) {
    loop = value;
    Apply();
}
void AudioSource::SetPitch(float value) {
    pitch = value;
    Apply();
}

// Reads the service rather than the field, so a plain write to pitch does not show here until
// Update has applied it.
float AudioSource::playingPitch() const {
    IAudioSystem* audio = Audio();
    return audio && voice_ != kNoVoice ? audio->Pitch(voice_) : 0.0f;
}

// Records the values before looking for the service, so Update does not call this every frame when
// there is no service or no voice.
void AudioSource::Apply() {
    appliedVolume_ = volume;
    appliedMute_ = mute;
    appliedLoop_ = loop;
    appliedPitch_ = pitch;
    IAudioSystem* audio = Audio();
    if (!audio) return;
    if (voice_ != kNoVoice) {
        audio->SetVolume(voice_, std::clamp(volume, 0.0f, 1.0f));
        audio->SetMute(voice_, mute);
        audio->SetLoop(voice_, loop);
        audio->SetPitch(voice_, pitch);
    }
    // One-shots follow volume and mute but not loop or pitch. With volume 0.5, a shot of scale 0.6
    // is set to 0.3.
    for (auto& shot : oneShots_) {
        audio->SetVolume(shot.id, std::clamp(volume * shot.volumeScale, 0.0f, 1.0f));
        audio->SetMute(shot.id, mute);
    }
}

// A paused shot does not count as playing, so both states are tested; otherwise Pause followed by
// an Update would lose the shots and UnPause could not resume them.
void AudioSource::DropFinishedShots(IAudioSystem& audio) {
    oneShots_.erase(
        std::remove_if(oneShots_.begin(), oneShots_.end(),
                       [&](const Shot& s) { return !audio.IsPlaying(s.id) && !audio.IsPaused(s.id); }),
        oneShots_.end());
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::Update() {
    // Exact comparison is enough for the floats, as the applied values are straight copies of the
    // fields.
    if (volume != appliedVolume_ || mute != appliedMute_ || loop != appliedLoop_ || pitch != appliedPitch_)
        Apply();
    if (!oneShots_.empty())
        if (IAudioSystem* audio = Audio()) DropFinishedShots(*audio);
}

// ---- listener and mixer -------------------------------------------------------

float AudioListener::volume(Engine& engine) {
    IAudioSystem* audio = AudioOf(engine);
    return audio ? audio->MasterVolume() : 1.0f;
}

void AudioListener::SetVolume(Engine& engine, float value) {
    if (IAudioSystem* audio = AudioOf(engine)) {
        audio->SetMasterVolume(value);
    } else {
        Log::Error("AudioListener: no audio service is set up, the master volume stays as it is");
    }
}

// A default handle is bound, so the empty one has to be made by clearing the flag.
AudioMixerRef AudioMixerRef::None() {
    AudioMixerRef r;
    r.bound_ = false;
    return r;
}

// The mixer belongs to the audio service; the pointer is fetched on each call and not kept in the
// handle.
AudioMixer* AudioMixerRef::Mixer(Engine& engine) const {
    if (!bound_) return nullptr;
    IAudioSystem* audio = AudioOf(engine);
    return audio ? &audio->Mixer() : nullptr;
}

// An unbound handle fails quietly, since null is a valid choice in a scene file; a bound one
// without a service logs an error.
bool AudioMixerRef::SetFloat(Engine& engine, std::string_view parameter, float decibels) const {
    AudioMixer* mixer = Mixer(engine);
    if (!mixer) {
        if (bound_)
            Log::Error("AudioMixer: no audio service is set up, '" + std::string(parameter) + "' stays");
        return false;
    }
    return mixer->SetFloat(parameter, decibels);
}

// Without a mixer the call returns false and leaves `decibels` as it was.
bool AudioMixerRef::GetFloat(Engine& engine, std::string_view parameter, float& decibels) const {
    AudioMixer* mixer = Mixer(engine);
    return mixer && mixer->GetFloat(parameter, decibels);
}

// Accepts just null and the exact kName, the two values Dump writes; anything else fails and
// leaves the handle unchanged.
void FieldCodec<AudioMixerRef>::Load(AudioMixerRef& v, const Json& j, LoadContext& ctx) {
    if (j.is_null()) {
        v = AudioMixerRef::None();
    } else if (j.is_string() && j.get<std::string>() == AudioMixerRef::kName) {
        v = AudioMixerRef();
    } else {
        ctx.Fail("expected the mixer's name \"" + std::string(AudioMixerRef::kName) + "\" or null, got " +
                 j.dump());
    }
}

Cursor FieldCodec<std::shared_ptr<const AudioClip>>::Navigate(std::shared_ptr<const AudioClip>& v) {
    return ValueCursor(v);
}

Cursor FieldCodec<AudioMixerRef>::Navigate(AudioMixerRef& v) {
    return ValueCursor(v);
}

Json FieldCodec<AudioMixerRef>::Dump(const AudioMixerRef& v) {
    return v ? Json(AudioMixerRef::kName) : Json(nullptr);
}
