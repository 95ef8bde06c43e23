// The game's economy is written once in assets/economy.json: the shipped scenes must
// pay and charge what it says, and a player who wins every level in the middle tier
// must always be able to buy the vehicle the next gate asks for.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "level/gameManager.h"
#include "progress/StoreManager.h"
#include "progress/levelManager1.h"
#include "support/TestEngine.h"

namespace {

using Json = nlohmann::json;

Json Economy() {
    std::ifstream in(std::string(GAME_SOURCE_DIR) + "/assets/economy.json");
    return Json::parse(in);
}

// Plays every level in the planning tier, buying the next vehicle at each gate; returns
// the first gate the balance cannot pay, with the shortfall, or an empty text.
std::string FirstUnpaidGate(const Json& economy) {
    const std::string tier = economy["planningTier"];
    const int perVehicle = economy["gate"]["levelsPerVehicle"];
    const Json& levels = economy["levels"];
    const Json& vehicles = economy["vehicles"];
    long cash = economy["startingCash"];
    for (size_t i = 0; i < levels.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        cash += levels[i][tier].get<int>();
        const size_t next = static_cast<size_t>(number / perVehicle);
        if (number % perVehicle != 0 || next >= vehicles.size()) continue;
        cash -= vehicles[next]["price"].get<int>();
        if (cash < 0)
            return "after level " + std::to_string(number) + " the " +
                   vehicles[next]["name"].get<std::string>() + " is " + std::to_string(-cash) + " short";
    }
    return {};
}

TEST(EconomyTest, TheMiddleTierPlayerCanAlwaysPayTheNextGate) {
    const Json economy = Economy();
    EXPECT_EQ(FirstUnpaidGate(economy), "");

    // The check itself: a second vehicle one coin dearer than the first three levels pay is caught.
    Json dear = economy;
    int firstThree = economy["startingCash"];
    for (size_t i = 0; i < 3 && i < economy["levels"].size(); ++i)
        firstThree += economy["levels"][i]["Coins02"].get<int>();
    dear["vehicles"][1]["price"] = firstThree + 1;
    EXPECT_NE(FirstUnpaidGate(dear).find("after level 3"), std::string::npos) << FirstUnpaidGate(dear);
    EXPECT_NE(FirstUnpaidGate(dear).find("1 short"), std::string::npos) << FirstUnpaidGate(dear);
}

TEST(EconomyTest, TheGateAndTheVehicleCountAreTheLevelScreensOwn) {
    const Json economy = Economy();
    EXPECT_EQ(economy["gate"]["levelsPerVehicle"], levelManager1::kLevelsPerVehicle);
    EXPECT_EQ(economy["vehicles"].size(), static_cast<size_t>(levelManager1::kVehicleCount));
}

TEST(EconomyTest, TheGameplaySceneRewardsEachLevelAsWritten) {
    const Json economy = Economy();
    TestEngine t;
    t.Start("GamePlay");
    auto* gm = t.engine().FindObjectOfType<gameManager>();
    ASSERT_NE(gm, nullptr);
    ASSERT_EQ(gm->CoinsData.size(), economy["levels"].size());
    for (size_t i = 0; i < gm->CoinsData.size(); ++i) {
        const Json& level = economy["levels"][i];
        EXPECT_EQ(gm->CoinsData[i].Coins01, level["Coins01"]) << "level " << i + 1;
        EXPECT_EQ(gm->CoinsData[i].Coins02, level["Coins02"]) << "level " << i + 1;
        EXPECT_EQ(gm->CoinsData[i].Coins03, level["Coins03"]) << "level " << i + 1;
    }
}

TEST(EconomyTest, TheStoreSellsEachVehicleAtItsPriceAndTheLevelScreenHasAPageForEach) {
    const Json economy = Economy();
    TestEngine t;
    t.Start("MainMenu");
    auto* store = t.engine().FindObjectOfType<StoreManager>(true);
    auto* levels = t.engine().FindObjectOfType<levelManager1>(true);
    ASSERT_NE(store, nullptr);
    ASSERT_NE(levels, nullptr);
    const Json& vehicles = economy["vehicles"];
    ASSERT_EQ(store->ModelSpecs.size(), vehicles.size());
    EXPECT_EQ(store->Items, static_cast<int>(vehicles.size()));
    for (size_t i = 0; i < vehicles.size(); ++i)
        EXPECT_EQ(store->ModelSpecs[i].Price, vehicles[i]["price"]) << vehicles[i]["name"];
    EXPECT_EQ(levels->PersuitsValues.size(), vehicles.size());
}

}  // namespace
