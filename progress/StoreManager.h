// The vehicle store (garage): browses the vehicles one at a time with a gliding camera
// and filling rating bars, buys them with saved cash and equips an owned one.
#pragma once
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "core/Component.h"
#include "progress/ModelCharacteristics.h"

class Button;
class Camera;
class Image;
class Text;

class StoreManager : public Behaviour {
public:
    static constexpr int kVideoReward = 1000;

    Ref<GameObject> videoButton;
    Ref<GameObject> buyButton;
    Ref<GameObject> selectButton;
    Ref<GameObject> selectedButton;  // marks the equipped vehicle
    Ref<GameObject> NECMessage;      // not enough cash, with an OK button
    Ref<GameObject> ConfirmBuy;      // only ever closed: a purchase needs no confirmation
    Ref<GameObject> nextButton;
    Ref<GameObject> previousButton;
    Ref<Camera> StoreCamera;
    glm::vec3 cameraOffset{0.0f, 1.0f, 0.0f};
    std::vector<ModelCharacteristics> ModelSpecs;
    int arrayIndex = 0;  // the vehicle on show
    int Items = 0;       // the length of ModelSpecs
    Ref<Text> PriceText;
    Ref<Text> totalCashText;
    std::vector<Ref<Image>> specsSlider;  // bars 0, 1 and 2
    Ref<Button> Play;                     // kept hidden by the store
    const std::string placementID = "rewardedVideo";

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
    void WatchVideo();
    void adReward();
    void BtnSoundControl();

    const std::string& PlacementID() const { return placementID; }

private:
    bool Owned(int index) const;
    int Price() const;
    void ShowCash();
    void ShowVehicle();  // price and buttons for the vehicle just stepped to
    void ShowArrows();
    void HoldIndexInList();
};
