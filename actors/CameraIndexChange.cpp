// The camera switcher.
#include "actors/CameraIndexChange.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IInput.h"
#include "core/Log.h"

namespace {
// Switches views by activating and deactivating the cameras' game objects, with currentCameraIndex
// as the state shared by all steps. Start leaves entry 0 on and the others off; the key and the
// bound button both go through changeCamera, which advances the index and hands it to SwitchOn.
void SetCameraObjectActive(const Ref<Camera>& camera, bool active) {
    if (camera) camera->gameObject()->SetActive(active);
}
}  // namespace

void CameraIndexChange::Start() {
    currentCameraIndex = 0;
    for (size_t i = 1; i < cameras.size(); ++i) SetCameraObjectActive(cameras[i], false);
    if (!cameras.empty()) SwitchOn(0);
}

void CameraIndexChange::Update() {
    const IInput* input = engine().Input();
    if (input && input->GetKeyDown(Key::C)) changeCamera();
}

void CameraIndexChange::changeCamera() {
    if (cameras.empty()) return;
    const int previous = currentCameraIndex;
    ++currentCameraIndex;
    Log::Info("C button has been pressed. Switching to the next camera");
    // Switching off comes before switching on, so a list of one camera ends with that camera on.
    if (previous >= 0 && previous < static_cast<int>(cameras.size()))
        SetCameraObjectActive(cameras[static_cast<size_t>(previous)], false);
    // With three cameras, index 2 steps to 3 and wraps to 0.
    if (currentCameraIndex < 0 || currentCameraIndex >= static_cast<int>(cameras.size()))
        currentCameraIndex = 0;
    SwitchOn(static_cast<size_t>(currentCameraIndex));
}

// The index must be within the list: Start checks for an empty list and changeCamera wraps before
// calling.
void CameraIndexChange::SwitchOn(size_t index) {
    if (!cameras[index]) return;
    SetCameraObjectActive(cameras[index], true);
    Log::Info("Camera with name: " + cameras[index]->gameObject()->name + ", is now enabled");
}

GAME_REGISTER_COMPONENT(CameraIndexChange) {
    t.Field("cameras", &CameraIndexChange::cameras)
        .Field("currentCameraIndex", &CameraIndexChange::currentCameraIndex)
        .Op("changeCamera", &CameraIndexChange::changeCamera);
}
