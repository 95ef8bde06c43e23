// Sizes an icon object from the main camera's orthographic size and moves it to the
// screen's left edge, each time it is enabled.
#pragma once
#include "core/Component.h"

class ScaleIcons : public Behaviour {
public:
    void OnEnable() override;
};
