// The flash pattern and the siren.
#include "components/PoliceLights.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/MathUtil.h"

// Runs the light bar from a step counter: Update counts timer down, moves lightNum on when it
// reaches 0, and lets FlashOf turn the step into a light pattern. Awake starts a random clip;
// after that Update keeps the sound in line with activeLight.
PoliceLights::Flash PoliceLights::FlashOf(int step) {
    switch (step) {
        case 1:
        case 3:
            return Flash::Red;
        case 5:
        case 7:
            return Flash::Blue;
        case 2:
        case 4:
        case 6:
        case 8:
            return Flash::Dark;
        default:
            return Flash::Keep;
    }
}

void PoliceLights::Awake() {
    if (policeAudioClips.empty() || !policeAudioSource) return;
    GiveRandomClip();
    policeAudioSource->Play();
}

void PoliceLights::GiveRandomClip() {
    if (policeAudioClips.empty() || !policeAudioSource) return;
    std::uniform_int_distribution<size_t> pick(0, policeAudioClips.size() - 1);
    policeAudioSource->clip = policeAudioClips[pick(random_)];
}

void PoliceLights::Switch(std::vector<Ref<Light>>& lights, bool on) {
    for (auto& light : lights)
        if (light) light->SetEnabled(on);
}

void PoliceLights::Update() {
    if (!activeLight) {
        // The mute flag doubles as a marker that the bar was already switched off, so the new clip
        // is picked once and not again in the dark frames that follow.
        if (policeAudioSource && !policeAudioSource->mute) {
            GiveRandomClip();
            policeAudioSource->mute = true;
        }
        Switch(RedLights, false);
        Switch(BlueLights, false);
        return;
    }
    // With time at 20 a step lasts about 0.05 seconds and the 12 steps about 0.6, stretched to
    // whole frames.
    timer = MathUtil::MoveTowards(timer, 0.0f, engine().Clock().deltaTime() * time);
    if (timer == 0.0f) {
        // Cycles through 1..12; the initial 0 is left on the first step and does not come back.
        lightNum = lightNum + 1 >= 13 ? 1 : lightNum + 1;
        timer = 1.0f;
    }
    if (policeAudioSource) {
        policeAudioSource->mute = false;
        // Starts the siren again once its clip has ended.
        if (!policeAudioSource->isPlaying()) policeAudioSource->Play();
    }
    switch (FlashOf(lightNum)) {
        case Flash::Red:
            Switch(RedLights, true);
            Switch(BlueLights, false);
            break;
        case Flash::Blue:
            Switch(BlueLights, true);
            Switch(RedLights, false);
            break;
        case Flash::Dark:
            Switch(BlueLights, false);
            Switch(RedLights, false);
            break;
        case Flash::Keep:
            break;
    }
}

GAME_REGISTER_COMPONENT(PoliceLights) {
    t.Field("activeLight", &PoliceLights::activeLight)
        .Field("time", &PoliceLights::time)
        .Field("policeAudioSource", &PoliceLights::policeAudioSource)
        .Field("policeAudioClips", &PoliceLights::policeAudioClips)
        .Field("RedLights", &PoliceLights::RedLights)
        .Field("BlueLights", &PoliceLights::BlueLights)
        .Field("timer", &PoliceLights::timer)
        .Field("lightNum", &PoliceLights::lightNum);
}
