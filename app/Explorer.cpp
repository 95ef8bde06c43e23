// The explorer's moves and checks. Moves are scenario steps, run through the scenario runner and
// written down as they go, so the scenario it prints on a finding is the run itself.
#include "app/Explorer.h"

#include <algorithm>
#include <random>
#include <set>

#include "ads/AdsManager.h"
#include "app/ScenarioRunner.h"
#include "core/AudioSource.h"
#include "core/IAdNetworkSdk.h"
#include "core/IPreferences.h"
#include "core/Json.h"
#include "core/UI.h"
#include "core/UISystem.h"
#include "level/gameManager.h"
#include "progress/SoundsManager.h"
#include "saved/SaveKeys.h"

namespace {

// Plays the game from a seeded random source and judges its state after each wait. Go alternates
// Move, which picks an ad answer, the back key, driving or a click, with a wait of 15 to 90
// frames. Both go through Do, which runs the step, records it and, after a frames step, calls
// CheckInvariants; a text returned there ends the loop. ReplayWithChecks runs the same checks
// after a file's frames steps. One InvariantState has to last for a whole run, because the
// dead-end check measures time between calls.
bool IsMenuScene(const std::string& scene) {
    return scene == "Splash" || scene == "MainMenu" || scene == "LevelSelection";
}

bool AdCovers(Engine& e) {
    const auto* ads = e.GetService<IAdNetworkSdk>();
    return ads && ads->Covering().has_value();
}

// The widgets a player could press now: shown, pressable and on top somewhere.
std::vector<Selectable*> PressableWidgets(Engine& e) {
    std::vector<Selectable*> out;
    const UISystem* ui = e.GetService<UISystem>();
    if (!ui) return out;
    for (Selectable* s : e.FindObjectsOfType<Selectable>())
        if (ui->CanClick(s) == ClickResult::Clicked) out.push_back(s);
    return out;
}

bool Shown(const Ref<GameObject>& go) {
    return go && go->activeInHierarchy();
}

// Tracks are told apart by clip, not by source, so two sources playing the same track count as two
// and are reported.
std::string CheckMusic(Engine& e) {
    SoundsManager* sm = SoundsManager::instance.Get();
    if (!sm) return {};
    std::set<const AudioClip*> music;
    for (const Ref<AudioSource>* track :
         {&sm->MainMenuMusic, &sm->GamePlayMusic, &sm->LevelSelectionMusic, &sm->StoreMusic})
        if (*track && (*track)->clip) music.insert((*track)->clip.get());
    std::vector<std::string> playing;
    for (AudioSource* s : e.FindObjectsOfType<AudioSource>())
        if (s->clip && music.count(s->clip.get()) && s->isPlaying())
            playing.push_back(s->gameObject()->Path());
    if (playing.size() <= 1) return {};
    std::string names;
    for (const std::string& p : playing) names += (names.empty() ? "" : ", ") + p;
    return std::to_string(playing.size()) + " music tracks play at once: " + names;
}

// Flag i stands for level i + 1, and the highest set flag counts, whatever gaps lie below it. With
// flags 0 to 3 set, highest is 4: a Level_Number of 5 passes and 6 is reported.
std::string CheckProgress(Engine& e) {
    IPreferences& prefs = e.Prefs();
    const int cash = prefs.GetInt(SaveKeys::Cash);
    if (cash < 0) return "\"Cash\" is negative: " + std::to_string(cash);
    const int scene = prefs.GetInt(SaveKeys::SceneNumber);
    int highest = 1;  // the first level is always open
    for (int i = 0; i < 18; ++i)
        if (prefs.GetInt(SaveKeys::LevelUnlock(scene, i)) == 1) highest = std::max(highest, i + 1);
    const int level = prefs.GetInt(SaveKeys::LevelNumber);
    if (level > highest + 1)
        return "\"Level_Number\" is " + std::to_string(level) + ", past the highest unlocked level " +
               std::to_string(highest) + " plus one";
    return {};
}

}  // namespace

// The first broken check returns at once, before the dead-end timer at the end is touched. The
// caller passes the same state to each call of one run.
std::string CheckInvariants(Scenario& run, InvariantState& state, double deadEndSeconds) {
    Engine& e = run.engine();
    const std::string scene = e.ActiveScene();
    if (IsMenuScene(scene)) {
        if (e.Clock().timeScale() != 1.0f)
            return "time scale is " + NumberText(e.Clock().timeScale()) + " in the menu scene " + scene;
        if (const auto* audio = e.GetService<IAudioSystem>(); audio && audio->MasterVolume() != 1.0f)
            return "master volume is " + NumberText(audio->MasterVolume()) + " in the menu scene " + scene;
    }
    if (AdsManager* ads = AdsManager::instance.Get(); ads && !gameManager::instance) {
        if (Shown(ads->YourRewardIsHere) || Shown(ads->UnlockLevelPopup))
            return "the reward panel is open in " + scene + ", where no level can take the reward";
    }
    if (std::string why = CheckProgress(e); !why.empty()) return why;
    if (std::string why = CheckMusic(e); !why.empty()) return why;
    const double now = e.Clock().realtimeSinceStartup();
    // An ad counts as something to press. With a limit of 20 s, a screen first found empty at 100
    // s sets stuckSince to 100, still passes at 120 and is reported at the next check after that.
    // Finding a widget or an ad sets it back to -1, the mark for not stuck.
    if (AdCovers(e) || !PressableWidgets(e).empty()) {
        state.stuckSince = -1.0;
    } else if (state.stuckSince < 0.0) {
        state.stuckSince = now;
    } else if (now - state.stuckSince > deadEndSeconds) {
        return "nothing to press on the screen of " + scene + " for " +
               NumberText(float(now - state.stuckSince)) + " s";
    }
    return {};
}

namespace {

ScenarioOptions RunOptions(const ExploreOptions& o) {
    ScenarioOptions s;
    s.start = o.start;
    s.dataDir = o.dataDir;
    s.assetsDir = o.assetsDir;
    s.settingOverrides = o.settingOverrides;
    s.ads.fill = true;  // the sandbox runs on the frames' clock, so ads come the same way every run
    return s;
}

// All chance comes from random_, so one draw more or less changes the later moves of a seed. The
// standard leaves the distributions' exact results to the library, so a seed may play differently
// elsewhere; the recorded scenario holds the chosen values instead.
class Explorer {
public:
    Explorer(const ExploreOptions& o) : options_(o), run_(RunOptions(o)), random_(o.seed) {
        // The document must name the same ads and start scene that RunOptions gave run_, since a
        // replay builds its options from the file. A setting changed in just one of the two places
        // makes the replay part from the run.
        scenario_["ads"] = {{"fill", true}};
        if (!o.start.empty()) scenario_["start"] = o.start;
        scenario_["steps"] = Json::array();
    }

    ExploreResult Go() {
        ExploreResult r;
        if (!run_.StartError().empty()) r.failure = "the start scene did not load: " + run_.StartError();
        while (failure_.empty() && r.failure.empty() && Seconds() < options_.seconds &&
               !run_.QuitRequested()) {
            Move();
            Do({{"frames", Pick(15, 90)}});
        }
        if (r.failure.empty()) r.failure = failure_;
        r.scenario = scenario_;
        r.steps = static_cast<int>(scenario_["steps"].size());
        r.gameSeconds = Seconds();
        return r;
    }

private:
    double Seconds() { return run_.engine().Clock().realtimeSinceStartup(); }
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    float Chance() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random_); }

    // Runs a step as a scenario file would and keeps it when it ran; the checks follow
    // every wait (a replay checks at the same places).
    void Do(const Json& step) {
        // Once a check has failed, the rest of the move is neither run nor recorded: if the
        // one-frame wait after Escape goes down breaks a check, the scenario ends there, without
        // the key's release.
        if (!failure_.empty()) return;
        ScenarioFile::Error error;
        Json doc = {{"steps", Json::array({step})}};
        ScenarioFile f = ScenarioFile::Parse(doc.dump(), "explore", error);
        if (!error.reason.empty() || f.steps.empty()) return;
        // A step that could not run is left out of the record, so the replay has just those that
        // did.
        if (!run_.RunStep(f.steps.front()).empty()) return;
        scenario_["steps"].push_back(step);
        if (f.steps.front().verb == ScenarioStep::Verb::Frames)
            failure_ = CheckInvariants(run_, checks_, options_.deadEndSeconds);
    }

    void Move() {
        Engine& e = run_.engine();
        if (AdCovers(e)) {
            const float c = Chance();
            Do({{"ad", c < 0.6f ? "close" : c < 0.8f ? "click" : "reward"}});
            return;
        }
        // One draw settles the kind of move: 12% back key, then in GamePlay 23% driving and 65% a
        // click. In other scenes the driving share goes to clicks, 88%.
        const float c = Chance();
        if (c < 0.12f) {  // the back key
            Do({{"key", "Escape"}, {"down", true}});
            // The key stays down for a frame of its own, so the game can see the press before the
            // release.
            Do({{"frames", 1}});
            Do({{"key", "Escape"}, {"down", false}});
            return;
        }
        if (c < 0.35f && e.ActiveScene() == "GamePlay") {
            // Maps a draw from 0 to 1 onto -1 to 1, rounded to two decimals: 0.8 becomes 0.6.
            auto axis = [this] { return std::round((Chance() * 2.0f - 1.0f) * 100.0f) / 100.0f; };
            Do({{"axis", "Vertical"}, {"value", axis()}});
            Do({{"axis", "Horizontal"}, {"value", axis()}});
            return;
        }
        std::vector<Selectable*> widgets = PressableWidgets(e);
        // The player stays to the end of the run: quitting is checked by the tests, not here.
        if (const UISystem* ui = e.GetService<UISystem>())
            for (Button* quit : ui->ButtonsBoundTo("MainMenuController", "ExitYes"))
                std::erase(widgets, static_cast<Selectable*>(quit));
        // With nothing to press the move is empty, but Go still waits, so the dead-end timer runs
        // on.
        if (widgets.empty()) return;
        Selectable* w = widgets[static_cast<size_t>(Pick(0, static_cast<int>(widgets.size()) - 1))];
        Do({{"click", w->gameObject()->Path()}});
    }

    ExploreOptions options_;
    Scenario run_;
    std::mt19937 random_;
    InvariantState checks_;
    Json scenario_;
    std::string failure_;
};

}  // namespace

ExploreResult Explore(const ExploreOptions& options) {
    return Explorer(options).Go();
}

// The file decides the run; from options come the folders, the setting overrides and the dead-end
// limit, while seed, seconds and start are not read.
std::string ReplayWithChecks(const ScenarioFile& file, const ExploreOptions& options) {
    ScenarioOptions o = ScenarioOptions::From(file);
    o.dataDir = options.dataDir;
    o.assetsDir = options.assetsDir;
    o.settingOverrides = options.settingOverrides;
    Scenario run(o);
    InvariantState checks;
    for (const ScenarioStep& step : file.steps) {
        run.RunStep(step);
        if (step.verb != ScenarioStep::Verb::Frames) continue;  // the explorer checks after its waits
        if (std::string why = CheckInvariants(run, checks, options.deadEndSeconds); !why.empty()) return why;
    }
    return {};
}

// On a finding the messages go to err and out gets the scenario alone, so out can be saved to a
// file and replayed.
int RunExploreCommand(const ExploreOptions& options, std::FILE* out, std::FILE* err) {
    const ExploreResult r = Explore(options);
    if (r.failure.empty()) {
        std::fprintf(out, "explore: seed %u, %.0f s of game time, %d steps: every check held\n", options.seed,
                     r.gameSeconds, r.steps);
        return 0;
    }
    std::fprintf(err, "explore: seed %u, after %.1f s of game time and %d steps: %s\n", options.seed,
                 r.gameSeconds, r.steps, r.failure.c_str());
    std::fprintf(err, "explore: this scenario plays it again (game script FILE):\n");
    std::fprintf(out, "%s\n", r.scenario.dump(2).c_str());
    return 1;
}
