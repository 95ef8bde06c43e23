// The audio device of windowed runs: an SDL2 output stream (float32 stereo) fed by
// the software mixer from SDL's audio thread.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/audio/SoftwareMixer.h"

class SdlAudioDevice : public SoftwareMixer {
public:
    // Opens the default output device. On a machine without one (a CI box, a muted
    // container) it logs why and returns nullptr; the caller then plays through a
    // NullAudioDevice instead.
    static std::unique_ptr<SdlAudioDevice> Open(int outputRate = kDefaultOutputRate);
    ~SdlAudioDevice() override;

private:
    explicit SdlAudioDevice(int outputRate) : SoftwareMixer(outputRate) {}
    static void FillBuffer(void* self, uint8_t* stream, int length);

    uint32_t device_ = 0;  // SDL_AudioDeviceID
};
