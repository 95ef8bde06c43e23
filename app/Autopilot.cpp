// The autopilot: a headless player. It clicks the buttons the screens show,
// hands each level's car to an AutopilotDriver, and notes how every level ended.
#include "app/Autopilot.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>

#include "app/AutopilotDriver.h"
#include "app/ScenarioRunner.h"
#include "core/Engine.h"
#include "core/GameObject.h"
#include "core/IAdNetworkSdk.h"
#include "core/Json.h"
#include "core/RuntimeNotices.h"
#include "core/Transform.h"
#include "core/UISystem.h"
#include "level/gameManager.h"
#include "platform/ads/SandboxAdNetwork.h"
#include "platform/physics/VehicleController.h"
#include "platform/tween/Tween.h"
#include "progress/levelManager1.h"
#include "saved/SaveKeys.h"

// Named rather than anonymous: the stepped run below keeps a Player as a member, and a member
// of a type with internal linkage is refused where this file is compiled in a batch.
namespace autopilot_play {

constexpr const char* kGamePlay = "GamePlay";
constexpr int kLevels = 18;

class Player {
public:
    Player(const AutopilotOptions& options, std::FILE* out)
        : options_(options), out_(out), rng_(options.seed) {}

    // Sets the run up; false when it cannot start (the report says why).
    bool Begin() {
        ScenarioOptions so;
        so.dataDir = options_.dataDir;
        so.assetsDir = options_.assetsDir;
        so.settingOverrides = options_.settingOverrides;
        so.screenshotDir = options_.screenshotDir;
        so.ads.fill = true;  // the ads a player meets, which the player closes
        so.network = true;
        // It saves what a player's game saves, but waits on the disk for none of its ~60
        // commits: under a busy disk those waits were a third of the run's wall time.
        so.durablePrefs = false;
        scenario_ = std::make_unique<Scenario>(so);
        if (!scenario_->StartError().empty()) {
            report_.error = scenario_->StartError();
            return false;
        }
        nextLevel_ = options_.firstLevel;
        // Where nothing can draw offscreen, the recorder says so once in the log and the run goes on.
        if (!options_.screenshotDir.empty() && out_)
            std::fprintf(out_, "autopilot: screenshots of every level go to %s\n",
                         options_.screenshotDir.c_str());
        return true;
    }

    // One frame of play; false once the run is over.
    bool Step() {
        if (done_ || !report_.error.empty() || !scenario_) return false;
        Engine& engine = scenario_->engine();
        if (scenario_->QuitRequested()) {
            report_.error = "the game quit";
            return false;
        }
        scenario_->Frames(1);
        if (options_.afterEveryFrame) options_.afterEveryFrame(engine);
        if (!currentManager_) driver_.reset();  // its level was unloaded with the scene
        ++report_.frames;
        report_.gameSeconds += Scenario::kFrameTime;
        if (!CloseCoveringAd(engine)) {
            if (engine.ActiveScene() == kGamePlay)
                PlayLevel(engine);
            else
                GetIntoLevel(engine);
        }
        const double limit =
            (options_.lastLevel - options_.firstLevel + 1) * (options_.levelSecondsLimit + 60.0);
        if (report_.gameSeconds > limit && !done_)
            report_.error = "the run took too long (" +
                            std::to_string(static_cast<int>(report_.gameSeconds)) + " s of game time)";
        return !done_ && report_.error.empty();
    }

    // What the player was told; progress that could not be saved fails the run.
    AutopilotReport Finish() {
        if (scenario_) {
            report_.notices = RuntimeNotices::Of(scenario_->engine()).Current();
            for (const std::string& notice : report_.notices)
                if (report_.error.empty() && notice.rfind("Progress cannot be saved", 0) == 0)
                    report_.error = "the player was told: " + notice;
        }
        return report_;
    }

    AutopilotReport Run() {
        if (Begin())
            while (Step()) {
            }
        return Finish();
    }

    Engine* engine() { return scenario_ ? &scenario_->engine() : nullptr; }

private:
    // A person takes a moment over every button.
    float ThinkingTime() { return std::uniform_real_distribution<float>(0.3f, 0.8f)(rng_); }

    bool Wait(float dt) {
        if (waitLeft_ < 0.0f) waitLeft_ = ThinkingTime();
        waitLeft_ -= dt;
        if (waitLeft_ > 0.0f) return true;
        waitLeft_ = -1.0f;
        return false;
    }

    // An ad on the screen hides the game: a person finds its close button first, and neither
    // drives nor presses anything else meanwhile.
    bool CloseCoveringAd(Engine& engine) {
        auto* ads = engine.GetService<SandboxAdNetwork>();
        const std::optional<AdScreen> screen = ads ? ads->Covering() : std::nullopt;
        if (!screen) return false;
        if (driver_) driver_->Drive(AutopilotDriver::Goal{}, engine.Clock().deltaTime());
        if (!screen->closeButton || Wait(engine.Clock().unscaledDeltaTime())) return true;
        if (scenario_->Ad("close").empty()) {
            ++report_.adsClosed;
            if (trace_) std::fprintf(stderr, "autopilot: closed an ad (%s)\n", AdFormatName(screen->format));
        }
        return true;
    }

    bool PressBound(const char* type, const char* op) { return PressBound(type, op, nullptr); }

    bool PressBound(const char* type, const char* op, const Json& arg) {
        // Most tries find no such button on the screen shown; the scenario's press would fail
        // too, after spelling out why for every bound button. Ask the UI first.
        const UISystem* ui = scenario_->engine().GetService<UISystem>();
        if (ui &&
            ui->ButtonsBoundTo(type, op, arg.is_null() ? std::nullopt : std::optional<Json>(arg)).empty())
            return false;
        const bool pressed = scenario_->Press(std::string(type) + "." + op, arg).empty();
        if (pressed && trace_) std::fprintf(stderr, "autopilot: pressed %s.%s\n", type, op);
        return pressed;
    }

    int ReadInt(const std::string& path, int fallback) {
        Scenario::Resolved r = scenario_->Resolve(path);
        return r.ok && r.value.is_number_integer() ? r.value.get<int>() : fallback;
    }

    // The vehicle that may enter the level: vehicle k drives levels 1 to 3 (k + 1).
    static int VehicleFor(int level) { return (level - 1) / 3; }

    // Outside the gameplay scene: press what the screens offer on the way to the next level,
    // after a moment's thought for each button, as a person would.
    void GetIntoLevel(Engine& engine) {
        driver_.reset();
        currentManager_ = nullptr;
        // A scene that will not load leaves the game where it was: do not wait for ever.
        menuSeconds_ += Scenario::kFrameTime;
        if (menuSeconds_ > kMenuSecondsLimit) {
            report_.error = "no level started after " + std::to_string(static_cast<int>(menuSeconds_)) +
                            " s in scene '" + engine.ActiveScene() + "'";
            return;
        }
        if (engine.ActiveScene() != lastMenuScene_) {
            lastMenuScene_ = engine.ActiveScene();
            idleSeconds_ = 0.0f;
        }
        if (Wait(engine.Clock().unscaledDeltaTime())) return;
        NoteSpending(engine);
        if (PressMenuButton(engine)) {
            idleSeconds_ = 0.0f;
            return;
        }
        idleSeconds_ += ThinkingTime();
        if (idleSeconds_ < 5.0f) return;
        StartDirectly(engine, "no button leads on from scene '" + engine.ActiveScene() + "'");
    }

    // Starts the level the way level selection does: its number saved, the gameplay scene loaded.
    void StartDirectly(Engine& engine, const std::string& why) {
        if (out_) std::fprintf(out_, "autopilot: %s; starting level %d directly\n", why.c_str(), nextLevel_);
        ++report_.startedDirectly;
        idleSeconds_ = 0.0f;
        levelPresses_ = 0;
        pagesTurned_ = 0;
        levelChosen_ = false;
        engine.Prefs().SetInt(SaveKeys::LevelNumber, nextLevel_);
        engine.LoadScene(kGamePlay);
    }

    static bool StripMoving(Engine& engine) {
        for (levelManager1* screen : engine.FindObjectsOfType<levelManager1>())
            if (screen->ButtonsTransform && Tween::IsTweening(screen->ButtonsTransform.Get())) return true;
        return false;
    }

    // A purchase shows as a drop of the saved cash after the buy button.
    void NoteSpending(Engine& engine) {
        if (!cashBeforeBuy_) return;
        const int now = engine.Prefs().GetInt(SaveKeys::Cash);
        if (now < *cashBeforeBuy_) {
            ++report_.vehiclesBought;
            report_.cashSpent += *cashBeforeBuy_ - now;
        }
        cashBeforeBuy_.reset();
    }

    bool PressMenuButton(Engine& engine) {
        if (PressBound("MainMenuController", "PolicyAccept")) return true;
        const int wanted = VehicleFor(nextLevel_);
        const int equipped = engine.Prefs().GetInt(SaveKeys::EquipedItem);
        const bool mayEnter = equipped >= wanted;
        // The vehicle store: browse to the car the next level needs, buy it, drive it.
        if (!scenario_->engine().GetService<UISystem>()->ButtonsBoundTo("StoreManager", "Next").empty() ||
            !scenario_->engine().GetService<UISystem>()->ButtonsBoundTo("StoreManager", "Previous").empty()) {
            if (PressBound("StoreManager", "OKButton")) {
                // Not enough cash for the car this level needs: this save cannot get there.
                StartDirectly(engine, "the cash saved does not buy vehicle " + std::to_string(wanted));
                return true;
            }
            if (mayEnter) return PressBound("MainMenuController", "StoreToMain");
            const int shown = ReadInt("StoreManager.arrayIndex", wanted);
            if (shown < wanted) return PressBound("StoreManager", "Next");
            if (shown > wanted) return PressBound("StoreManager", "Previous");
            if (engine.Prefs().GetInt(SaveKeys::BuyItem(wanted)) != 1) {
                cashBeforeBuy_ = engine.Prefs().GetInt(SaveKeys::Cash);
                if (PressBound("StoreManager", "Buy")) return true;
                cashBeforeBuy_.reset();
                return PressBound("StoreManager", "Yes");
            }
            return PressBound("StoreManager", "Select");
        }
        // Level selection: the level's button, then play; the vehicle panel sends us to the garage.
        if (PressBound("levelManager1", "Cross")) {
            needGarage_ = true;
            return true;
        }
        if (!mayEnter && PressBound("MainMenuController", "LSToMain")) {
            needGarage_ = true;
            return true;
        }
        if (mayEnter && !levelChosen_) {
            if (PressBound("levelManager1", "levelSetting", nextLevel_)) {
                levelChosen_ = engine.Prefs().GetInt(SaveKeys::LevelNumber) == nextLevel_;
                // A locked level's button does nothing: this save has not got that far.
                if (!levelChosen_ && ++levelPresses_ > 2)
                    StartDirectly(engine, "level " + std::to_string(nextLevel_) + " is locked in this save");
                return true;
            }
            // Its button is on another page of the strip. The strip slides to the equipped
            // vehicle's page as the screen opens, and a paging press during that slide starts from
            // wherever it has got to: wait for it to land, as a person would.
            if (StripMoving(engine)) return true;
            if (pagesTurned_ < 6 && PressBound("levelManager1", "ForwardBtn")) {
                ++pagesTurned_;
                return true;
            }
            if (pagesTurned_ >= 6) {
                StartDirectly(engine, "level " + std::to_string(nextLevel_) + " has no button to press");
                return true;
            }
        }
        if (mayEnter && levelChosen_ && PressBound("levelManager1", "Next")) return true;
        if (PressBound("MainMenuController", "levelsToGamePlay")) return true;
        if ((needGarage_ || !mayEnter) && PressBound("MainMenuController", "MainToGarage")) {
            needGarage_ = false;
            return true;
        }
        return PressBound("MainMenuController", "mainToLevesNext");
    }

    void PlayLevel(Engine& engine) {
        gameManager* gm = gameManager::instance.Get();
        if (!gm) return;
        levelPresses_ = 0;
        pagesTurned_ = 0;
        levelChosen_ = false;
        menuSeconds_ = 0.0;
        if (gm != currentManager_.Get()) {
            // Its first frame has not run yet: the level is not laid out.
            if (!gm->IsGameStart) return;
            StartLevel(engine, *gm);
        }
        const float dt = engine.Clock().deltaTime();
        levelSeconds_ += Scenario::kFrameTime;
        auto shown = [&](size_t i) {
            return i < gm->Dialogs.size() && gm->Dialogs[i] && gm->Dialogs[i]->activeInHierarchy();
        };
        // The countdown runs on behind the dialogs: what was left is read when completion starts.
        if (gm->IsLevelComplete && !timeAtCompletion_) timeAtCompletion_ = gm->gameTime;
        if (!resultNoted_ && (shown(1) || shown(2))) NoteWin(engine, *gm);
        if (!resultNoted_ && gm->isGameOver) NoteLoss(*gm, LossReason(*gm));
        if (!resultNoted_ && levelSeconds_ > options_.levelSecondsLimit)
            NoteLoss(*gm, "no result after " + std::to_string(static_cast<int>(levelSeconds_)) +
                              " s of play" +
                              (driver_ && driver_->Parked() ? ", the car standing in its spot" : ""));
        if (resultNoted_) {
            if (driver_) driver_->Drive(AutopilotDriver::Goal{}, dt);  // brakes, or stands still
            AfterResult(engine, *gm);
            return;
        }
        if (driver_) driver_->Drive(AutopilotDriver::CurrentGoal(), dt);
        if (!shotDriving_ && levelSeconds_ >= 4.0) {
            shotDriving_ = true;
            Shoot("drive");
        }
        if (trace_ && report_.frames % 30 == 0 && car_) {
            const glm::vec3 p = car_->transform()->position();
            std::fprintf(stderr,
                         "t=%.1f car %.1f %.1f %.1f speed %.1f in thr %.2f st %.2f br %.2f goal %d dt %.3f\n",
                         levelSeconds_, p.x, p.y, p.z, car_->speed, car_->input.throttle, car_->input.steer,
                         car_->input.brake, static_cast<int>(AutopilotDriver::CurrentGoal().kind), dt);
        }
    }

    void StartLevel(Engine& engine, gameManager& gm) {
        currentManager_ = &gm;
        resultNoted_ = false;
        levelSeconds_ = 0.0;
        level_ = gm.LevelNumber + 1;
        // Read now: completion moves LevelNumber on to the next level.
        timed_ = gm.AllLevelsData[static_cast<size_t>(gm.LevelNumber)].IfLevelConsistTime;
        timeAtCompletion_.reset();
        shotDriving_ = false;
        driver_.reset();
        car_ = nullptr;
        GameObject* player = gm.SelectedPlayer.Get();
        GameObject* root = gm.LevelNumber >= 0 && gm.LevelNumber < static_cast<int>(gm.AllLevelsData.size())
                               ? gm.AllLevelsData[static_cast<size_t>(gm.LevelNumber)].Levels.Get()
                               : nullptr;
        if (!player || !root) return;
        car_ = player->GetComponent<VehicleController>();
        driver_ = std::make_unique<AutopilotDriver>(engine, *root, *player);
    }

    std::string LossReason(const gameManager& gm) {
        if (timed_ && gm.gameTime <= 0.0f) return "the countdown ran out";
        Scenario::Resolved hits = scenario_->Resolve("gameManager.HitCount");
        if (hits.ok && hits.value.is_number() && hits.value.get<int>() >= 3)
            return "the car was hit three times";
        return "the car drove into a forbidden zone";
    }

    void NoteWin(Engine& engine, const gameManager& gm) {
        AutopilotLevel r;
        r.level = level_;
        r.won = true;
        r.timed = timed_;
        r.timeLeft = timeAtCompletion_.value_or(gm.gameTime);
        r.tier = gm.GetCoinsTxt ? gm.GetCoinsTxt->text : "";
        r.cashAfter = engine.Prefs().GetInt(SaveKeys::Cash);
        r.gameSeconds = levelSeconds_;
        Finish(r);
    }

    void NoteLoss(const gameManager& gm, std::string reason) {
        AutopilotLevel r;
        r.level = level_;
        r.timed = timed_;
        r.timeLeft = gm.gameTime;
        r.cashAfter = scenario_->engine().Prefs().GetInt(SaveKeys::Cash);
        r.reason = std::move(reason);
        r.gameSeconds = levelSeconds_;
        Finish(r);
    }

    // DIR/level-NN-what.png, when a folder was given.
    void Shoot(const char* what) {
        if (options_.screenshotDir.empty()) return;
        char name[48];
        std::snprintf(name, sizeof name, "level-%02d-%s", level_, what);
        scenario_->Screenshot(name);
    }

    void Finish(const AutopilotLevel& r) {
        resultNoted_ = true;
        Shoot(r.won ? "won" : "lost");
        report_.levels.push_back(r);
        if (out_) {
            if (r.won) {
                std::fprintf(out_, "level %2d  won   time left %s  reward %-3s  cash %d\n", r.level,
                             r.timed ? Seconds(r.timeLeft).c_str() : "  none", r.tier.c_str(), r.cashAfter);
            } else {
                std::fprintf(out_, "level %2d  lost  time left %s  reward -    cash %d  (%s)\n", r.level,
                             r.timed ? Seconds(r.timeLeft).c_str() : "  none", r.cashAfter, r.reason.c_str());
            }
            std::fflush(out_);
        }
        if (!r.won || r.level >= options_.lastLevel) done_ = true;
        nextLevel_ = r.level + 1;
    }

    static std::string Seconds(float s) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%5.1fs", std::max(0.0f, s));
        return buf;
    }

    // After a win: Next when the dialog offers it, the garage when the next car must be bought.
    void AfterResult(Engine& engine, gameManager& gm) {
        if (done_) return;
        if (Wait(engine.Clock().unscaledDeltaTime())) return;
        if (gm.NextLevelBtn && gm.NextLevelBtn->activeInHierarchy() && PressBound("gameManager", "Next"))
            return;
        if (gm.UnclockNextVehicle && gm.UnclockNextVehicle->activeInHierarchy() &&
            PressBound("gameManager", "GoingToGarag"))
            return;
    }

    AutopilotOptions options_;
    std::FILE* out_;
    std::mt19937 rng_;
    std::unique_ptr<Scenario> scenario_;
    AutopilotReport report_;
    bool done_ = false;
    int nextLevel_ = 1;
    int level_ = 0;
    bool timed_ = false;
    bool shotDriving_ = false;
    std::optional<float> timeAtCompletion_;
    float waitLeft_ = -1.0f;
    std::string lastMenuScene_;
    float idleSeconds_ = 0.0f;
    static constexpr double kMenuSecondsLimit = 120.0;
    double menuSeconds_ = 0.0;
    int levelPresses_ = 0;
    int pagesTurned_ = 0;
    bool levelChosen_ = false;
    bool needGarage_ = false;
    std::optional<int> cashBeforeBuy_;
    // AUTOPILOT_TRACE in the environment: every press and, twice a second, the car's state.
    const bool trace_ = std::getenv("AUTOPILOT_TRACE") != nullptr;
    // The level being played; the driver holds that level's objects and goes with it.
    Ref<gameManager> currentManager_;
    bool resultNoted_ = false;
    double levelSeconds_ = 0.0;
    VehicleController* car_ = nullptr;
    std::unique_ptr<AutopilotDriver> driver_;
};

}  // namespace autopilot_play

using namespace autopilot_play;

bool AutopilotReport::AllWon(int expected) const {
    if (!error.empty() || static_cast<int>(levels.size()) != expected) return false;
    return std::all_of(levels.begin(), levels.end(), [](const AutopilotLevel& l) { return l.won; });
}

bool ParseLevelRange(const std::string& text, int& first, int& last) {
    int a = 0, b = 0;
    char dash = 0, extra = 0;
    const int n = std::sscanf(text.c_str(), "%d%c%d%c", &a, &dash, &b, &extra);
    if (n == 1) {
        b = a;
    } else if (!(n == 3 && dash == '-')) {
        return false;
    }
    if (a < 1 || b > kLevels || a > b) return false;
    first = a;
    last = b;
    return true;
}

AutopilotReport RunAutopilot(const AutopilotOptions& options, std::FILE* out) {
    Player player(options, out);
    return player.Run();
}

struct AutopilotRun::Impl {
    Impl(const AutopilotOptions& options, std::FILE* out) : player(options, out) {}
    Player player;
    bool begun = false;
    bool going = true;
};

AutopilotRun::AutopilotRun(const AutopilotOptions& options, std::FILE* out)
    : impl_(std::make_unique<Impl>(options, out)) {}

AutopilotRun::~AutopilotRun() = default;

bool AutopilotRun::Step() {
    if (!impl_->begun) {
        impl_->begun = true;
        impl_->going = impl_->player.Begin();
    }
    if (impl_->going) impl_->going = impl_->player.Step();
    return impl_->going;
}

AutopilotReport AutopilotRun::Finish() {
    return impl_->player.Finish();
}

Engine* AutopilotRun::engine() {
    return impl_->player.engine();
}

int ReportAutopilot(const AutopilotReport& report, const AutopilotOptions& options, std::FILE* out,
                    std::FILE* err) {
    const int expected = options.lastLevel - options.firstLevel + 1;
    if (report.AllWon(expected)) {
        std::fprintf(
            out, "autopilot: won %d of %d levels in %.0f s of game time; bought %d vehicles, closed %d ads\n",
            expected, expected, report.gameSeconds, report.vehiclesBought, report.adsClosed);
        return 0;
    }
    int won = 0;
    for (const AutopilotLevel& l : report.levels) won += l.won ? 1 : 0;
    std::string why = report.error;
    if (why.empty() && !report.levels.empty() && !report.levels.back().won)
        why = "level " + std::to_string(report.levels.back().level) +
              " was lost: " + report.levels.back().reason;
    if (why.empty()) why = "the run ended early";
    std::fprintf(err, "autopilot: won %d of %d levels; %s\n", won, expected, why.c_str());
    return 1;
}

int RunAutopilotCommand(const AutopilotOptions& options, std::FILE* out, std::FILE* err) {
    return ReportAutopilot(RunAutopilot(options, out), options, out, err);
}
