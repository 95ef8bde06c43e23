// Moves its own object to another layer before its first frame, or when an event asks.
#pragma once
#include "core/Component.h"

class AutoLayerUpdate : public Behaviour {
public:
    int layerNum = 0;

    void Start() override;
    void ChangeLayerAtStart();
    void ChangeLayer(int layerToChange);
    std::string Validate() const override;
};
