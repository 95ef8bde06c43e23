// Shakes the main camera when the car it sits on hits something, harder for a harder hit.
#pragma once
#include "core/Component.h"

class HitShake : public Behaviour {
public:
    float hardHit = 12.0f;  // closing speed in m/s that gives a full-strength shake
    float minHit = 2.0f;    // softer bumps do not shake the view

    void OnCollisionEnter(const Collision& collision) override;

    // How hard a hit is, 0..1: the closing speed along the contact against hardHit.
    static float Strength(const Collision& collision, float minHit, float hardHit);
};
