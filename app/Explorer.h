// The explorer: a restless player who presses whatever the screen offers, hits the back key,
// drives at random and closes, clicks or watches ads, checking after every step that the game
// is still in a state a player can get on from. The first broken check ends the run with the
// steps so far as a scenario file that plays them again.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ScenarioFile.h"
#include "core/Json.h"

class Scenario;

struct ExploreOptions {
    double seconds = 60.0;  // game time to explore
    uint32_t seed = 1;
    std::string dataDir;    // empty: a fresh temporary folder
    std::string assetsDir;  // empty: the game's own assets
    std::string start;      // empty: the first scene of the build list
    std::vector<std::string> settingOverrides;
    // A screen with nothing to press for this long (no ad, no loading) is a dead end.
    double deadEndSeconds = 20.0;
};

struct ExploreResult {
    std::string failure;  // empty: every check held to the end
    Json scenario;        // the steps taken, as a scenario file
    int steps = 0;
    double gameSeconds = 0.0;
};

// What the checks remember between steps: how long the screen has offered nothing.
struct InvariantState {
    double stuckSince = -1.0;
};

// Every check against the running game; why the first one fails, empty when all hold.
std::string CheckInvariants(Scenario& run, InvariantState& state, double deadEndSeconds);

ExploreResult Explore(const ExploreOptions& options);
// Plays a scenario file's steps, checking after each as the explorer does; the first failure.
std::string ReplayWithChecks(const ScenarioFile& file, const ExploreOptions& options);

// `game explore`: prints a line per finding and, on one, the scenario; exit 1 then, else 0.
int RunExploreCommand(const ExploreOptions& options, std::FILE* out, std::FILE* err);
