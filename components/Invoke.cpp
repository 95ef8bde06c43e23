// A repeating sound on a fixed schedule.
#include "components/Invoke.h"

#include "core/AudioSource.h"
#include "core/TypeRegistry.h"

void Invoke::Start() {
    InvokeRepeating("Sound", 5.0f, 15.0f);
}

void Invoke::Sound() {
    if (auto* source = GetComponent<AudioSource>()) source->Play();
}

GAME_REGISTER_COMPONENT(Invoke) {
    t.Op("Sound", &Invoke::Sound);
}
