// The character store: buying at the exact price, too little cash with the panel left
// open, shared ownership keys, equipping, unreadable price labels, silent clicks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/AudioSource.h"
#include "core/Log.h"
#include "core/UI.h"
#include "progress/playerStoreManager.h"
#include "saved/SaveKeys.h"
#include "support/TestEngine.h"

namespace {
// Builds a small store scene in memory and checks what paging, buying and equipping do to the
// saved keys and to what is shown. The scene has two characters; the second one's price label is
// spliced into the JSON, so a test can choose its text. Open saves the cash, loads the scene and
// runs a frame, after which tests send button names to BtnController. Buying takes two calls, Buy
// and then YNButton with Yes, and money moves only in the second. The last test writes scenes to
// disk instead, because it checks which scene is loaded next.
std::string StoreScene(const char* price1 = "500") {
    return std::string(R"({"objects": [{"name": "Chars", "components": [{"type": "playerStoreManager",
    "itemSwipe": ["/Chars/Item0", "/Chars/Item1"], "ModelSwipe": ["/Chars/Model0", "/Chars/Model1"],
    "VideoButton": "/Chars/Video", "buy_button": "/Chars/Buy", "select_button": "/Chars/Equip",
    "selected_button": "/Chars/Equipped", "NECMessage": "/Chars/NoCash", "ConfirmBuy": "/Chars/Confirm",
    "FirstProperty": "/Chars/R1", "SecondProperty": "/Chars/R2", "ThirdProperty": "/Chars/R3",
    "FirstValues": [0.2, 0.8], "SecondValues": [0.3, 0.7], "ThirdValues": [0.4, 0.6],
    "ItemPrices": ["/Chars/Price0", "/Chars/Price1"], "ItemPricesImages": ["/Chars/Badge0", "/Chars/Badge1"],
    "next_button": "/Chars/Next", "prev_button": "/Chars/Prev", "totalCashText": "/Chars/Cash",
    "BtnClickSound": "/Chars/Click"}],
  "children": [{"name": "Item0"}, {"name": "Item1"}, {"name": "Model0"}, {"name": "Model1"}, {"name": "Video"},
    {"name": "Buy"}, {"name": "Equip"}, {"name": "Equipped"}, {"name": "NoCash", "active": false},
    {"name": "Confirm", "active": false}, {"name": "Next"}, {"name": "Prev"},
    {"name": "R1", "components": [{"type": "Slider"}]}, {"name": "R2", "components": [{"type": "Slider"}]},
    {"name": "R3", "components": [{"type": "Slider"}]},
    {"name": "Price0", "components": [{"type": "Text", "text": "0"}]},
    {"name": "Price1", "components": [{"type": "Text", "text": ")") +
           price1 + R"("}]}, {"name": "Badge0"}, {"name": "Badge1"},
    {"name": "Cash", "components": [{"type": "Text"}]},
    {"name": "Click", "components": [{"type": "AudioSource", "clip": "synth:button", "playOnAwake": false}]}]}]})";
}

// Reaches the engine through T() on each use, so Reset can replace it in mid-test; a store
// reference taken before Reset is no longer valid afterwards.
class CharacterStoreTest : public ::testing::Test {
protected:
    playerStoreManager& Open(int cash, const char* price1 = "500") {
        // Saved before loading so that the store finds the balance when it starts.
        T().prefs().SetInt(SaveKeys::Cash, cash);
        T().Load(StoreScene(price1));
        T().Frames(1);
        return *T().Get<playerStoreManager>("/Chars");
    }
    bool Shown(const char* child) { return T().Obj(std::string("/Chars/") + child)->activeSelf(); }
    std::string CashText() { return T().Get<Text>("/Chars/Cash")->text; }
    void Reset() { engine_ = std::make_unique<TestEngine>(); }
    std::unique_ptr<TestEngine> engine_ = std::make_unique<TestEngine>();
    TestEngine& T() { return *engine_; }
};

TEST_F(CharacterStoreTest, ExactBalanceBuysAndShowsZeroWithItsPrefix) {
    playerStoreManager& store = Open(500);
    // The opening balance has no prefix; the "$ " form appears once a purchase has rewritten the
    // text.
    EXPECT_EQ(CashText(), "500");
    EXPECT_FALSE(Shown("Video"));
    EXPECT_FALSE(Shown("Item1"));
    EXPECT_FLOAT_EQ(T().Get<Slider>("/Chars/R1")->value(), 0.2f);
    store.BtnController("Next");
    EXPECT_TRUE(Shown("Item1"));
    EXPECT_FALSE(Shown("Item0"));
    EXPECT_FLOAT_EQ(T().Get<Slider>("/Chars/R1")->value(), 0.8f);
    // The price comes from the text of the label, so changing what the label says changes what the
    // character costs.
    EXPECT_EQ(store.ItemPrice, 500);
    // The second of two characters is the last, so there is nothing further to page to.
    EXPECT_FALSE(Shown("Next"));
    EXPECT_TRUE(Shown("Prev"));
    store.BtnController("Buy");
    EXPECT_TRUE(Shown("Confirm"));
    store.YNButton("Yes");
    // 500 - 500 = 0: a balance equal to the price is enough.
    EXPECT_EQ(T().prefs().GetInt(SaveKeys::Cash), 0);
    EXPECT_EQ(CashText(), "$ 0");
    EXPECT_FALSE(Shown("Confirm"));
    EXPECT_FALSE(T().Get<Text>("/Chars/Price1")->enabled());
    // The keys are shared with the vehicle store and the jet selection.
    EXPECT_EQ(T().prefs().GetInt(SaveKeys::BuyItem(1)), 1);
    store.BtnController("Equipe");
    EXPECT_EQ(T().prefs().GetInt(SaveKeys::EquipeItem), 1);
    EXPECT_EQ(T().prefs().GetInt(SaveKeys::CurrentItem), 1);
    // EquipedItem is a different key from EquipeItem despite the close spelling; the level
    // screen's tests use it for the equipped vehicle, and equipping a character must leave it
    // alone.
    EXPECT_FALSE(T().prefs().HasKey(SaveKeys::EquipedItem));
    EXPECT_TRUE(Shown("Equipped"));
}

TEST_F(CharacterStoreTest, OnlyTheShownCharactersPriceShowsAndOnlyWhileForSale) {
    playerStoreManager& store = Open(100);
    // True only when both the text and its badge show, so a false result means at least one of
    // them is hidden.
    auto priceShown = [&](int i) {
        return T().Get<Text>("/Chars/Price" + std::to_string(i))->enabled() &&
               Shown(("Badge" + std::to_string(i)).c_str());
    };
    // The first character is owned from the start: no price at all, not another's.
    EXPECT_FALSE(priceShown(0));
    EXPECT_FALSE(priceShown(1));
    store.BtnController("Next");
    EXPECT_FALSE(priceShown(0));
    EXPECT_TRUE(priceShown(1));
    store.BtnController("Previous");
    EXPECT_FALSE(priceShown(0));
    EXPECT_FALSE(priceShown(1)) << "the price of the character paged away from goes with it";
}

TEST_F(CharacterStoreTest, TooLittleCashThenYesOnAnOpenPanelBuysNothing) {
    // One short of the price of 500, the closest balance that must be refused.
    playerStoreManager& store = Open(499);
    store.BtnController("Next");
    store.BtnController("Buy");
    EXPECT_TRUE(Shown("NoCash"));
    EXPECT_FALSE(store.confirmation);
    // Buy did not open this panel, so the test forces it open. The refusal must hold inside
    // YNButton and not depend on the panel being hidden.
    T().Obj("/Chars/Confirm")->SetActive(true);
    store.YNButton("Yes");
    EXPECT_FALSE(Shown("Confirm"));
    EXPECT_EQ(T().prefs().GetInt(SaveKeys::Cash), 499);
    EXPECT_EQ(T().prefs().GetInt(SaveKeys::BuyItem(1)), 0);
    store.OKButton();
    EXPECT_FALSE(Shown("NoCash"));
}

TEST_F(CharacterStoreTest, PriceLabelThatIsNotPlainDigitsIsUnbuyableNotFree) {
    // The last label is all digits but exceeds 2147483647, the largest 32-bit int, so it must be
    // refused as well rather than wrap to some other price.
    for (const char* label : {"$500", "5 00", "", "99999999999"}) {
        SCOPED_TRACE(label);
        // A new engine per label keeps the saved cash and ownership of one case out of the next.
        Reset();
        LogCapture log;
        // A million would cover 500, or the 5 that a partial reading of "5 00" gives, so a refusal
        // can only come from the label.
        playerStoreManager& store = Open(1000000, label);
        store.BtnController("Next");
        EXPECT_TRUE(log.Contains("/Chars/Price1")) << "the log names the label";
        store.BtnController("Buy");
        EXPECT_TRUE(Shown("NoCash"));
        store.YNButton("Yes");
        // This is the check that tells unbuyable from free: a price read as zero would leave the
        // cash unchanged too.
        EXPECT_EQ(T().prefs().GetInt(SaveKeys::BuyItem(1)), 0);
        EXPECT_EQ(T().prefs().GetInt(SaveKeys::Cash), 1000000);
    }
}

TEST_F(CharacterStoreTest, ClicksAreSilentUntilSoundIsOneAndUnknownNamesOnlyUpdateArrows) {
    playerStoreManager& store = Open(0);
    auto* click = T().Get<AudioSource>("/Chars/Click");
    // Already on the first character, so the press changes no page and only the sound is at stake.
    store.BtnController("Previous");
    EXPECT_FALSE(click->isPlaying());
    // Set without reloading the scene, so the setting has to be read at the click and not just at
    // the start.
    T().prefs().SetInt(SaveKeys::Sound, 1);
    store.BtnController("Previous");
    EXPECT_TRUE(click->isPlaying());
    // Hidden by hand so that its return proves the arrows were refreshed, even for a name the
    // store does not know.
    T().Obj("/Chars/Next")->SetActive(false);
    store.BtnController("Sideways");
    EXPECT_TRUE(Shown("Next")) << "arrows are updated after every name";
    EXPECT_EQ(store.arrayIndex, 0);
}

TEST(CharacterStoreScenes, BackAndProceedLeaveByDirectLoads) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("char-store-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    // The temporary stream closes at the end of the statement, so the file is complete before an
    // engine reads it.
    std::ofstream(dir / "scenes" / "Store.json") << StoreScene();
    for (const char* name : {"MainMenu", "LevelSelection"})
        std::ofstream(dir / "scenes" / (std::string(name) + ".json")) << R"({"objects": []})";
    std::ofstream(dir / "build.json") << R"({"scenes": ["Store", "MainMenu", "LevelSelection"]})";
    EngineOptions o = TestEngine::MemoryOptions();
    o.assetsDir = dir.string();
    for (auto [button, scene] : {std::pair{"Proceed", "LevelSelection"}, {"Back", "MainMenu"}}) {
        // Each button leaves the store scene, so the second one needs an engine of its own that
        // starts there again.
        TestEngine t(o);
        // The load returns an error text, and an empty one means success.
        ASSERT_EQ(t.engine().LoadSceneNow("Store"), "");
        t.Frames(1);
        t.Get<playerStoreManager>("/Chars")->BtnController(button);
        // The scene change is looked for one frame after the press, not right after the call.
        t.Frames(1);
        EXPECT_EQ(t.engine().ActiveScene(), scene) << button;
    }
    fs::remove_all(dir);
}
}  // namespace
