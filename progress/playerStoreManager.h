// The character store: browses the characters, buys one with saved cash after a
// confirmation, equips an owned one ("EquipeItem" and "CurrentItem"), and leaves to the
// main menu or the level selection. Every button goes through BtnController or YNButton.
#pragma once
#include <string>
#include <vector>

#include "core/AudioSource.h"
#include "core/Component.h"

class Slider;
class Text;

class playerStoreManager : public Behaviour {
public:
    std::vector<Ref<GameObject>> itemSwipe;
    std::vector<Ref<GameObject>> ModelSwipe;
    Ref<GameObject> VideoButton;
    Ref<GameObject> buy_button;
    Ref<GameObject> select_button;
    Ref<GameObject> selected_button;
    Ref<GameObject> NECMessage;
    Ref<GameObject> ConfirmBuy;
    int arrayIndex = 0;
    Ref<Slider> FirstProperty;
    Ref<Slider> SecondProperty;
    Ref<Slider> ThirdProperty;
    std::vector<float> FirstValues;
    std::vector<float> SecondValues;
    std::vector<float> ThirdValues;
    std::vector<Ref<Text>> ItemPrices;
    std::vector<Ref<GameObject>> ItemPricesImages;
    Ref<GameObject> next_button;
    Ref<GameObject> prev_button;
    Ref<Text> totalCashText;
    int ItemPrice = 0;
    bool confirmation = false;
    Ref<AudioSource> BtnClickSound;

    void Start() override;
    void BtnController(std::string name);
    void YNButton(std::string btnName);
    void OKButton();
    void BtnSoundControl();

    // The price a label shows, when it holds plain decimal digits and fits an int.
    static bool ReadPrice(const std::string& text, int& price);

private:
    int Count() const { return static_cast<int>(itemSwipe.size()); }
    bool Owned(int index) const;
    void ShowRatings();
    void ShowOnePrice();
    void ShowEquippedButtons();
    void ShowArrows();
    void Step(int delta);
    // Whether ItemPrice holds a price that can be paid: a label that is not a number
    // leaves the character unbuyable rather than free.
    bool priceKnown_ = true;
};
