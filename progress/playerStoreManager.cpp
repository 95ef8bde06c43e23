// The character store's steps and buttons.
#include "progress/playerStoreManager.h"

#include <charconv>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IPreferences.h"
#include "core/Log.h"
#include "core/UI.h"
#include "progress/StoreScreen.h"
#include "saved/SaveKeys.h"

namespace {
using StoreScreen::Show;
// Turns an index outside the list into null, so price lists shorter than itemSwipe are allowed.
// Callers test the pointer before using it, which also covers an entry that refers to nothing.
template <class T>
T* At(const std::vector<Ref<T>>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].Get() : nullptr;
}
// A character with no rating at its index reads as 0, so its slider drops to 0 rather than keeping
// the previous character's value.
float ValueAt(const std::vector<float>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)] : 0.0f;
}
}  // namespace

// Signs, spaces, separators and currency symbols are turned away first, which leaves overflow as
// the one way the conversion can fail. "1500" gives 1500, while "1,500", "-5" and "99999999999"
// return false and leave price untouched.
bool playerStoreManager::ReadPrice(const std::string& text, int& price) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), price);
    return ec == std::errc() && end == text.data() + text.size();
}

bool playerStoreManager::Owned(int index) const {
    return StoreScreen::Owned(*this, index);
}

void playerStoreManager::ShowRatings() {
    if (FirstProperty) FirstProperty->SetValue(ValueAt(FirstValues, arrayIndex));
    if (SecondProperty) SecondProperty->SetValue(ValueAt(SecondValues, arrayIndex));
    if (ThirdProperty) ThirdProperty->SetValue(ValueAt(ThirdValues, arrayIndex));
}

// Chooses between the two buttons by comparing the saved index with the shown one, so exactly one
// is visible. It does not look at ownership, so callers check that first.
void playerStoreManager::ShowEquippedButtons() {
    const bool equipped = engine().Prefs().GetInt(SaveKeys::EquipeItem) == arrayIndex;
    Show(select_button, !equipped);
    Show(selected_button, equipped);
}

// With a single character both arrows are hidden, since index 0 is then the first and the last.
void playerStoreManager::ShowArrows() {
    Show(next_button, arrayIndex != Count() - 1);
    Show(prev_button, arrayIndex != 0);
}

void playerStoreManager::ShowOnePrice() {
    // The price labels share one place: only the shown character's, and only while it is
    // for sale, so two prices never draw over each other.
    const bool forSale = !Owned(arrayIndex);
    // Both loops cover the whole list instead of just the old and new index, so the result does
    // not depend on what was visible before.
    for (size_t i = 0; i < ItemPrices.size(); ++i)
        if (Text* label = ItemPrices[i].Get())
            label->SetEnabled(forSale && static_cast<int>(i) == arrayIndex);
    for (size_t i = 0; i < ItemPricesImages.size(); ++i)
        if (GameObject* badge = ItemPricesImages[i].Get())
            badge->SetActive(forSale && static_cast<int>(i) == arrayIndex);
}

void playerStoreManager::Start() {
    Show(VideoButton, false);
    confirmation = false;
    // The time scale belongs to the engine's clock, not to this screen, so a value set elsewhere
    // would otherwise still apply here.
    engine().Clock().SetTimeScale(1.0f);
    IPreferences& prefs = engine().Prefs();
    if (totalCashText) totalCashText->text = std::to_string(prefs.GetInt(SaveKeys::Cash));
    // Character 0 costs nothing: it is marked owned before the ownership checks below. The key is
    // shared by index, so item 0 of the other stores is marked too.
    prefs.SetInt(SaveKeys::BuyItem(0), 1);
    for (int i = 0; i < Count(); ++i) {
        const bool shown = i == arrayIndex;
        Show(itemSwipe[static_cast<size_t>(i)], shown);
        // ModelSwipe may be shorter than itemSwipe; characters past its end simply have no model
        // to switch.
        if (i < static_cast<int>(ModelSwipe.size())) Show(ModelSwipe[static_cast<size_t>(i)], shown);
    }
    ShowRatings();
    ShowOnePrice();
    if (Owned(arrayIndex)) {
        Show(buy_button, false);
        ShowEquippedButtons();
    }
    ShowArrows();
}

// Does no range check of its own: BtnController calls it only when the new index stays within
// itemSwipe. The arrows are left to the caller as well.
void playerStoreManager::Step(int delta) {
    arrayIndex += delta;
    ShowRatings();
    ShowOnePrice();
    for (int i = 0; i < Count(); ++i) {
        const bool shown = i == arrayIndex;
        Show(itemSwipe[static_cast<size_t>(i)], shown);
        if (i < static_cast<int>(ModelSwipe.size())) Show(ModelSwipe[static_cast<size_t>(i)], shown);
    }
    Text* label = At(ItemPrices, arrayIndex);
    GameObject* badge = At(ItemPricesImages, arrayIndex);
    if (Owned(arrayIndex)) {
        if (label) label->SetEnabled(false);
        if (badge) badge->SetActive(false);
        Show(buy_button, false);
        ShowEquippedButtons();
        // Leaving here keeps ItemPrice and priceKnown_ as they were, since an owned character has
        // no use for a price.
        return;
    }
    if (label) {
        // The label's text is the source of the price. After a failed read ItemPrice still holds
        // its earlier value, so priceKnown_ has to be tested before the number is used.
        priceKnown_ = ReadPrice(label->text, ItemPrice);
        if (!priceKnown_)
            Log::Error("character store: the price label " + label->gameObject()->Path() + " holds '" +
                       label->text + "', not a price in plain digits; that character cannot be bought");
        label->SetEnabled(true);
    }
    if (badge) badge->SetActive(true);
    Show(buy_button, true);
    Show(select_button, false);
    Show(selected_button, false);
}

// The names exclude each other, so one branch runs at most, and an unknown name only refreshes the
// arrows. The click sounds before any check, so pressing Next on the last character is heard but
// moves nothing.
void playerStoreManager::BtnController(std::string name) {
    IPreferences& prefs = engine().Prefs();
    if (name == "Next") {
        BtnSoundControl();
        if (arrayIndex < Count() - 1) Step(+1);
    }
    if (name == "Previous") {
        BtnSoundControl();
        if (arrayIndex > 0) Step(-1);
    }
    // Spends nothing yet: it opens the confirmation or the refusal message, and the payment waits
    // for "Yes" in YNButton.
    if (name == "Buy") {
        BtnSoundControl();
        const int cash = prefs.GetInt(SaveKeys::Cash);
        // Cash equal to the price is enough, so 500 buys a character priced at 500.
        if (priceKnown_ && cash >= ItemPrice) {
            Show(ConfirmBuy, true);
            confirmation = true;
        }
        // The exact opposite of the test above, so one of the two panels opens on each press. An
        // unreadable price gets the same message as too little cash.
        if (!priceKnown_ || cash < ItemPrice) {
            Show(NECMessage, true);
            confirmation = false;
        }
    }
    if (name == "Equipe") {
        BtnSoundControl();
        // Nothing is saved for a character that is not owned. Both keys receive the same index,
        // and EquipeItem is the one ShowEquippedButtons reads back.
        if (Owned(arrayIndex)) {
            prefs.SetInt(SaveKeys::EquipeItem, arrayIndex);
            prefs.SetInt(SaveKeys::CurrentItem, arrayIndex);
        }
        Show(buy_button, false);
        Show(select_button, false);
        Show(selected_button, true);
    }
    if (name == "Back") {
        BtnSoundControl();
        engine().LoadScene("MainMenu");
    }
    if (name == "Proceed") {
        BtnSoundControl();
        engine().LoadScene("LevelSelection");
    }
    // Step leaves the arrows alone, so they catch up with the new index here.
    ShowArrows();
}

void playerStoreManager::YNButton(std::string btnName) {
    BtnSoundControl();
    if (btnName == "Yes") {
        // The flag is raised by a "Buy" that could be paid, so a "Yes" without one closes the
        // panel and changes no saved value.
        if (confirmation) {
            IPreferences& prefs = engine().Prefs();
            if (Text* label = At(ItemPrices, arrayIndex)) label->SetEnabled(false);
            if (GameObject* badge = At(ItemPricesImages, arrayIndex)) badge->SetActive(false);
            prefs.SetInt(SaveKeys::BuyItem(arrayIndex), 1);
            // Cash is read again from the store instead of being carried over from "Buy". With
            // 1200 saved and a price of 500, 700 is written and the label shows "$ 700".
            prefs.SetInt(SaveKeys::Cash, prefs.GetInt(SaveKeys::Cash) - ItemPrice);
            if (totalCashText) totalCashText->text = "$ " + std::to_string(prefs.GetInt(SaveKeys::Cash));
            Show(buy_button, false);
            // Buying does not equip: EquipeItem keeps its old index until the select button is
            // pressed.
            Show(select_button, true);
            Show(selected_button, false);
        }
        Show(ConfirmBuy, false);
    } else if (btnName == "No") {
        Show(ConfirmBuy, false);
    }
}

void playerStoreManager::OKButton() {
    BtnSoundControl();
    Show(NECMessage, false);
}

void playerStoreManager::BtnSoundControl() {
    if (BtnClickSound && engine().Prefs().GetInt(SaveKeys::Sound) == 1) BtnClickSound->Play();
}

GAME_REGISTER_COMPONENT(playerStoreManager) {
    using P = playerStoreManager;
    // The quoted names are what scene data and button bindings go by, so a renamed member must
    // keep its string. priceKnown_ is not registered and starts from its initializer.
    t.Field("itemSwipe", &P::itemSwipe)
        .Field("ModelSwipe", &P::ModelSwipe)
        .Field("VideoButton", &P::VideoButton)
        .Field("buy_button", &P::buy_button)
        .Field("select_button", &P::select_button)
        .Field("selected_button", &P::selected_button)
        .Field("NECMessage", &P::NECMessage)
        .Field("ConfirmBuy", &P::ConfirmBuy)
        .Field("arrayIndex", &P::arrayIndex)
        .Field("FirstProperty", &P::FirstProperty)
        .Field("SecondProperty", &P::SecondProperty)
        .Field("ThirdProperty", &P::ThirdProperty)
        .Field("FirstValues", &P::FirstValues)
        .Field("SecondValues", &P::SecondValues)
        .Field("ThirdValues", &P::ThirdValues)
        .Field("ItemPrices", &P::ItemPrices)
        .Field("ItemPricesImages", &P::ItemPricesImages)
        .Field("next_button", &P::next_button)
        .Field("prev_button", &P::prev_button)
        .Field("totalCashText", &P::totalCashText)
        .Field("ItemPrice", &P::ItemPrice)
        .Field("confirmation", &P::confirmation)
        .Field("BtnClickSound", &P::BtnClickSound)
        .Op("BtnController", &P::BtnController)
        .Op("YNButton", &P::YNButton)
        .Op("OKButton", &P::OKButton)
        .Op("BtnSoundControl", &P::BtnSoundControl);
}
