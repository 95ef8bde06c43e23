// Runs its bound calls each time its object is shown: a screen that brings its own music along,
// whichever button, back key or scene load showed it.
#pragma once
#include "core/CallList.h"
#include "core/Component.h"
#include "core/TypeRegistry.h"

class ShowCalls : public Behaviour {
public:
    CallList onShow;

    // The first showing is the first frame the object is live: a dialog that a scene loads
    // switched on and its controller hides before that frame was never shown.
    void Start() override;
    void OnEnable() override;

private:
    bool started_ = false;
};
