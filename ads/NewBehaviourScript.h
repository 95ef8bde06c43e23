// A start-up hook a scene can carry: records consent and starts the ad network.
#pragma once
#include "core/Component.h"

class NewBehaviourScript : public Behaviour {
public:
    void Start() override;
};
