// The main menu's controller. For now only its class-wide flags exist: the
// level's go-to-garage exit sets IsGoingToGarag so the next menu start opens
// the vehicle store.
#pragma once
#include "core/Component.h"

class MainMenuController : public Behaviour {
public:
    static bool IsGoingToGarag;
};
