// The level-selection screen: one button per level on a strip that pages sideways,
// unlocked levels pressable (a lock on the others, the stars won on each), the chosen
// level saved at once, a dot per page with the shown one lit, and the play button that
// starts the level when the equipped vehicle may enter it.
#pragma once
#include <glm/vec4.hpp>
#include <vector>

#include "core/Component.h"

class Button;
class Image;
class LoadingScreenLoader;

class levelManager1 : public Behaviour {
public:
    // Vehicle k may be taken into levels 1 to kLevelsPerVehicle × (k + 1).
    static constexpr int kLevelsPerVehicle = 3;
    static constexpr int kVehicleCount = 6;
    static constexpr float kStripHeight = -33.4f;
    static constexpr float kForwardLimit = -1600.0f;  // no forward page from here on
    static constexpr float kBackwardLimit = 1650.0f;  // no backward page from here on
    static constexpr float kMoveSeconds = 1.0f;

    std::vector<Ref<Button>> levelButton;  // level N + 1 at index N
    std::vector<float> PersuitsValues;     // the strip's x for each vehicle's page
    Ref<Button> NextBtn;                   // the play button; carries a flasher
    Ref<LoadingScreenLoader> Loading;
    Ref<Transform> ButtonsTransform;  // the strip
    Ref<GameObject> SelectPrepectiveVehicle;
    bool IsTweeining = false;          // a paging move runs
    std::vector<Ref<Image>> pageDots;  // one per entry of PersuitsValues
    glm::vec4 dotColor{1.0f, 1.0f, 1.0f, 0.35f};
    glm::vec4 shownDotColor{1.0f, 0.85f, 0.2f, 1.0f};
    glm::vec4 starColor{1.0f, 0.85f, 0.2f, 1.0f};
    glm::vec4 starDimColor{0.25f, 0.25f, 0.3f, 0.9f};

    void OnEnable() override;
    void LateUpdate() override;

    void SelectionFace();
    void LevelsUnlocking();
    void levelSetting(int levelNum);
    void Next();
    void Cross();
    void ForwardBtn(float fowardValue);
    void BackwardBtn(float Value);
    void buttonClick();

    // Whether the vehicle with this index may enter the level with this number.
    static bool VehicleMayEnter(int vehicleIndex, int levelNumber);
    // The page whose strip position lies nearest to the strip's x.
    int ShownPage() const;

private:
    void Page(float distance);
    // Each card's lock (its child "Lock") and stars ("Stars/Star1" to "Star3").
    void ShowCardBadges();
    int litDot_ = -1;
};
