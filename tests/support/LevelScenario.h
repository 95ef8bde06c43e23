// The setup the level tests share: a scenario that starts the shipped gameplay scene on one
// level, saved data in memory and no network, and a reader of one watched value.
#pragma once

#include <string>

#include "app/ScenarioRunner.h"
#include "core/Json.h"

inline ScenarioOptions LevelScenario(int number) {
    ScenarioOptions o;
    o.start = "GamePlay";
    o.memoryPrefs = true;
    o.network = false;
    PrefEntry level;
    level.key = "Level_Number";
    level.intValue = number;
    o.prefs = {level};
    return o;
}

inline Json ReadWatched(Scenario& s, const std::string& path) {
    return s.Snapshot("read", {path})["watch"][path];
}
