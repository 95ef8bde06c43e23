// A sound now, another later.
#include "components/AutoSoundPlay.h"

#include "core/FieldCodec.h"

// One routine plays both sources, testing each just before use, so an unset Clip1 does not stop
// clip2.
void AutoSoundPlay::Start() {
    StartRoutine(PlayBoth());
}

Routine AutoSoundPlay::PlayBoth() {
    if (Clip1) Clip1->Play();
    co_await WaitSeconds(5.0);
    if (clip2) clip2->Play();
}

GAME_REGISTER_COMPONENT(AutoSoundPlay) {
    t.Field("Clip1", &AutoSoundPlay::Clip1).Field("clip2", &AutoSoundPlay::clip2);
}
