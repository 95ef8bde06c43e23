// A start-up hook a scene can carry: starts analytics and sends one design event.
#pragma once
#include "core/Component.h"

class GameAnalyticsScript : public Behaviour {
public:
    void Start() override;
};
