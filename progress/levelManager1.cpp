// Level selection: the enable step, the strip's moves, level choice and the way into a level.
#include "progress/levelManager1.h"

#include <cmath>
#include <string>

#include "components/flasher.h"
#include "core/Animator.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IPreferences.h"
#include "core/Log.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "platform/tween/Tween.h"
#include "platform/ui/LoadingScreenLoader.h"
#include "progress/MainMenuController.h"
#include "saved/SaveKeys.h"

namespace {
// Runs the level selection screen: tweens a strip of level buttons, shows which page is in view
// and decides whether the chosen level may start. OnEnable slides the strip to the equipped item's
// page, applies the unlocks and disables NextBtn until levelSetting records a choice. Next then
// checks the saved vehicle against the saved level and either loads the gameplay scene or opens
// the panel that refuses it. LateUpdate keeps the strip's rectangle and the page dots in step with
// the tween.
constexpr float kUnselectedFill = 0.15f;

// The highlight of a level button: its first child's image and animation.
GameObject* Highlight(const Ref<Button>& button) {
    // A button without children has no highlight, so callers must test the result for null.
    if (!button || button->transform()->childCount() == 0) return nullptr;
    return button->transform()->GetChild(0)->gameObject();
}
}  // namespace

void levelManager1::OnEnable() {
    SelectionFace();
    LevelsUnlocking();
    // The saved LevelNumber may come from an earlier visit, so a level has to be pressed again
    // before the player can go on.
    if (NextBtn) NextBtn->interactable = false;
    Log::Info("equiped ==" + std::to_string(engine().Prefs().GetInt(SaveKeys::EquipedItem)));
}

// The tweening library moves placements while the UI lays out by rectangles: the strip's
// rectangle follows its placement so the buttons are drawn and pressed where they are.
void levelManager1::LateUpdate() {
    if (!ButtonsTransform) return;
    if (auto* rect = ButtonsTransform->gameObject()->GetComponent<RectPlacement>())
        rect->anchoredPosition = glm::vec2(ButtonsTransform->localPosition());
    const int page = ShownPage();
    // The dots are recoloured only when the page changes; litDot_ holds the page drawn last.
    if (page == litDot_) return;
    litDot_ = page;
    for (size_t i = 0; i < pageDots.size(); ++i)
        if (Image* dot = pageDots[i].Get())
            dot->color = static_cast<int>(i) == page ? shownDotColor : dotColor;
}

int levelManager1::ShownPage() const {
    // -1 means there is no page to show; it equals no dot's index, so no dot gets the shown
    // colour.
    if (!ButtonsTransform || PersuitsValues.empty()) return -1;
    const float x = ButtonsTransform->localPosition().x;
    // The page is the position nearest to the strip's x. With positions 0, -800 and -1600, an x of
    // -500 is 500, 300 and 1100 away, which gives page 1. On a tie the strict comparison keeps the
    // earlier page.
    int best = 0;
    for (size_t i = 1; i < PersuitsValues.size(); ++i)
        if (std::fabs(PersuitsValues[i] - x) < std::fabs(PersuitsValues[static_cast<size_t>(best)] - x))
            best = static_cast<int>(i);
    return best;
}

void levelManager1::ShowCardBadges() {
    IPreferences& prefs = engine().Prefs();
    const int scene = prefs.GetInt(SaveKeys::SceneNumber);
    for (size_t n = 0; n < levelButton.size(); ++n) {
        Button* button = levelButton[n].Get();
        if (!button) continue;
        // The lock mirrors interactable, so LevelsUnlocking must set that before it calls this
        // method.
        if (Transform* lock = button->transform()->Find("Lock"))
            lock->gameObject()->SetActive(!button->interactable);
        const int stars = prefs.GetInt(SaveKeys::LevelStars(scene, static_cast<int>(n)));
        // Star children are named from 1: a result of 2 lights Star1 and Star2 and dims Star3.
        for (int k = 1; k <= 3; ++k)
            if (Transform* star = button->transform()->Find("Stars/Star" + std::to_string(k)))
                if (auto* image = star->gameObject()->GetComponent<Image>())
                    image->color = k <= stars ? starColor : starDimColor;
    }
}

void levelManager1::SelectionFace() {
    if (!ButtonsTransform) return;
    if (PersuitsValues.empty()) {
        Log::Info("level selection: no strip positions; the strip stays where it is");
        return;
    }
    const int equipped = engine().Prefs().GetInt(SaveKeys::EquipedItem);
    const int last = static_cast<int>(PersuitsValues.size()) - 1;
    int page = equipped;
    // A jet list longer than the vehicle list can leave an index past this table.
    if (page < 0 || page > last) {
        // The nearest end is used: with 5 positions, 7 becomes page 4 and -1 becomes page 0.
        page = page < 0 ? 0 : last;
        Log::Info("level selection: equipped item " + std::to_string(equipped) +
                  " has no strip position; using " + std::to_string(page));
    }
    Tween::MoveLocal(ButtonsTransform.Get(), {PersuitsValues[static_cast<size_t>(page)], kStripHeight, 0.0f},
                     kMoveSeconds, EaseType::OutBack);
}

void levelManager1::LevelsUnlocking() {
    IPreferences& prefs = engine().Prefs();
    const int scene = prefs.GetInt(SaveKeys::SceneNumber);
    // Level 0 of the current scene number is opened before the loop reads the unlocks, so the
    // first button can always be pressed.
    prefs.SetInt(SaveKeys::LevelUnlock(scene, 0), 1);
    for (size_t n = 0; n < levelButton.size(); ++n)
        if (levelButton[n])
            levelButton[n]->interactable =
                prefs.GetInt(SaveKeys::LevelUnlock(scene, static_cast<int>(n))) == 1;
    ShowCardBadges();
}

void levelManager1::levelSetting(int levelNum) {
    buttonClick();
    engine().Prefs().SetInt(SaveKeys::LevelNumber, levelNum);
    // All highlights are put back first, so the previous choice does not stay lit beside the new
    // one.
    for (const Ref<Button>& button : levelButton) {
        GameObject* highlight = Highlight(button);
        if (!highlight) continue;
        if (auto* animator = highlight->GetComponent<Animator>()) animator->SetEnabled(false);
        if (auto* image = highlight->GetComponent<Image>()) image->SetFillAmount(kUnselectedFill);
    }
    // levelNum counts from 1 and the buttons from 0, so level 3 lights button 2. A number with no
    // button is still saved but lights nothing.
    if (levelNum >= 1 && levelNum <= static_cast<int>(levelButton.size()))
        if (GameObject* chosen = Highlight(levelButton[static_cast<size_t>(levelNum - 1)]))
            if (auto* animator = chosen->GetComponent<Animator>()) animator->SetEnabled(true);
    if (NextBtn) {
        NextBtn->interactable = true;
        if (auto* flash = NextBtn->GetComponent<flasher>()) flash->SetEnabled(true);
    }
}

bool levelManager1::VehicleMayEnter(int vehicleIndex, int levelNumber) {
    // Each further vehicle opens kLevelsPerVehicle more levels. If that were 5, vehicle 1 could
    // enter levels up to 5 x 2 = 10 and would be refused 11. An index outside 0 to kVehicleCount -
    // 1 may enter none.
    return vehicleIndex >= 0 && vehicleIndex < kVehicleCount &&
           levelNumber <= kLevelsPerVehicle * (vehicleIndex + 1);
}

void levelManager1::Next() {
    buttonClick();
    IPreferences& prefs = engine().Prefs();
    if (!VehicleMayEnter(prefs.GetInt(SaveKeys::EquipedItem), prefs.GetInt(SaveKeys::LevelNumber))) {
        if (SelectPrepectiveVehicle) SelectPrepectiveVehicle->SetActive(true);
        return;
    }
    if (Loading)
        Loading->LoadScene("GamePlay");
    else
        engine().LoadScene("GamePlay");  // without a loader in the scene the way in still has to work
}

void levelManager1::Cross() {
    if (SelectPrepectiveVehicle) SelectPrepectiveVehicle->SetActive(false);
}

void levelManager1::ForwardBtn(float fowardValue) {
    // Forward moves the strip toward smaller x, so the lower limit is tested and the distance
    // negated. BackwardBtn mirrors this with the upper limit.
    if (!ButtonsTransform || IsTweeining || ButtonsTransform->localPosition().x <= kForwardLimit) return;
    Page(-fowardValue);
}

void levelManager1::BackwardBtn(float Value) {
    if (!ButtonsTransform || IsTweeining || ButtonsTransform->localPosition().x >= kBackwardLimit) return;
    Page(Value);
}

// A paging move blocks further paging until it has landed.
void levelManager1::Page(float distance) {
    // The target is measured from where the strip stands now. A second move begun halfway would
    // therefore land between two pages, which is why IsTweeining keeps moves apart.
    const float x = ButtonsTransform->localPosition().x;
    Ref<levelManager1> self = this;
    Tween::MoveLocal(ButtonsTransform.Get(), {x + distance, kStripHeight, 0.0f}, kMoveSeconds,
                     EaseType::OutBack, [self] {
                         // The screen may be gone when the tween ends, so the reference is tested
                         // before the flag is cleared.
                         if (self) self->IsTweeining = false;
                     });
    IsTweeining = true;
}

void levelManager1::buttonClick() {
    if (MainMenuController::instance) MainMenuController::instance->buttonClick();
}

GAME_REGISTER_COMPONENT(levelManager1) {
    using L = levelManager1;
    // The registered names keep the members' spelling, IsTweeining and SelectPrepectiveVehicle
    // included; a changed string is a different name to whatever looks it up.
    t.Field("levelButton", &L::levelButton)
        .Field("PersuitsValues", &L::PersuitsValues)
        .Field("NextBtn", &L::NextBtn)
        .Field("Loading", &L::Loading)
        .Field("ButtonsTransform", &L::ButtonsTransform)
        .Field("SelectPrepectiveVehicle", &L::SelectPrepectiveVehicle)
        .Field("IsTweeining", &L::IsTweeining)
        .Field("pageDots", &L::pageDots)
        .Field("dotColor", &L::dotColor)
        .Field("shownDotColor", &L::shownDotColor)
        .Field("starColor", &L::starColor)
        .Field("starDimColor", &L::starDimColor)
        .Op("SelectionFace", &L::SelectionFace)
        .Op("LevelsUnlocking", &L::LevelsUnlocking)
        .Op("levelSetting", &L::levelSetting)
        .Op("Next", &L::Next)
        .Op("Cross", &L::Cross)
        .Op("ForwardBtn", &L::ForwardBtn)
        .Op("BackwardBtn", &L::BackwardBtn)
        .Op("buttonClick", &L::buttonClick);
}
