// The calls of a screen being shown.
#include "components/ShowCalls.h"

#include "core/FieldCodec.h"

void ShowCalls::Start() {
    started_ = true;
    onShow.Invoke();
}

void ShowCalls::OnEnable() {
    if (started_) onShow.Invoke();
}

GAME_REGISTER_COMPONENT(ShowCalls) {
    t.Field("onShow", &ShowCalls::onShow);
}
