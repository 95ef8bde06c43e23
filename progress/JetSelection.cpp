// The jet selection screen's steps and buttons.
#include "progress/JetSelection.h"

#include <string>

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
// Moves one index, arrayIndex, through the jets and sets the store buttons to match the jet it
// points at. Next() and Previous() change the index, and Update() follows it with the camera every
// frame. Purchases and the equipped jet are kept in the preferences. Buy() only opens a panel; the
// purchase is written by Yes(), for whichever jet the index points at then.
constexpr int kFirstLevelWithJets = 5;

using StoreScreen::HidePlay;
using StoreScreen::Show;
// Accepts an unassigned object or one without a Button and then does nothing.
void Pressable(const Ref<GameObject>& object, bool pressable) {
    if (!object) return;
    if (auto* button = object->GetComponent<Button>()) button->interactable = pressable;
}
}  // namespace

std::string JetSelection::Validate() const {
    // The arrows stop at Items while Update() is bounded by the size of ModelSpecs, so the two
    // numbers have to agree.
    return StoreScreen::CountMismatch(Items, ModelSpecs.size(), "jets");
}

bool JetSelection::Owned(int index) const {
    return StoreScreen::Owned(*this, index);
}

void JetSelection::ShowNotOwned() {
    Show(buyButton, true);
    Show(selectButton, false);
    Show(selectedButton, false);
    HidePlay(Play);
}

void JetSelection::UpdateArrows() {
    // With 4 items, index 3 turns the next arrow off and index 0 the previous one. Run after each
    // index change, as the old arrow state no longer fits.
    Pressable(nextButton, arrayIndex != Items - 1);
    Pressable(previousButton, arrayIndex != 0);
}

void JetSelection::OnEnable() {
    // Replaces whatever time scale was in force before the screen opened.
    engine().Clock().SetTimeScale(1.0f);
    // Jet 0 gets the same mark that Yes() writes, so it counts as bought without a purchase.
    // Writing it on every enable does no harm, since the value is always 1.
    engine().Prefs().SetInt(SaveKeys::BuyItem(0), 1);
    HidePlay(Play);
    if (Owned(arrayIndex)) {
        Show(buyButton, false);
        Show(selectButton, true);
    }
    UpdateArrows();
}

void JetSelection::Update() {
    // The index is a registered field and can come from data, so it is checked before it is used.
    // With an empty ModelSpecs the camera stays where it is.
    if (arrayIndex < 0 || arrayIndex >= static_cast<int>(ModelSpecs.size())) return;
    StoreScreen::GlideCamera(StoreCamera.Get(), ModelSpecs[static_cast<size_t>(arrayIndex)].itemPos,
                             cameraOffset, engine().Clock().deltaTime());
}

void JetSelection::Next() {
    BtnSoundControl();
    Log::Info("Next" + std::to_string(engine().Prefs().GetInt(SaveKeys::LevelNumber)));
    // At the last jet the index stays put; the press still clicks and refreshes the arrows.
    if (arrayIndex < Items - 1) {
        ++arrayIndex;
        if (Owned(arrayIndex) && engine().Prefs().GetInt(SaveKeys::EquipedItem) == arrayIndex) {
            Show(selectButton, true);
        } else if (Owned(arrayIndex)) {
            Show(buyButton, false);
            Show(selectButton, true);
            Show(selectedButton, false);
            HidePlay(Play);
        } else {
            ShowNotOwned();
        }
    }
    UpdateArrows();
}

void JetSelection::Previous() {
    BtnSoundControl();
    // Index 0 is the lower end: a press there changes no jet and no store button.
    if (arrayIndex > 0) {
        --arrayIndex;
        if (Owned(arrayIndex)) {
            Show(buyButton, false);
            Show(selectButton, true);
        } else {
            ShowNotOwned();
        }
    }
    UpdateArrows();
}

void JetSelection::Buy() {
    BtnSoundControl();
    // Levels 5 and up get the confirmation, level 4 and below the message. Either way the hud is
    // hidden and comes back through Yes(), No() or OKButton().
    if (engine().Prefs().GetInt(SaveKeys::LevelNumber) >= kFirstLevelWithJets)
        Show(ConfirmBuy, true);
    else
        Show(NECMessage, true);
    Show(hud, false);
}

void JetSelection::Yes() {
    BtnSoundControl();
    // Saved before the buttons change to the owned state. Buying does not equip the jet; that
    // takes a separate Select().
    engine().Prefs().SetInt(SaveKeys::BuyItem(arrayIndex), 1);
    Show(buyButton, false);
    Show(selectButton, true);
    Show(selectedButton, false);
    Show(ConfirmBuy, false);
    Show(hud, true);
}

void JetSelection::No() {
    BtnSoundControl();
    Show(hud, true);
    Show(ConfirmBuy, false);
}

void JetSelection::OKButton() {
    BtnSoundControl();
    Show(NECMessage, false);
    Show(hud, true);
}

void JetSelection::Select() {
    BtnSoundControl();
    // Ownership is tested again here, whatever the buttons show. One number holds the equipped
    // jet, so a new choice replaces the old one.
    if (Owned(arrayIndex)) engine().Prefs().SetInt(SaveKeys::EquipedItem, arrayIndex);
}

void JetSelection::BtnSoundControl() {
    // The click belongs to the main menu's controller; without one the buttons work silently.
    if (MainMenuController::instance) MainMenuController::instance->buttonClick();
}

// Describes one element of the ModelSpecs list that the component registers below.
GAME_REGISTER_RECORD(SelectedModelCharacteristics, "SelectedModelCharacteristics") {
    t.Field("itemPos", &SelectedModelCharacteristics::itemPos);
}
GAME_REGISTER_COMPONENT(JetSelection) {
    using J = JetSelection;
    // Items and ModelSpecs are registered as separate fields, so neither follows the other when
    // data is edited.
    t.Field("buyButton", &J::buyButton)
        .Field("selectButton", &J::selectButton)
        .Field("selectedButton", &J::selectedButton)
        .Field("NECMessage", &J::NECMessage)
        .Field("ConfirmBuy", &J::ConfirmBuy)
        .Field("nextButton", &J::nextButton)
        .Field("previousButton", &J::previousButton)
        .Field("hud", &J::hud)
        .Field("StoreCamera", &J::StoreCamera)
        .Field("cameraOffset", &J::cameraOffset)
        .Field("ModelSpecs", &J::ModelSpecs)
        .Field("arrayIndex", &J::arrayIndex)
        .Field("Items", &J::Items)
        .Field("Play", &J::Play)
        .Op("Next", &J::Next)
        .Op("Previous", &J::Previous)
        .Op("Buy", &J::Buy)
        .Op("Yes", &J::Yes)
        .Op("No", &J::No)
        .Op("Select", &J::Select)
        .Op("OKButton", &J::OKButton)
        .Op("BtnSoundControl", &J::BtnSoundControl);
}
