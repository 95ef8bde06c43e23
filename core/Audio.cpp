// Audio clip helpers and the mixer's groups and exposed parameters.
#include "core/Audio.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"

// Clip helpers derive length and validity from the whole-frame count, and the mixer turns decibel
// faders into linear gain. Groups sit in one vector, linked to their parents by index, and exposed
// parameters hold indices into the same vector. A group must therefore be added before another
// names it as parent or a parameter is bound to it. Groups are only appended, which keeps those
// indices valid. Both ways of setting a volume end in SetGroupVolume, so one range check covers
// them.
int64_t AudioClip::FrameCount() const {
    if (channels <= 0) return 0;
    // Integer division drops an incomplete last frame: 5 stereo samples count as 2 frames.
    return static_cast<int64_t>(samples.size()) / channels;
}

float AudioClip::Length() const {
    if (sampleRate <= 0) return 0.0f;
    // Divided as double because a float cannot hold every frame count above 2^24 exactly.
    return static_cast<float>(static_cast<double>(FrameCount()) / sampleRate);
}

bool AudioClip::IsValid() const {
    return (channels == 1 || channels == 2) && sampleRate > 0 && FrameCount() > 0;
}

float DecibelsToGain(float decibels) {
    if (!(decibels > kSilentDecibels)) return 0.0f;  // NaN lands here too
    // -20 dB gives 0.1 and 0 dB gives 1; anything above 20 dB is held at a gain of 10.
    return std::pow(10.0f, std::min(decibels, kMaxDecibels) / 20.0f);
}

AudioMixer::AudioMixer() {
    // Pushed directly because AddGroup needs an existing parent. It must stay at index 0, which
    // GroupGain falls back to.
    groups_.push_back(Group{"Master", -1, 0.0f});
    AddGroup("Music");
    AddGroup("SFX");
    ExposeParameter("Music", "Music");
    ExposeParameter("BG_Sound", "SFX");
}

int AudioMixer::FindGroup(std::string_view name) const {
    for (size_t i = 0; i < groups_.size(); ++i) {
        if (groups_[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

const AudioMixer::Parameter* AudioMixer::FindParameter(std::string_view name) const {
    for (const Parameter& p : parameters_) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

bool AudioMixer::AddGroup(const std::string& name, const std::string& parent) {
    if (name.empty() || FindGroup(name) >= 0) {
        Log::Error("Audio mixer: group '" + name + "' already exists or has no name");
        return false;
    }
    int parentIndex = FindGroup(parent);
    if (parentIndex < 0) {
        Log::Error("Audio mixer: group '" + name + "' names unknown parent '" + parent + "'");
        return false;
    }
    groups_.push_back(Group{name, parentIndex, 0.0f});
    return true;
}

bool AudioMixer::HasGroup(std::string_view name) const {
    return FindGroup(name) >= 0;
}

std::vector<std::string> AudioMixer::Groups() const {
    std::vector<std::string> names;
    for (const Group& g : groups_) names.push_back(g.name);
    return names;
}

bool AudioMixer::SetGroupVolume(std::string_view group, float decibels) {
    int index = FindGroup(group);
    if (index < 0) {
        Log::Error("Audio mixer: unknown group '" + std::string(group) + "'");
        return false;
    }
    // Tested before the clamp, which would let NaN through since its comparisons are all false.
    if (std::isnan(decibels)) {
        Log::Error("Audio mixer: refused a volume that is not a number for group '" + std::string(group) +
                   "'");
        return false;
    }
    groups_[index].decibels = std::clamp(decibels, kSilentDecibels, kMaxDecibels);
    return true;
}

float AudioMixer::GroupVolume(std::string_view group) const {
    int index = FindGroup(group);
    return index < 0 ? kSilentDecibels : groups_[index].decibels;
}

float AudioMixer::GroupGain(std::string_view group) const {
    int index = FindGroup(group);
    if (index < 0) index = 0;
    // With SFX and Master both at -20 dB the result is 0.1 * 0.1 = 0.01; one silent group on the
    // path makes it 0.
    float gain = 1.0f;
    // Parents always come before their children, so the walk ends at Master.
    for (; index >= 0; index = groups_[index].parent) gain *= DecibelsToGain(groups_[index].decibels);
    return gain;
}

bool AudioMixer::ExposeParameter(const std::string& parameter, const std::string& group) {
    int index = FindGroup(group);
    if (parameter.empty() || index < 0) {
        Log::Error("Audio mixer: cannot expose '" + parameter + "' on unknown group '" + group + "'");
        return false;
    }
    for (Parameter& p : parameters_) {
        if (p.name == parameter) {
            // Rebinding in place keeps parameter names unique; the old group keeps its volume.
            p.group = index;
            return true;
        }
    }
    parameters_.push_back(Parameter{parameter, index});
    return true;
}

bool AudioMixer::SetFloat(std::string_view parameter, float decibels) {
    const Parameter* p = FindParameter(parameter);
    if (!p) {
        Log::Error("Audio mixer: no exposed parameter '" + std::string(parameter) + "'");
        return false;
    }
    return SetGroupVolume(groups_[p->group].name, decibels);
}

bool AudioMixer::GetFloat(std::string_view parameter, float& decibels) const {
    const Parameter* p = FindParameter(parameter);
    // Unlike SetFloat, an unknown name is not logged, and the caller's value stays untouched.
    if (!p) return false;
    // Reads the clamped fader: after setting -100 this gives -80.
    decibels = groups_[p->group].decibels;
    return true;
}
