// The vehicle store on the shipped menu scene: set-up, browsing, buying at and below
// the price, equipping, the rewarded-video payout, the bars and the camera glide.
#include <gtest/gtest.h>

#include "core/Log.h"
#include "core/Render.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "core/UISystem.h"
#include "progress/MainMenuController.h"
#include "progress/StoreManager.h"
#include "progress/levelManager1.h"
#include "saved/SaveKeys.h"
#include "support/TestEngine.h"

namespace {

// Works the vehicle store of the shipped menu, from opening it through browsing, buying and
// equipping to the video reward and the camera. OpenStore writes the saved values, starts the menu
// and then goes to the garage, so the store opens on a known balance. Most checks compare the
// shown texts and buttons with the store's own vehicle list, which keeps them valid when prices
// change. The last tests use a tiny text scene instead, to feed in start values the shipped scene
// does not have.
const std::string kStore = "/Canvas/Store";

class StoreTest : public ::testing::Test {
protected:
    // Held by pointer so that the buying test can start each case on a new engine.
    std::unique_ptr<TestEngine> t = std::make_unique<TestEngine>();

    StoreManager& OpenStore(int cash = 0) {
        t->prefs().SetInt(SaveKeys::Privacy, 1);
        // With 0 the key is left absent, as it is for a new player.
        if (cash != 0) t->prefs().SetInt(SaveKeys::Cash, cash);
        t->Start("MainMenu");
        t->Frames(1);
        MainMenuController::instance->MainToGarage();
        return *t->Get<StoreManager>(kStore);
    }
    bool Shown(const std::string& child) { return t->Obj(kStore + "/" + child)->activeSelf(); }
    // The leading colons are needed because this method's name hides the widget class inside the
    // fixture.
    std::string Text(const std::string& child) { return t->Get<::Text>(kStore + "/" + child)->text; }
    void Press(const std::string& child) {
        Button* b = t->Get<Button>(kStore + "/" + child);
        ASSERT_NE(b, nullptr) << child;
        ASSERT_EQ(t->engine().GetService<UISystem>()->Click(b), ClickResult::Clicked) << child;
    }
    int Cash() { return t->prefs().GetInt(SaveKeys::Cash); }
};

TEST_F(StoreTest, AFreshStoreOwnsTheFirstVehicleAndOffersOnlyTheNextArrow) {
    StoreManager& store = OpenStore(250);
    EXPECT_EQ(t->prefs().GetInt(SaveKeys::BuyItem(0)), 1);
    // Reads the price from the vehicle list, so the check is that label and data agree, whatever
    // the number is.
    EXPECT_EQ(Text("Price"), std::to_string(store.ModelSpecs[0].Price));
    EXPECT_EQ(Text("Cash"), "250");
    EXPECT_TRUE(Shown("SelectButton"));
    EXPECT_FALSE(Shown("BuyButton"));
    EXPECT_TRUE(Shown("NextButton"));
    EXPECT_FALSE(Shown("PreviousButton"));
    EXPECT_FALSE(Shown("PlayButton"));
    EXPECT_FLOAT_EQ(t->engine().Clock().timeScale(), 1.0f);
}

TEST_F(StoreTest, BrowsingShowsEachVehiclesPriceAndButtonsAndStopsAtTheEnds) {
    t->prefs().SetInt(SaveKeys::BuyItem(2), 1);  // owned through another store
    StoreManager& store = OpenStore();
    Press("NextButton");
    EXPECT_EQ(store.arrayIndex, 1);
    EXPECT_EQ(Text("Price"), std::to_string(store.ModelSpecs[1].Price));
    EXPECT_TRUE(Shown("BuyButton"));
    EXPECT_FALSE(Shown("SelectButton"));
    EXPECT_FALSE(Shown("Selected"));
    EXPECT_TRUE(Shown("PreviousButton"));
    Press("NextButton");
    EXPECT_FALSE(Shown("BuyButton")) << "a vehicle owned at index 2 in any store is owned here";
    EXPECT_TRUE(Shown("SelectButton"));

    // Calls the method directly, because the arrow is hidden at the last vehicle and could no
    // longer be pressed. The extra calls must leave the index where it is.
    for (int i = 0; i < 10; ++i) store.Next();
    EXPECT_EQ(store.arrayIndex, store.Items - 1);
    EXPECT_FALSE(Shown("NextButton"));
    EXPECT_TRUE(Shown("PreviousButton"));
    for (int i = 0; i < 10; ++i) store.Previous();
    EXPECT_EQ(store.arrayIndex, 0);
    EXPECT_FALSE(Shown("PreviousButton"));
    EXPECT_TRUE(Shown("NextButton"));
}

TEST_F(StoreTest, BuyingNeedsTheWholePriceAndNoMore) {
    struct Case {
        int below;  // how much the balance falls short of the price
        bool bought;
    };
    // These cases sit on the edge of the rule. With a price of 700, a balance of 700 buys and
    // leaves 0, while 699 is refused and stays 699.
    for (Case c : {Case{0, true}, Case{1, false}}) {
        t = std::make_unique<TestEngine>();
        t->prefs().SetInt(SaveKeys::Privacy, 1);
        t->Start("MainMenu");
        t->Frames(1);
        // The store can be fetched while still closed, which is needed to learn the price before
        // the balance is set.
        StoreManager& store = *t->Get<StoreManager>(kStore);
        const int price = store.ModelSpecs[1].Price;
        t->prefs().SetInt(SaveKeys::Cash, price - c.below);
        // Opened only now, so that the store shows the balance written just above.
        MainMenuController::instance->MainToGarage();
        Press("NextButton");
        Press("BuyButton");
        EXPECT_EQ(t->prefs().GetInt(SaveKeys::BuyItem(1)), c.bought ? 1 : 0) << c.below;
        EXPECT_EQ(Cash(), c.bought ? 0 : price - c.below) << c.below;
        EXPECT_EQ(Text("Cash"), std::to_string(Cash())) << c.below;
        EXPECT_EQ(Shown("NotEnoughCash"), !c.bought) << c.below;
        EXPECT_EQ(Shown("SelectButton"), c.bought) << c.below;
        EXPECT_EQ(Shown("BuyButton"), !c.bought) << c.below;
        EXPECT_FALSE(Shown("ConfirmBuy")) << "no confirmation is asked for";
        if (!c.bought) {
            // The message stays up until its own button closes it.
            Press("NotEnoughCash/OKButton");
            EXPECT_FALSE(Shown("NotEnoughCash"));
        }
    }
}

TEST_F(StoreTest, SelectingVehicleOneEquipsItReturnsToTheMenuAndOpensLevelsOneToSix) {
    // Ownership is stored beforehand, so the test covers equipping without going through a
    // purchase.
    t->prefs().SetInt(SaveKeys::BuyItem(1), 1);
    OpenStore();
    Press("NextButton");
    Press("SelectButton");
    EXPECT_EQ(t->prefs().GetInt(SaveKeys::EquipedItem), 1);
    EXPECT_FALSE(t->Obj(kStore)->activeSelf());
    EXPECT_TRUE(t->Obj("/Canvas/Menu")->activeSelf());
    // Goes through levels 1 to 18 to check the upper limit as well: vehicle 1 may enter level 6
    // but not level 7.
    for (int level = 1; level <= 18; ++level)
        EXPECT_EQ(levelManager1::VehicleMayEnter(t->prefs().GetInt(SaveKeys::EquipedItem), level),
                  level <= 6);
}

TEST_F(StoreTest, SelectingAnUnownedVehicleKeepsTheStoreOpen) {
    StoreManager& store = OpenStore();
    // Moves to vehicle 1, which nothing in this test has bought.
    store.Next();
    store.Select();
    EXPECT_EQ(t->prefs().GetInt(SaveKeys::EquipedItem), 0);
    // A missing key also reads as 0, so the check above alone could not tell that nothing was
    // written.
    EXPECT_FALSE(t->prefs().HasKey(SaveKeys::EquipedItem));
    EXPECT_TRUE(t->Obj(kStore)->activeSelf());
}

TEST_F(StoreTest, ARewardedVideoPaysAThousandAtOnceAndHidesItsButton) {
    StoreManager& store = OpenStore(40);
    Press("VideoButton");  // the button itself starts nothing
    EXPECT_EQ(Cash(), 40);
    EXPECT_TRUE(Shown("VideoButton"));
    // Called directly in place of a finished video. The payout adds to the balance, so 40 becomes
    // 1040, and the label follows without a frame being stepped.
    store.adReward();
    EXPECT_EQ(Cash(), 1040);
    EXPECT_EQ(Text("Cash"), "1040");
    EXPECT_FALSE(Shown("VideoButton"));
}

TEST_F(StoreTest, TheBarsFillTowardsTheRatingsAndTheCameraGlidesBehindTheVehicle) {
    StoreManager& store = OpenStore();
    store.Next();
    // Bars and camera move over time, so they get six seconds to settle within the tolerances
    // below.
    t->Seconds(6.0);
    const ModelCharacteristics& v = store.ModelSpecs[1];
    // Ratings count out of 100 and the bar from 0 to 1, so a rating of 80 would fill it to 0.8.
    EXPECT_NEAR(store.specsSlider[0]->fillAmount(), v.EngineRPM / 100.0f, 0.01f);
    EXPECT_NEAR(store.specsSlider[1]->fillAmount(), v.Speed / 100.0f, 0.01f);
    EXPECT_NEAR(store.specsSlider[2]->fillAmount(), v.Stability / 100.0f, 0.01f);
    Transform* camera = store.StoreCamera->transform();
    // The resting place is 15 units back from the vehicle along the camera's own view direction,
    // shifted by the store's offset.
    const glm::vec3 want = v.itemPos - camera->forward() * 15.0f + store.cameraOffset;
    EXPECT_NEAR(glm::distance(camera->position(), want), 0.0f, 0.01f);
}

// Small fixtures: a store authored with a start index outside its list, or a count that
// does not match it.
std::string StoreScene(int arrayIndex, int items) {
    // Only the price label is wired up. The three prices differ, so its text tells which index the
    // store settled on.
    return R"({"objects": [{"name": "Store", "components": [{"type": "StoreManager", "arrayIndex": )" +
           std::to_string(arrayIndex) + R"(, "Items": )" + std::to_string(items) +
           R"(, "PriceText": "/Price", "ModelSpecs": [{"Price": 0}, {"Price": 700}, {"Price": 900}]}]},
        {"name": "Price", "components": [{"type": "Text"}]}]})";
}

TEST_F(StoreTest, AnAuthoredStartIndexOutsideTheListIsHeldToItWithALogLine) {
    struct Case {
        int authored, held;
    };
    // An index past the end is held to the last entry and a negative one to the first: 7 becomes 2
    // and -3 becomes 0.
    for (Case c : {Case{7, 2}, Case{-3, 0}}) {
        TestEngine e;
        // Has to exist before the scene loads, or a message written during loading would be
        // missed.
        LogCapture log;
        e.Load(StoreScene(c.authored, 3));
        e.Frames(2);
        EXPECT_EQ(e.Get<StoreManager>("/Store")->arrayIndex, c.held) << c.authored;
        // Shows that the corrected index is the one used for display: 900 belongs to index 2 and 0
        // to index 0.
        EXPECT_EQ(e.Get<::Text>("/Price")->text, c.held == 2 ? "900" : "0") << c.authored;
        EXPECT_TRUE(log.Contains("arrayIndex " + std::to_string(c.authored) + " is outside 0..2"));
    }
}

TEST_F(StoreTest, ACountThatDoesNotMatchTheListIsALoadError) {
    TestEngine e;
    // The error comes back as text. Here the scene claims four items but lists three, and the
    // message must name both numbers.
    const std::string err = e.engine().LoadSceneFromText(StoreScene(0, 4));
    EXPECT_NE(err.find("Items is 4 but ModelSpecs lists 3 vehicles"), std::string::npos) << err;
}

}  // namespace
