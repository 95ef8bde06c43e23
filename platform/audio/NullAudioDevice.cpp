// Null audio device: the frame clock stands in for an output device pulling samples.
#include "platform/audio/NullAudioDevice.h"

void NullAudioDevice::Update(double realDeltaSeconds) {
    SoftwareMixer::Update(realDeltaSeconds);
    Skip(realDeltaSeconds);
}
