// A police light bar with its siren: a 12-step flash pattern of red and blue lights
// while active; off, the lights go dark and the siren is muted with a fresh clip.
#pragma once
#include <memory>
#include <random>
#include <vector>

#include "core/AudioSource.h"
#include "core/Component.h"
#include "core/Render.h"

class PoliceLights : public Behaviour {
public:
    bool activeLight = true;
    float time = 20.0f;
    Ref<AudioSource> policeAudioSource;
    std::vector<std::shared_ptr<const AudioClip>> policeAudioClips;
    std::vector<Ref<Light>> RedLights;
    std::vector<Ref<Light>> BlueLights;
    float timer = 0.0f;
    int lightNum = 0;

    void Awake() override;
    void Update() override;

    // Which lights a flash step shows: steps 1 and 3 red, 5 and 7 blue, 2/4/6/8 dark,
    // 9..12 leave the lights as they are (dark after step 8).
    enum class Flash { Red, Blue, Dark, Keep };
    static Flash FlashOf(int step);

private:
    void GiveRandomClip();
    static void Switch(std::vector<Ref<Light>>& lights, bool on);
    std::minstd_rand random_{std::random_device{}()};
};
