// Cycles through a list of cameras, one on at a time, on the key C or a button.
#pragma once
#include <vector>

#include "core/Component.h"
#include "core/Render.h"

class CameraIndexChange : public Behaviour {
public:
    std::vector<Ref<Camera>> cameras;
    int currentCameraIndex = 0;

    void Start() override;
    void Update() override;
    // Bound to the camera button: the same as pressing C.
    void changeCamera();

private:
    void SwitchOn(size_t index);
};
