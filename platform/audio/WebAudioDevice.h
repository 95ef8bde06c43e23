// The audio device of the browser build: the software mixer's output queued a few tens of
// milliseconds ahead on a Web Audio context, once a frame on the main thread.
#pragma once
#include <memory>
#include <vector>

#include "platform/audio/SoftwareMixer.h"

class WebAudioDevice : public SoftwareMixer {
public:
    // Opens the page's audio context; nullptr (with the reason logged) where the browser has
    // none, and the caller keeps its null device.
    static std::unique_ptr<WebAudioDevice> Open();

    // Mixes what the context will need before the next frame; while the browser holds the
    // context (no tap yet, a hidden tab) the voices move on silently, as on the null device.
    void Update(double realDeltaSeconds) override;

private:
    explicit WebAudioDevice(int outputRate);

    std::vector<float> chunk_;  // one chunk of interleaved stereo, kept between frames
};
