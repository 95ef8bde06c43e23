// The jet selection screen: browses the jets like the vehicle store, but jets cost no
// cash, open only past level 4, every purchase is confirmed, the overlay hides while a
// panel is open, the arrows are disabled rather than hidden and selecting stays here.
#pragma once
#include <glm/vec3.hpp>
#include <vector>

#include "core/Component.h"
#include "progress/SelectedModelCharacteristics.h"

class Button;
class Camera;

class JetSelection : public Behaviour {
public:
    Ref<GameObject> buyButton;
    Ref<GameObject> selectButton;
    Ref<GameObject> selectedButton;
    Ref<GameObject> NECMessage;  // the jets open later: shown instead of the confirmation
    Ref<GameObject> ConfirmBuy;
    Ref<GameObject> nextButton;
    Ref<GameObject> previousButton;
    Ref<GameObject> hud;
    Ref<Camera> StoreCamera;
    glm::vec3 cameraOffset{0.0f, 1.0f, 0.0f};
    std::vector<SelectedModelCharacteristics> ModelSpecs;
    int arrayIndex = 0;
    int Items = 0;
    Ref<Button> Play;

    std::string Validate() const override;
    void OnEnable() override;
    void Update() override;

    void Next();
    void Previous();
    void Buy();
    void Yes();
    void No();
    void Select();
    void OKButton();
    void BtnSoundControl();

private:
    bool Owned(int index) const;
    void UpdateArrows();
    void ShowNotOwned();  // buy offered, select and the equipped mark hidden
};
