// Plays one audio source at once and another five seconds of scaled time later.
#pragma once
#include "core/AudioSource.h"
#include "core/Component.h"
#include "core/Routine.h"

class AutoSoundPlay : public Behaviour {
public:
    Ref<AudioSource> Clip1;
    Ref<AudioSource> clip2;

    void Start() override;

private:
    Routine PlayBoth();
};
