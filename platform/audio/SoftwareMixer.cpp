// Voice bookkeeping and the stereo mix shared by the null and SDL audio devices.
#include "platform/audio/SoftwareMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Log.h"

namespace {
// Plays clips as voices in one table: the control calls add, change and mark voices, and Render or
// Skip moves them on. Render mixes them into a stereo buffer, resampled to the output rate, while
// Skip only advances their positions. The table is guarded by lock_, which Find, DropFinished,
// Advance and MixVoice expect their caller to hold. An ended voice stays in the table, marked
// finished, until the next Play or Update removes it. Update must keep running for group volume
// changes to reach playing voices.
float ClampVolume(float v) {
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}
// The lower bound is above zero, so a voice that is moved on makes progress and a one-shot reaches
// its end. NaN means normal speed.
float ClampPitch(float p) {
    return std::isnan(p) ? 1.0f : std::clamp(p, 0.05f, 4.0f);
}
}  // namespace

SoftwareMixer::SoftwareMixer(int outputRate) : outputRate_(outputRate > 0 ? outputRate : kDefaultOutputRate) {
    voices_.reserve(kMaxVoices);
}

void SoftwareMixer::SetMasterVolume(float volume) {
    std::lock_guard<std::mutex> hold(lock_);
    masterVolume_ = ClampVolume(volume);
}

float SoftwareMixer::MasterVolume() const {
    std::lock_guard<std::mutex> hold(lock_);
    return masterVolume_;
}

// Skips finished voices, so a control call on an ended id has no effect even while its entry
// remains. The pointer may be used only while lock_ is held, since Play and Update erase entries.
SoftwareMixer::Voice* SoftwareMixer::Find(VoiceId id) {
    for (Voice& v : voices_) {
        if (v.id == id && !v.finished) return &v;
    }
    return nullptr;
}

const SoftwareMixer::Voice* SoftwareMixer::Find(VoiceId id) const {
    for (const Voice& v : voices_) {
        if (v.id == id && !v.finished) return &v;
    }
    return nullptr;
}

// Finished voices are only marked on the output thread and removed here, on the main
// thread, so the output thread never releases the last reference to a clip.
void SoftwareMixer::DropFinished() {
    // The order of the remaining voices is preserved, which Play relies on to find the oldest
    // one-shot.
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.finished; }),
                  voices_.end());
}

VoiceId SoftwareMixer::Play(std::shared_ptr<const AudioClip> clip, const VoiceParams& params) {
    if (!clip) {
        Log::Error("Audio: Play was given no clip");
        return kNoVoice;
    }
    if (!clip->IsValid()) {
        Log::Error("Audio: clip '" + clip->name +
                   "' cannot be played (needs 1 or 2 channels, a rate and samples)");
        return kNoVoice;
    }
    if (!mixer_.HasGroup(params.group)) {
        Log::Error("Audio: clip '" + clip->name + "' sent to unknown mixer group '" + params.group +
                   "', playing through Master");
    }
    Voice voice;
    voice.clip = clip;
    voice.frameCount = clip->FrameCount();
    voice.pitch = ClampPitch(params.pitch);
    // Clip frames per output frame: a 22050 Hz clip on a 44100 Hz output steps 0.5 at pitch 1 and
    // 1.0 at pitch 2.
    voice.step = static_cast<double>(clip->sampleRate) / outputRate_ * voice.pitch;
    voice.volume = ClampVolume(params.volume);
    // Kept in the voice so that mixing does not consult mixer_; Update refreshes it.
    voice.groupGain = mixer_.GroupGain(params.group);
    voice.loop = params.loop;
    voice.mute = params.mute;
    voice.group = params.group;

    std::lock_guard<std::mutex> hold(lock_);
    DropFinished();
    if (static_cast<int>(voices_.size()) >= kMaxVoices) {
        // Ids only grow, so the first one-shot in the table is the oldest.
        auto oldest = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.loop; });
        if (oldest == voices_.end()) {
            Log::Error("Audio: every voice holds a loop; '" + clip->name + "' was not played");
            return kNoVoice;
        }
        voices_.erase(oldest);
    }
    voice.id = nextId_++;
    voices_.push_back(std::move(voice));
    return voices_.back().id;
}

void SoftwareMixer::Stop(VoiceId id) {
    std::lock_guard<std::mutex> hold(lock_);
    if (Voice* v = Find(id)) v->finished = true;
}

void SoftwareMixer::StopAll() {
    std::lock_guard<std::mutex> hold(lock_);
    for (Voice& v : voices_) v.finished = true;
}

void SoftwareMixer::Pause(VoiceId id) {
    std::lock_guard<std::mutex> hold(lock_);
    if (Voice* v = Find(id)) v->paused = true;
}

void SoftwareMixer::Resume(VoiceId id) {
    std::lock_guard<std::mutex> hold(lock_);
    if (Voice* v = Find(id)) v->paused = false;
}

bool SoftwareMixer::IsPlaying(VoiceId id) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Voice* v = Find(id);
    return v && !v->paused;
}

bool SoftwareMixer::IsPaused(VoiceId id) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Voice* v = Find(id);
    return v && v->paused;
}

double SoftwareMixer::PlaybackTime(VoiceId id) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Voice* v = Find(id);
    // Seconds into the clip, not time since Play: frame 22050 of a 44100 Hz clip is 0.5 at any
    // pitch.
    return v ? v->position / v->clip->sampleRate : 0.0;
}

void SoftwareMixer::SetVolume(VoiceId id, float volume) {
    std::lock_guard<std::mutex> hold(lock_);
    if (Voice* v = Find(id)) v->volume = ClampVolume(volume);
}

void SoftwareMixer::SetMute(VoiceId id, bool mute) {
    std::lock_guard<std::mutex> hold(lock_);
    if (Voice* v = Find(id)) v->mute = mute;
}

void SoftwareMixer::SetLoop(VoiceId id, bool loop) {
    std::lock_guard<std::mutex> hold(lock_);
    if (Voice* v = Find(id)) v->loop = loop;
}

void SoftwareMixer::SetPitch(VoiceId id, float pitch) {
    std::lock_guard<std::mutex> hold(lock_);
    if (Voice* v = Find(id)) {
        v->pitch = ClampPitch(pitch);
        v->step = static_cast<double>(v->clip->sampleRate) / outputRate_ * v->pitch;
    }
}

float SoftwareMixer::Pitch(VoiceId id) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Voice* v = Find(id);
    return v ? v->pitch : 0.0f;
}

int SoftwareMixer::ActiveVoiceCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.finished; }));
}

void SoftwareMixer::Update(double realDeltaSeconds) {
    std::lock_guard<std::mutex> hold(lock_);
    DropFinished();
    for (Voice& v : voices_) v.groupGain = mixer_.GroupGain(v.group);
}

void SoftwareMixer::Advance(Voice& voice, double outputFrames) const {
    voice.position += voice.step * outputFrames;
    double length = static_cast<double>(voice.frameCount);
    if (voice.position < length) return;
    if (voice.loop) {
        // fmod copes with a jump of several lengths from Skip: in a loop of 100 frames, position
        // 250 becomes 50.
        voice.position = std::fmod(voice.position, length);
    } else {
        voice.position = length;
        voice.finished = true;
    }
}

// Adds the voice to out, interpolating linearly between neighbouring clip frames: at position
// 10.25, samples 0.2 and 0.6 give 0.2 + 0.4 * 0.25 = 0.3 before gain.
void SoftwareMixer::MixVoice(Voice& voice, float* out, int frames) const {
    const float gain = voice.mute ? 0.0f : voice.volume * voice.groupGain;
    if (gain <= 0.0f) {
        Advance(voice, frames);  // unheard, but it keeps its place in the clip
        return;
    }
    const float* s = voice.clip->samples.data();
    const int channels = voice.clip->channels;
    const int64_t count = voice.frameCount;
    for (int i = 0; i < frames; ++i) {
        const int64_t i0 = static_cast<int64_t>(voice.position);
        const float frac = static_cast<float>(voice.position - static_cast<double>(i0));
        // The sample after the last is the loop's first, or silence for a one-shot.
        const int64_t i1 = i0 + 1 < count ? i0 + 1 : (voice.loop ? 0 : -1);
        const float l0 = s[i0 * channels];
        // For a mono clip channels - 1 is 0, so both sides read the same sample.
        const float r0 = s[i0 * channels + channels - 1];
        const float l1 = i1 >= 0 ? s[i1 * channels] : 0.0f;
        const float r1 = i1 >= 0 ? s[i1 * channels + channels - 1] : 0.0f;
        out[2 * i] += (l0 + (l1 - l0) * frac) * gain;
        out[2 * i + 1] += (r0 + (r1 - r0) * frac) * gain;
        Advance(voice, 1.0);
        // The position now equals the frame count, so another pass would read beyond the clip.
        if (voice.finished) return;
    }
}

void SoftwareMixer::SetSuspended(bool suspended) {
    std::lock_guard<std::mutex> hold(lock_);
    suspended_ = suspended;
}

bool SoftwareMixer::Suspended() const {
    std::lock_guard<std::mutex> hold(lock_);
    return suspended_;
}

void SoftwareMixer::Render(float* out, int frames) {
    if (frames <= 0) return;
    // Cleared first because voices add to the buffer, and so that a suspended mixer gives silence.
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    std::lock_guard<std::mutex> hold(lock_);
    if (suspended_) return;
    for (Voice& v : voices_) {
        if (!v.paused && !v.finished) MixVoice(v, out, frames);
    }
    const float master = masterVolume_;
    // The master volume comes before the clamp: two voices at 0.8 sum to 1.6, which a master of
    // 0.5 brings to 0.8 without clipping.
    for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i] * master, -1.0f, 1.0f);
}

// Moves voices on as if the time had been rendered: 0.5 seconds at 44100 Hz is 22050 output
// frames. NullAudioDevice calls it after Update, so a voice that ends here is normally removed by
// the following Update.
void SoftwareMixer::Skip(double seconds) {
    if (!(seconds > 0.0) || !std::isfinite(seconds)) return;
    std::lock_guard<std::mutex> hold(lock_);
    if (suspended_) return;
    for (Voice& v : voices_) {
        if (!v.paused && !v.finished) Advance(v, seconds * outputRate_);
    }
}
