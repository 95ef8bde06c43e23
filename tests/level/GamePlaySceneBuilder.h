// Builds a small gameplay scene in code: N levels under LevelParent, the four
// dialogs, HUD, countdown panel, alarm, fade overlay, hit indicators, minimap,
// catch meter. A level's content may be given; by default it is one empty "Player".
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// One entry describes one level; its position in the vector passed to GamePlayScene decides the
// level's name and its index in each per-level list. A default-built spec is a timed 60 s level
// holding just an empty player object, which is enough when a test needs a second level only to
// exist.
struct LevelSpec {
    bool timed = true;
    float time = 60.0f;
    int coins01 = 100, coins02 = 50, coins03 = 25;
    nlohmann::json children = nullptr;  // the level root's children; its player object is named "Player"
};

// Assembles the scene as one JSON document that callers dump to text and load. levels[0] becomes
// "Level1". authoredLevelNumber only fills the manager's LevelNumber field, while the tests choose
// the level to play through the "Level_Number" preference before loading. Tests look objects up by
// the paths built here, so these names are part of the contract.
inline nlohmann::json GamePlayScene(const std::vector<LevelSpec>& levels, int authoredLevelNumber = 0) {
    using nlohmann::json;
    // These lists run in parallel: index i of the level data, the coins, the player paths and the
    // roots must describe the same level, so each pass of the loop pushes once to each. Starting
    // them as arrays keeps them `[]` instead of null when no levels are given.
    json allLevels = json::array(), coins = json::array(), players = json::array(), roots = json::array();
    for (size_t i = 0; i < levels.size(); ++i) {
        const auto& l = levels[i];
        allLevels.push_back({{"IfLevelConsistTime", l.timed}, {"LevelsTime", l.time}, {"Levels", nullptr}});
        coins.push_back({{"Coins01", l.coins01}, {"Coins02", l.coins02}, {"Coins03", l.coins03}});
        // Names count from 1 while the lists count from 0: i = 0 gives "Level1" and the player
        // path "/Levels/Level1/Player".
        const std::string name = "Level" + std::to_string(i + 1);
        players.push_back("/Levels/" + name + "/Player");
        // Only null selects the default player. An explicit empty array is kept as it is, and the
        // level then has no object at the player path pushed above, so custom children must bring
        // their own "Player".
        json children = l.children.is_null() ? json::array({{{"name", "Player"}}}) : l.children;
        // Each level root starts hidden, so a level's objects come into play only once the game
        // shows that root. Tests of content in a level that is not played depend on this.
        roots.push_back({{"name", name}, {"active", false}, {"children", children}});
    }
    // json::array is spelled out here and below because nlohmann/json reads a brace list made only
    // of pairs that start with a string as an object, not as a list.
    auto text = [](const char* name) {
        return json{{"name", name}, {"components", json::array({{{"type", "Text"}}})}};
    };
    auto toggle = [](const char* name) {
        return json{{"name", name}, {"components", json::array({{{"type", "Toggle"}, {"isOn", true}}})}};
    };
    // A two-state animator: IsFade leads from Idle to Fade, and Fade, one second long, returns to
    // Idle by exit time alone. The return does not test IsFade, so a flag still true by then would
    // start the fade again. MissionTest::Fading reads this flag, not the current state.
    json fade = {
        {"name", "Fade"},
        {"components",
         json::array({{{"type", "Animator"},
                       {"controller",
                        {{"parameters", {{"IsFade", false}}},
                         {"default", "Idle"},
                         {"states",
                          json::array({{{"name", "Idle"}},
                                       {{"name", "Fade"},
                                        {"length", 1.0},
                                        {"behaviours", json::array({{{"type", "stateMachineBehavior"}}})}}})},
                         {"transitions",
                          json::array({{{"from", "Idle"}, {"to", "Fade"}, {"when", {{"IsFade", true}}}},
                                       {{"from", "Fade"}, {"to", "Idle"}, {"exitTime", 1.0}}})}}}}})}};
    json canvas = {
        {"name", "Canvas"},
        {"components", json::array({{{"type", "Canvas"}}})},
        {"children",
         json::array(
             {{{"name", "HUD"}},
              {{"name", "RccHud"}},
              {{"name", "TimeUi"}, {"children", json::array({text("Time")})}},
              {{"name", "Alarm"}, {"active", false}},
              {{"name", "Parked"}, {"active", false}},
              {{"name", "CatchMeter"},
               {"children",
                json::array({{{"name", "Fill"},
                              {"components", json::array({{{"type", "Image"}, {"fillAmount", 0}}})}}})}},
              {{"name", "Hits"}, {"children", json::array({toggle("Hit0"), toggle("Hit1"), toggle("Hit2")})}},
              {{"name", "Map"}, {"components", json::array({{{"type", "Minimap"}}})}},
              {{"name", "PointerCam"}},
              {{"name", "Pause"}},
              {{"name", "Complete"},
               {"children", json::array({text("Coins"),
                                         text("Total"),
                                         {{"name", "NextLevel"}},
                                         {{"name", "UnlockVehicle"}, {"active", false}}})}},
              {{"name", "FinalComplete"}},
              {{"name", "Failed"}},
              fade})}};
    // Scene references are absolute path strings to objects built in this function, so renaming
    // one of those objects means changing its path here too. Lists keep their order: Dialogs holds
    // pause, complete, final complete and failed at indices 0 to 3.
    json gm = {{"type", "gameManager"},
               {"LevelNumber", authoredLevelNumber},
               {"gamePlayTime", "/Canvas/TimeUi/Time"},
               {"GetCoinsTxt", "/Canvas/Complete/Coins"},
               {"TotalCoinsTxt", "/Canvas/Complete/Total"},
               {"hud", "/Canvas/HUD"},
               {"Rcc_Hud", "/Canvas/RccHud"},
               {"TimeUi", "/Canvas/TimeUi"},
               {"timeAlarm", "/Canvas/Alarm"},
               {"ParkedImg", "/Canvas/Parked"},
               {"CaughtFillImg", "/Canvas/CatchMeter/Fill"},
               {"Map", "/Canvas/Map"},
               {"Fading", "/Canvas/Fade"},
               {"NextLevelBtn", "/Canvas/Complete/NextLevel"},
               {"UnclockNextVehicle", "/Canvas/Complete/UnlockVehicle"},
               {"LevelParent", "/Levels"},
               {"BtnSFX", "/Audio"},
               {"Dialogs", json::array({"/Canvas/Pause", "/Canvas/Complete", "/Canvas/FinalComplete",
                                        "/Canvas/Failed"})},
               {"PointerCamera", json::array({"/Canvas/PointerCam"})},
               {"HitIndicator", json::array({"/Canvas/Hits/Hit0", "/Canvas/Hits/Hit1", "/Canvas/Hits/Hit2"})},
               {"Player", players},
               {"AllLevelsData", allLevels},
               {"CoinsData", coins}};
    // The manager is listed before the objects its paths name, so those paths can be resolved only
    // after the whole list has been created.
    return json{{"objects", json::array({{{"name", "GameManager"}, {"components", json::array({gm})}},
                                         canvas,
                                         {{"name", "Levels"}, {"children", roots}},
                                         {{"name", "Audio"},
                                          {"components", json::array({{{"type", "AudioSource"},
                                                                       {"clip", "synth:button"}}})}}})}};
}
