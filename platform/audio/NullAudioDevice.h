// The audio device of headless runs and tests: no output, but every voice keeps its
// state and moves on with frame time, so a one-shot still ends when its length is up.
#pragma once
#include "platform/audio/SoftwareMixer.h"

class NullAudioDevice : public SoftwareMixer {
public:
    NullAudioDevice() = default;
    // Takes the mixer's gains and moves every unpaused voice on by the frame time.
    void Update(double realDeltaSeconds) override;
};
