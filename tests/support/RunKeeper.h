// A run-long singleton for tests, as the game's run-wide managers are: the first copy
// claims the slot and keeps itself alive; a later copy removes itself before its first frame.
#pragma once
#include "core/Component.h"
#include "core/Ref.h"

class RunKeeper : public Behaviour {
public:
    static Ref<RunKeeper> instance;
    static int updates;  // frames in which a keeper updated
    void Awake() override;
    void Update() override { ++updates; }
};
