// The vehicle store's steps and buttons.
#include "progress/StoreManager.h"

#include <algorithm>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IPreferences.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/Render.h"
#include "core/UI.h"
#include "progress/MainMenuController.h"
#include "progress/StoreScreen.h"
#include "saved/SaveKeys.h"

namespace {
using StoreScreen::HidePlay;
using StoreScreen::Show;
// Drives a vehicle store around one index, arrayIndex, and the saved cash, ownership and equipped
// item. OnEnable brings the index into range and sets the first labels and buttons; Next and
// Previous move it by one and let ShowVehicle and ShowArrows redraw, while Update reads it to move
// the bars and the camera. A purchase runs from Buy to Yes, which saves ownership and cash, and
// Select saves the equipped index before asking the menu to come back.
void SetText(const Ref<Text>& text, int value) {
    if (text) text->text = std::to_string(value);
}
}  // namespace

std::string StoreManager::Validate() const {
    // An empty result means the counts agree. The class relies on that: steps are limited by
    // Items, but vehicles are read from ModelSpecs.
    return StoreScreen::CountMismatch(Items, ModelSpecs.size(), "vehicles");
}

bool StoreManager::Owned(int index) const {
    return StoreScreen::Owned(*this, index);
}

int StoreManager::Price() const {
    // The index is not checked here, so a caller must first make sure that it lies inside
    // ModelSpecs.
    return ModelSpecs[static_cast<size_t>(arrayIndex)].Price;
}

void StoreManager::ShowCash() {
    SetText(totalCashText, engine().Prefs().GetInt(SaveKeys::Cash));
}

void StoreManager::ShowArrows() {
    // Each arrow hides at its end of the list: with 4 vehicles, index 0 shows only the next arrow
    // and index 3 only the previous one. A single vehicle shows neither.
    Show(nextButton, arrayIndex != Items - 1);
    Show(previousButton, arrayIndex != 0);
}

// An authored start index outside the list would show no vehicle and break the bars.
void StoreManager::HoldIndexInList() {
    // The empty list leaves first because std::clamp needs its lower bound not to exceed the upper
    // one, and Items of 0 would give 0 and -1. With 4 vehicles, 7 is held at 3 and -2 at 0.
    if (ModelSpecs.empty() || (arrayIndex >= 0 && arrayIndex < Items)) return;
    const int held = std::clamp(arrayIndex, 0, Items - 1);
    Log::Info("vehicle store: arrayIndex " + std::to_string(arrayIndex) + " is outside 0.." +
              std::to_string(Items - 1) + "; showing vehicle " + std::to_string(held));
    arrayIndex = held;
}

void StoreManager::OnEnable() {
    engine().Clock().SetTimeScale(1.0f);
    HoldIndexInList();
    ShowCash();
    // Vehicle 0 is marked as owned on every opening, so a new player has one to select. The mark
    // must be written before the Owned test below reads it.
    engine().Prefs().SetInt(SaveKeys::BuyItem(0), 1);
    HidePlay(Play);
    // HoldIndexInList leaves an empty list's index alone, so reading the price needs its own range
    // test.
    if (arrayIndex >= 0 && arrayIndex < Items) SetText(PriceText, Price());
    if (Owned(arrayIndex)) {
        Show(buyButton, false);
        Show(selectButton, true);
    }
    ShowArrows();
}

void StoreManager::Update() {
    if (ModelSpecs.empty()) return;
    const ModelCharacteristics& v = ModelSpecs[static_cast<size_t>(arrayIndex)];
    const float dt = engine().Clock().deltaTime();
    // The order here is the order of the bars; a shorter specsSlider list just fills fewer of
    // them.
    const float ratings[] = {v.EngineRPM, v.Speed, v.Stability};
    // Each frame covers dt of the remaining way, so bars ease toward the new vehicle: at dt 0.02 a
    // bar at 0.5 with a rating of 100 goes to 0.5 + 0.5 x 0.02 = 0.51.
    for (size_t bar = 0; bar < 3 && bar < specsSlider.size(); ++bar)
        if (Image* image = specsSlider[bar].Get())
            image->SetFillAmount(MathUtil::Lerp(image->fillAmount(), ratings[bar] / 100.0f, dt));
    StoreScreen::GlideCamera(StoreCamera.Get(), v.itemPos, cameraOffset, dt);
}

void StoreManager::ShowVehicle() {
    const bool owned = Owned(arrayIndex);
    SetText(PriceText, Price());
    if (owned) {
        Show(buyButton, false);
        Show(selectButton, true);
        if (engine().Prefs().GetInt(SaveKeys::EquipedItem) != arrayIndex) {
            Show(selectedButton, false);
            HidePlay(Play);
        }
    } else {
        Show(buyButton, true);
        Show(selectButton, false);
        Show(selectedButton, false);
        HidePlay(Play);
    }
}

void StoreManager::Next() {
    BtnSoundControl();
    Log::Info("Next");
    // At the last vehicle the click still sounds but the index stays, so it cannot run past the
    // list.
    if (arrayIndex < Items - 1) {
        ++arrayIndex;
        ShowVehicle();
    }
    ShowArrows();
}

void StoreManager::Previous() {
    BtnSoundControl();
    if (arrayIndex > 0) {
        --arrayIndex;
        ShowVehicle();
    }
    ShowArrows();
}

void StoreManager::Buy() {
    BtnSoundControl();
    if (ModelSpecs.empty()) return;
    // Cash equal to the price is enough: 500 in hand buys a vehicle at 500 and leaves 0.
    if (engine().Prefs().GetInt(SaveKeys::Cash) >= Price())
        Yes();
    else
        Show(NECMessage, true);
}

void StoreManager::Yes() {
    BtnSoundControl();
    if (ModelSpecs.empty()) return;
    IPreferences& prefs = engine().Prefs();
    SetText(PriceText, Price());
    prefs.SetInt(SaveKeys::BuyItem(arrayIndex), 1);
    prefs.SetInt(SaveKeys::Cash, prefs.GetInt(SaveKeys::Cash) - Price());
    // ShowCash reads the preference back, so it has to follow the write.
    ShowCash();
    Show(buyButton, false);
    Show(selectButton, true);
    Show(selectedButton, false);
}

void StoreManager::No() {
    BtnSoundControl();
    Show(ConfirmBuy, false);
}

void StoreManager::Select() {
    BtnSoundControl();
    if (!Owned(arrayIndex)) return;
    engine().Prefs().SetInt(SaveKeys::EquipedItem, arrayIndex);
    // The choice is saved before the menu returns, so anything the menu reads then is already
    // current.
    if (MainMenuController::instance) MainMenuController::instance->StoreToMain();
}

void StoreManager::OKButton() {
    BtnSoundControl();
    Show(NECMessage, false);
}

// Rewarded videos reach the store through adReward; the button itself starts nothing.
void StoreManager::WatchVideo() {}

void StoreManager::adReward() {
    IPreferences& prefs = engine().Prefs();
    // The reward goes straight into the saved cash. The video button is hidden afterwards, and
    // nothing in this class shows it again.
    prefs.SetInt(SaveKeys::Cash, prefs.GetInt(SaveKeys::Cash) + kVideoReward);
    ShowCash();
    Show(videoButton, false);
}

void StoreManager::BtnSoundControl() {
    if (MainMenuController::instance) MainMenuController::instance->buttonClick();
}

GAME_REGISTER_RECORD(ModelCharacteristics, "ModelCharacteristics") {
    t.Field("EngineRPM", &ModelCharacteristics::EngineRPM)
        .Field("Speed", &ModelCharacteristics::Speed)
        .Field("Stability", &ModelCharacteristics::Stability)
        .Field("Brakes", &ModelCharacteristics::Brakes)
        .Field("Price", &ModelCharacteristics::Price)
        .Field("itemPos", &ModelCharacteristics::itemPos);
}
GAME_REGISTER_COMPONENT(StoreManager) {
    using S = StoreManager;
    t.Field("videoButton", &S::videoButton)
        .Field("buyButton", &S::buyButton)
        .Field("selectButton", &S::selectButton)
        .Field("selectedButton", &S::selectedButton)
        .Field("NECMessage", &S::NECMessage)
        .Field("ConfirmBuy", &S::ConfirmBuy)
        .Field("nextButton", &S::nextButton)
        .Field("previousButton", &S::previousButton)
        .Field("StoreCamera", &S::StoreCamera)
        .Field("cameraOffset", &S::cameraOffset)
        .Field("ModelSpecs", &S::ModelSpecs)
        .Field("arrayIndex", &S::arrayIndex)
        .Field("Items", &S::Items)
        .Field("PriceText", &S::PriceText)
        .Field("totalCashText", &S::totalCashText)
        .Field("specsSlider", &S::specsSlider)
        .Field("Play", &S::Play)
        .Property("placementID", &S::PlacementID)
        .Op("Next", &S::Next)
        .Op("Previous", &S::Previous)
        .Op("Buy", &S::Buy)
        .Op("Yes", &S::Yes)
        .Op("No", &S::No)
        .Op("Select", &S::Select)
        .Op("OKButton", &S::OKButton)
        .Op("WatchVideo", &S::WatchVideo)
        .Op("adReward", &S::adReward)
        .Op("BtnSoundControl", &S::BtnSoundControl);
}
