// Plays its object's audio source 5 seconds after it starts and every 15 seconds after
// that, in scaled time, for as long as it lives.
#pragma once
#include "core/Component.h"

class Invoke : public Behaviour {
public:
    void Start() override;
    void Sound();
};
