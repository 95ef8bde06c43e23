// The autopilot: plays the game headless the way a person would, through the
// menus' buttons and the car's driver input only, and reports every level.
//   game autopilot [--levels 1-18] [--data-dir DIR] [--screenshot-dir DIR] [--seed N]
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AutopilotOptions {
    int firstLevel = 1;
    int lastLevel = 18;
    std::string dataDir;                        // empty: a fresh temporary folder, removed afterwards
    std::string screenshotDir;                  // empty: no screenshots
    uint32_t seed = 1;                          // varies how long the player takes over each button
    std::string assetsDir;                      // empty: the game's own assets
    std::vector<std::string> settingOverrides;  // "NAME=VALUE", as --set gives them
    // Called after every frame (a benchmark renders it offscreen); empty: nothing.
    std::function<void(class Engine&)> afterEveryFrame;
    // Game seconds a level may take before the autopilot gives up on it.
    double levelSecondsLimit = 420.0;
};

struct AutopilotLevel {
    int level = 0;  // 1-based
    bool won = false;
    bool timed = false;     // the level has a countdown
    float timeLeft = 0.0f;  // seconds on the countdown when it ended
    std::string tier;       // "100", "50" or "25" as the completion dialog shows it
    int cashAfter = 0;
    std::string reason;  // why it was lost
    double gameSeconds = 0.0;
};

struct AutopilotReport {
    std::vector<AutopilotLevel> levels;
    std::string error;         // the run could not go on (the game was stuck, a scene did not load)
    double gameSeconds = 0.0;  // simulated, over the whole run
    long long frames = 0;
    int vehiclesBought = 0;
    int adsClosed = 0;  // ads that covered the screen until the player closed them
    int cashSpent = 0;
    int startedDirectly = 0;  // levels loaded without their level-selection card (no button led there)
    std::vector<std::string> notices;  // what the runtime told the player during the run
    bool AllWon(int expected) const;
};

// Parses "7" or "3-12" into a level range within 1..18; false on anything else.
bool ParseLevelRange(const std::string& text, int& first, int& last);

// Plays the levels, printing one line per level to `out` (null: quiet).
AutopilotReport RunAutopilot(const AutopilotOptions& options, std::FILE* out);

// The same run one frame at a time, for a host that owns the frame loop (the browser's page):
// Step() plays a frame and says whether the run goes on; Finish() gives the report.
class AutopilotRun {
public:
    AutopilotRun(const AutopilotOptions& options, std::FILE* out);
    ~AutopilotRun();
    AutopilotRun(const AutopilotRun&) = delete;
    AutopilotRun& operator=(const AutopilotRun&) = delete;
    bool Step();
    AutopilotReport Finish();
    // The engine it plays on; null before the first step or when it could not start.
    class Engine* engine();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The closing line of a run, to out when every level was won (0), else to err (1).
int ReportAutopilot(const AutopilotReport& report, const AutopilotOptions& options, std::FILE* out,
                    std::FILE* err);

// `game autopilot`: exit 0 when every requested level was won, 1 otherwise.
int RunAutopilotCommand(const AutopilotOptions& options, std::FILE* out, std::FILE* err);
