// SDL2 audio output: SDL converts our float32 stereo to whatever the hardware wants.
#include "platform/audio/SdlAudioDevice.h"

#include <SDL.h>

#include <string>

#include "core/Log.h"

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(int outputRate) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Error(std::string("Audio: SDL audio is unavailable (") + SDL_GetError() + "), sound is off");
        return nullptr;
    }
    std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice(outputRate));
    SDL_AudioSpec wanted{};
    wanted.freq = device->OutputRate();
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 1024;  // about 23 ms at 44.1 kHz: short enough for a click to feel instant
    wanted.callback = &SdlAudioDevice::FillBuffer;
    wanted.userdata = device.get();
    SDL_AudioSpec obtained{};
    // No allowed changes: SDL converts to the device's own format behind our back.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0) {
        Log::Error(std::string("Audio: no output device could be opened (") + SDL_GetError() +
                   "), sound is off");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    device->device_ = id;
    const char* driver = SDL_GetCurrentAudioDriver();
    Log::Info(std::string("Audio: output open on driver ") + (driver ? driver : "?") + " at " +
              std::to_string(obtained.freq) + " Hz");
    SDL_PauseAudioDevice(id, 0);
    return device;
}

SdlAudioDevice::~SdlAudioDevice() {
    if (device_ != 0) {
        // Closing waits for a running callback, so the mixer outlives its last buffer.
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudioDevice::FillBuffer(void* self, uint8_t* stream, int length) {
    auto* device = static_cast<SdlAudioDevice*>(self);
    int frames = length / static_cast<int>(2 * sizeof(float));
    device->Render(reinterpret_cast<float*>(stream), frames);
}
