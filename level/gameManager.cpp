// The level controller: start-up, countdown, pause, exits, hits, and the
// completion and failure sequences with their rewards and saved progress.
#include "level/gameManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "ads/AdsManager.h"
#include "core/Animator.h"
#include "core/Audio.h"
#include "core/AudioSource.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IAppServices.h"
#include "core/IPreferences.h"
#include "core/Log.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "level/GarageExit.h"
#include "level/TaskController.h"
#include "platform/physics/VehicleController.h"
#include "platform/render/MotorbikeCamera.h"
#include "platform/ui/LoadingScreenLoader.h"
#include "platform/ui/Minimap.h"
#include "saved/SaveKeys.h"

// Runs one level from start-up to its outcome. Awake turns the saved level number, counted from 1,
// into the index LevelNumber; Start binds and shows that level's content, hands the player to the
// minimap and bike camera and starts the countdown that Update then drives. Completion and failure
// are timed routines that swap the HUD for a dialog, chosen by its position in Dialogs: 0 pause, 1
// completed, 2 final level completed, 3 failed. Reward and vehicle checks read LevelNumber,
// gameTime and the saved number, so they must run before ProgressStep moves progress on. The exits
// load a scene, and on a device the next Awake picks its level from what was saved.
Ref<gameManager> gameManager::instance;
bool gameManager::IsBike = false;
// Static, so it counts completions over a series of levels and not for one controller.
int gameManager::RateCounter = 0;

namespace {
constexpr int kFinalLevelIndex = 17;  // every index above 16 takes the final branch
// The same level counted from 1, as the preferences hold it: Awake takes one off 18 and is back at
// index 17.
constexpr int kFinalLevelNumber = 18;

// "Cash" is a 32-bit int: a reward that would pass the largest value stops there.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    // Two 32-bit values cannot overflow a 64-bit sum: 2147483600 + 100 gives 2147483700, which is
    // then cut to 2147483647. The lower bound matters too, since ProgressStepBack adds -1.
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

// A level index brought into 0..count-1 (said in the log when it was outside); left
// as it is, within an int, when there are no levels at all.
int LevelIndexInRange(int64_t index, int count) {
    // The clamp only matters for an empty list: the smallest stored int less one is -2147483649,
    // which does not fit an int.
    if (count <= 0 || (index >= 0 && index < count))
        return static_cast<int>(
            std::clamp<int64_t>(index, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // With 18 levels, -1 becomes 0 and 18 becomes 17.
    const int clamped = index < 0 ? 0 : count - 1;
    Log::Info("level index " + std::to_string(index) + " is outside 0.." + std::to_string(count - 1) +
              "; playing level index " + std::to_string(clamped));
    return clamped;
}
}  // namespace

// ---------------------------------------------------------------- start-up

void gameManager::Awake() {
    if (auto* app = engine().App()) app->SetTargetFrameRate(60);
    engine().Clock().SetTargetFrameRate(60);
    // Having no app object counts as a device. On any other profile the LevelNumber set on the
    // component is kept and the saved one is not read.
    const bool onDevice = !engine().App() || engine().App()->Profile() == PlatformProfile::Device;
    // The store may hold any 32-bit number: take one off in a wider type.
    int64_t index = LevelNumber;
    // A saved 7 plays index 6; a saved 0 gives -1, which the range check below turns into 0.
    if (onDevice) index = static_cast<int64_t>(engine().Prefs().GetInt(SaveKeys::LevelNumber)) - 1;
    // A saved number outside the level list (the gameplay scene opened directly on a
    // fresh store, say) would index past every level list: bring it into range.
    LevelNumber = LevelIndexInRange(index, LevelCount());
    // The first controller to wake takes the slot; a later one leaves it alone while the reference
    // still tests true.
    if (!instance) instance = this;
}

void gameManager::Start() {
    IsCompleted = false;
    // Volume and time scale belong to the engine, not to this object. The outcome routines end
    // with volume 0 and a scale of 0.25 or 0, so a new level has to set both back.
    SetMasterVolume(1.0f);
    for (auto& d : Dialogs)
        if (d) d->SetActive(false);
    Show(TimeUi, false);
    SetTimeScale(1.0f);
    // This has to come before the indexing below: with no levels LevelIndexInRange returns the
    // index unchanged, and no index would be valid.
    if (LevelCount() == 0) {
        Log::Error("gameManager: the level list is empty; nothing to play");
        return;
    }
    // LevelNumber may have been set from outside since Awake.
    LevelNumber = LevelIndexInRange(LevelNumber, LevelCount());
    GameObject* parent = LevelParent.Get();
    for (int i = 0; i < LevelCount(); ++i) {
        // Child order under LevelParent decides which root belongs to which settings: child i goes
        // with entry i, replacing whatever the entry held. Without a parent every root becomes
        // null, and Show skips null.
        Transform* child = parent ? parent->transform()->GetChild(i) : nullptr;
        AllLevelsData[static_cast<size_t>(i)].Levels = child ? child->gameObject() : nullptr;
    }
    // Only the chosen root is switched on; the other roots keep the state they already have.
    Show(AllLevelsData[static_cast<size_t>(LevelNumber)].Levels, true);
    // The player's car writes its boost charge into this level's meter.
    VehicleController::SetBoostMeterWriter(engine(), [meter = RccNos](float fill) {
        if (meter) meter->SetFillAmount(fill);
    });
    SelectPlayer();
    SetTimeScale(1.0f);
    // Comes after the player and content are set up, because this raises the flag that lets Update
    // start counting.
    OK_Objective();
    AskForAd(adLocation::GamePlay);
}

// Player is indexed by level, not by vehicle. When the list is too short for this level, the
// SelectedPlayer already set on the component stays in use.
void gameManager::SelectPlayer() {
    if (LevelNumber >= 0 && LevelNumber < static_cast<int>(Player.size()))
        SelectedPlayer = Player[static_cast<size_t>(LevelNumber)];
    // The minimap and the bike camera are handed their target here rather than
    // looking it up in their own Start, so the start order of components never matters.
    Transform* target = SelectedPlayer ? SelectedPlayer->transform() : nullptr;
    if (Map)
        if (auto* map = Map->GetComponentInChildren<Minimap>(true)) map->target = target;
    // IsBike is read only at this moment, so it must be set before Start runs for the bike camera
    // to get its target.
    if (IsBike && BikeCamera)
        if (auto* cam = BikeCamera->GetComponentInChildren<MotorbikeCamera>(true)) cam->target = target;
}

// Loads the full countdown as well as starting it, so a second call gives the level all its time
// back. Resume only raises the flag and keeps the time left.
void gameManager::OK_Objective() {
    IsGameStart = true;
    if (LevelNumber >= 0 && LevelNumber < LevelCount())
        gameTime = AllLevelsData[static_cast<size_t>(LevelNumber)].LevelsTime;
}

void gameManager::StartObjective() {
    SetTimeScale(1.0f);
}

// ---------------------------------------------------------------- countdown

void gameManager::Update() {
    // LevelNumber can be out of range here: ProgressStep may move it one past the last index, and
    // an empty list leaves it unclamped.
    if (LevelNumber < 0 || LevelNumber >= LevelCount()) return;
    if (AllLevelsData[static_cast<size_t>(LevelNumber)].IfLevelConsistTime && IsGameStart) GameTimer();
}

// Each part is rounded to the nearest whole number and padded to two digits: 1, 5 and 42.4 give
// "01:05:42".
std::string gameManager::FormatCountdown(float m, float s, float counter) {
    // Large enough for three 64-bit values at their widest: 3 x 20 characters, two colons and the
    // terminator make 63.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", std::lround(m), std::lround(s), std::lround(counter));
    return buf;
}

void gameManager::GameTimer() {
    const float dt = engine().Clock().deltaTime();
    // Shows the clock on the first counted frame, so a level without a countdown keeps it hidden
    // as Start left it.
    if (!IsTimeStart) {
        Show(TimeUi, true);
        IsTimeStart = true;
    }
    if (gameTime > 0.0f) {
        gameTime -= dt;
        // The last step usually overshoots. Without this floor, -0.006 seconds left would give
        // minute -1 on the display.
        const float t = gameTime < 0.0f ? 0.0f : gameTime;
        // 75.5 seconds left gives minute 1 and second 15.
        minutes = std::floor(t / 60.0f);
        seconds = std::floor(t - minutes * 60.0f);
        // The third figure is a counter of its own, not a part of gameTime: it runs upwards by 100
        // a second and starts again once it has passed 90, about every 0.9 seconds.
        miliseconds += dt * 100.0f;
        if (gamePlayTime) gamePlayTime->text = FormatCountdown(minutes, seconds, miliseconds);
        if (miliseconds > 90.0f) miliseconds = 0.0f;
    }
    // The countdown keeps running after a win, so the IsCompleted test is what stops a won level
    // from failing later. isGameOver makes the timeout fire once.
    if (gameTime <= 0.0f && !isGameOver && !IsCompleted && !IsLastCutScene) {
        minutes = seconds = miliseconds = 0.0f;
        StartRoutine(MissionFailed());
        Show(timeAlarm, false);
        isGameOver = true;
    }
    // IsTimeLess lets the alarm be switched on a single time, on the first frame with ten seconds
    // or less.
    if (gameTime <= 10.0f && !IsTimeLess && !IsCompleted) {
        Show(timeAlarm, true);
        IsTimeLess = true;
    } else if (gameTime > 10.0f) {
        Show(timeAlarm, false);
    }
    // A level won within its last ten seconds would otherwise keep its alarm on screen.
    if (IsCompleted) Show(timeAlarm, false);
}

Routine gameManager::TypeText() {
    co_await WaitSeconds(0.2);
    // The loop walks this copy, so a change to objective_text during the typing does not disturb
    // it. With the default letterPause of 0.1, 20 letters take about 2.2 seconds including the
    // opening wait.
    message = objective_text;
    if (textComp) textComp->text.clear();
    for (char c : message) {
        if (textComp) textComp->text += c;
        if (sound) sound->Play();
        co_await WaitSeconds(letterPause);
    }
}

// ---------------------------------------------------------------- pause and exits

void gameManager::Pause() {
    buttonClick();
    SetTimeScale(0.0f);
    AskForAd(adLocation::Pause);
    // With this flag down Update no longer calls GameTimer, so the countdown stands still whatever
    // the time scale is.
    IsGameStart = false;
    IsPause = true;
    ShowPointerCameras(false);
    Show(Map, false);
    if (!Dialogs.empty()) Show(Dialogs[0], true);
    SetMasterVolume(0.0f);
    Show(hud, false);
}

// Undoes Pause step by step. gameTime is not touched, so the countdown goes on from where it
// stopped.
void gameManager::Resume() {
    buttonClick();
    Show(Map, true);
    SetTimeScale(1.0f);
    ShowPointerCameras(true);
    if (!Dialogs.empty()) Show(Dialogs[0], false);
    Show(hud, true);
    IsPause = false;
    IsGameStart = true;
    AskForAd(adLocation::Resume);
    SetMasterVolume(1.0f);
}

// Reloads the scene that is already active; the level changes only because progress was saved
// before, by MissionCompleted or OnFailAndRewardComplete.
void gameManager::Next() {
    buttonClick();
    AskForAd(adLocation::Loading);
    LoadThroughLoader(engine().ActiveScene());
    SetTimeScale(1.0f);
}

void gameManager::Retry() {
    // A won level has already moved the saved number on. It has to be stepped back before the
    // load, because the next Awake reads it on a device.
    if (isLevelCompButRetry) ProgressStepBack();
    buttonClick();
    SetTimeScale(1.0f);
    LoadThroughLoader("GamePlay");
    SetTimeScale(1.0f);
}

void gameManager::Menu() {
    buttonClick();
    SetTimeScale(1.0f);
    SetMasterVolume(1.0f);
    AskForAd(adLocation::Loading);
    LoadThroughLoader("MainMenu");
}

void gameManager::GoingToGarag() {
    buttonClick();
    SetTimeScale(1.0f);
    SetMasterVolume(1.0f);
    // Set before the load begins, since this controller belongs to the scene being left.
    GarageExit::IsGoingToGarag = true;
    LoadThroughLoader("MainMenu");
}

// Steer, Tilt and ControlBtn set a static of VehicleController, so they work without a selected
// player.
void gameManager::Steer() {
    VehicleController::controlType = MobileControlType::SteeringWheel;
}
void gameManager::Tilt() {
    VehicleController::controlType = MobileControlType::Tilt;
}
void gameManager::ControlBtn() {
    VehicleController::controlType = MobileControlType::TouchButtons;
}

void gameManager::OpenUrl(std::string UrlToBeLoaded) {
    if (auto* app = engine().App()) app->OpenUrl(UrlToBeLoaded);
}

void gameManager::buttonClick() {
    if (BtnSFX) BtnSFX->Play();
}

// ---------------------------------------------------------------- reports

void gameManager::FadingImg() {
    if (!Fading) return;
    if (auto* animator = Fading->GetComponent<Animator>()) animator->SetBool("IsFade", true);
}

// The first hit switches off toggle 1, the second toggle 2, and the third fails the level. Further
// hits reach OnLevelFail again, which ignores them once isGameOver is set.
void gameManager::OnHit() {
    ++HitCount;
    if (HitCount < 3) {
        if (HitCount < static_cast<int>(HitIndicator.size()) && HitIndicator[static_cast<size_t>(HitCount)])
            HitIndicator[static_cast<size_t>(HitCount)]->SetIsOn(false);
    } else {
        OnLevelFail();
    }
}

void gameManager::TaskUpdate() {
    // A report that arrives after the level was failed must not move the task sequence on.
    if (!isGameOver && TaskController::instance) TaskController::instance->TaskUpdate(1);
}

void gameManager::OnPark() {
    TaskUpdate();
}
void gameManager::OnParkedImg() {
    StartRoutine(WhenParked());
}

Routine gameManager::WhenParked() {
    Show(ParkedImg, true);
    co_await WaitSeconds(1.5);
    Show(ParkedImg, false);
}

// ---------------------------------------------------------------- outcomes

void gameManager::OnLevelComplete() {
    ShowPointerCameras(false);
    // Each run of MissionCompleted pays the reward and moves progress, so a repeated report has to
    // end here. The flag set below also blocks OnLevelFail and the timeout.
    if (IsCompleted) return;
    StartRoutine(MissionCompleted());
    ++RateCounter;
    IsCompleted = true;
}

Routine gameManager::MissionCompleted() {
    IsLevelComplete = true;
    Show(Rcc_Hud, false);
    Show(Map, false);
    // Both calls belong before the wait and before ProgressStep: gameTime goes on falling during
    // the wait, and ProgressStep changes the level index and the saved number they read.
    CoinsBehaviour();
    LevelViseVehicleBehaviour();
    co_await WaitSeconds(2.0);
    // True from index 17 up. There is no next level to step to, so the saved number is pinned to
    // 18 instead of being raised.
    if (LevelNumber > kFinalLevelIndex - 1) {
        if (Dialogs.size() > 2) Show(Dialogs[2], true);
        engine().Prefs().SetInt(SaveKeys::LevelNumber, kFinalLevelNumber);
    } else {
        if (Dialogs.size() > 1) Show(Dialogs[1], true);
        ProgressStep();
    }
    Show(hud, false);
    // Raised only after progress has moved, so a Retry during the two-second wait above does not
    // step back.
    isLevelCompButRetry = true;
    AskForAd(adLocation::LevelComplete);
    co_await WaitSeconds(1.0);
    SetMasterVolume(0.0f);
    // The level runs on in slow motion behind the dialog. Next, Retry, Menu and GoingToGarag each
    // set the scale back to 1.
    SetTimeScale(0.25f);
}

void gameManager::ProgressStep() {
    IPreferences& p = engine().Prefs();
    const int level = p.GetInt(SaveKeys::LevelNumber);
    const int completed = p.GetInt(SaveKeys::LevelCompleted);
    // The difference is taken in 64 bits because two stored ints can lie further apart than an int
    // can hold.
    if (level < completed && static_cast<int64_t>(completed) - level == 1) {
        p.SetInt(SaveKeys::LevelCompleted, SaturatingAdd(p.GetInt(SaveKeys::LevelCompleted), 1));
        p.SetInt(SaveKeys::LevelNumber, SaturatingAdd(p.GetInt(SaveKeys::LevelNumber), 1));
    }
    if (LevelNumber < LevelCount()) {
        // Raised before the unlock key is built, so the key names the following level: after
        // playing index 4 it is made with 5.
        ++LevelNumber;
        p.SetInt(SaveKeys::LevelUnlock(p.GetInt(SaveKeys::SceneNumber), LevelNumber), 1);
        p.SetInt(SaveKeys::LevelNumber, SaturatingAdd(p.GetInt(SaveKeys::LevelNumber), 1));
    }
}

void gameManager::ProgressStepBack() {
    IPreferences& p = engine().Prefs();
    const int level = p.GetInt(SaveKeys::LevelNumber);
    const int completed = p.GetInt(SaveKeys::LevelCompleted);
    if (level < completed && static_cast<int64_t>(completed) - level == 1) {
        p.SetInt(SaveKeys::LevelCompleted, SaturatingAdd(completed, -1));
        p.SetInt(SaveKeys::LevelNumber, SaturatingAdd(p.GetInt(SaveKeys::LevelNumber), -1));
    }
    if (LevelNumber < LevelCount()) {
        // Lowered before the key is built, so a win that went from 4 to 5 is back at 4 here, and
        // the key made with 4 is the one written.
        --LevelNumber;
        p.SetInt(SaveKeys::LevelUnlock(p.GetInt(SaveKeys::SceneNumber), LevelNumber), 1);
        p.SetInt(SaveKeys::LevelNumber, SaturatingAdd(p.GetInt(SaveKeys::LevelNumber), -1));
    }
}

void gameManager::CoinsBehaviour() {
    // A level with no entry in CoinsData pays nothing and leaves both texts as they are.
    if (LevelNumber < 0 || LevelNumber >= LevelCount() || LevelNumber >= static_cast<int>(CoinsData.size()))
        return;
    // A level without a countdown never has its time lowered by Update, so t still equals T and
    // the top tier is paid.
    const float t = gameTime;
    const float T = AllLevelsData[static_cast<size_t>(LevelNumber)].LevelsTime;
    const PlayerCoinsGet& coins = CoinsData[static_cast<size_t>(LevelNumber)];
    int figure = 25;
    int amount = coins.Coins03;
    // With a 120-second countdown, 60 or more left pays Coins01, 30 up to 60 pays Coins02, and
    // anything less pays Coins03. The figure is only the text shown for the tier; amount is what
    // reaches the saved cash.
    if (t >= 0.5f * T) {
        figure = 100;
        amount = coins.Coins01;
    } else if (t >= 0.25f * T) {
        figure = 50;
        amount = coins.Coins02;
    }
    if (GetCoinsTxt) GetCoinsTxt->text = std::to_string(figure);
    IPreferences& p = engine().Prefs();
    p.SetInt(SaveKeys::Cash, SaturatingAdd(p.GetInt(SaveKeys::Cash), amount));
    // Read back from the store, so the total shown is the saved one, including a sum stopped at
    // the int limit.
    if (TotalCoinsTxt) TotalCoinsTxt->text = std::to_string(p.GetInt(SaveKeys::Cash));
}

void gameManager::LevelViseVehicleBehaviour() {
    // Uses the saved number, counted from 1, and not LevelNumber. Numbers 3, 6, 9, 12 and 15 map
    // to vehicles 1 to 5; any other number returns and leaves both objects below as they were.
    const int level = engine().Prefs().GetInt(SaveKeys::LevelNumber);
    int vehicle = 0;
    switch (level) {
        case 3:
            vehicle = 1;
            break;
        case 6:
            vehicle = 2;
            break;
        case 9:
            vehicle = 3;
            break;
        case 12:
            vehicle = 4;
            break;
        case 15:
            vehicle = 5;
            break;
        default:
            return;
    }
    // Exactly one of the two is shown: the way on if the vehicle is owned, the unlock object if
    // not.
    const bool owned = engine().Prefs().GetInt(SaveKeys::BuyItem(vehicle)) == 1;
    Show(NextLevelBtn, owned);
    Show(UnclockNextVehicle, !owned);
}

void gameManager::OnLevelFail() {
    // A won level cannot fail, and a failed one does not start the sequence twice.
    if (!IsCompleted && !isGameOver) StartRoutine(MissionFailed());
}

Routine gameManager::MissionFailed() {
    SetMasterVolume(0.0f);
    Show(Rcc_Hud, false);
    Show(hud, false);
    ShowPointerCameras(false);
    if (Dialogs.size() > 3) Show(Dialogs[3], true);
    Show(Map, false);
    // From here on OnLevelFail, the timeout and TaskUpdate are all blocked.
    isGameOver = true;
    co_await WaitSeconds(1.0);
    if (AdsManager::instance) {
        AdsManager::instance->showAd(adLocation::LevelFail);
        AdsManager::instance->ShowRewardedAd(FailRewardOffer());
    }
    co_await WaitSeconds(2.0);
    // Time stops about three seconds after the dialog appeared, which leaves the waits above time
    // to finish first.
    SetTimeScale(0.0f);
}

// The failed level's side of the rewarded offer: a paid-out video rewards the level as
// won, the claim button plays on.
RewardedOffer gameManager::FailRewardOffer() {
    // The callbacks hold a reference and test it when they run, because the controller may be gone
    // by the time the video has ended.
    Ref<gameManager> self(this);
    RewardedOffer offer;
    offer.asker = this;
    offer.onReward = [self] {
        if (self) self->OnFailAndRewardComplete();
    };
    offer.onClaim = [self] {
        // Next loads whatever level is saved, so the reward callback has to have moved progress
        // first for this to lead to the following level.
        if (self) self->Next();
    };
    return offer;
}

// Pays and saves like a win but shows no completion dialog and leaves IsCompleted and RateCounter
// alone. The payout comes first because ProgressStep changes the index it uses.
void gameManager::OnFailAndRewardComplete() {
    CoinsBehaviour();
    LevelViseVehicleBehaviour();
    if (LevelNumber > kFinalLevelIndex - 1) {
        engine().Prefs().SetInt(SaveKeys::LevelNumber, kFinalLevelNumber);
        return;
    }
    ProgressStep();
}

Routine gameManager::GameCompleted() {
    Show(Map, false);
    co_await WaitSeconds(3.0);
    SetTimeScale(0.0f);
}

// ---------------------------------------------------------------- helpers

void gameManager::LoadThroughLoader(const std::string& scene) {
    if (Loading) {
        Loading->LoadScene(scene);
    } else {
        // Without a loader in the scene the exit still has to work.
        engine().LoadScene(scene);
    }
}

void gameManager::SetMasterVolume(float volume) {
    // Without an audio service the request is dropped.
    if (auto* audio = engine().GetService<IAudioSystem>()) audio->SetMasterVolume(volume);
}

void gameManager::SetTimeScale(float scale) {
    engine().Clock().SetTimeScale(scale);
}

void gameManager::AskForAd(adLocation location) {
    if (AdsManager::instance) AdsManager::instance->showAd(location);
}

// Accepts a null reference, so callers can pass any scene object that was left unassigned without
// testing it first.
void gameManager::Show(const Ref<GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

void gameManager::ShowPointerCameras(bool shown) {
    for (auto& c : PointerCamera)
        if (c) c->SetActive(shown);
}

// ---------------------------------------------------------------- reflection

struct gameManagerReflection {
    // Sits in a struct that the class names as a friend, since private members such as
    // miliseconds, message and HitCount are listed too. The routine operations are bound to plain
    // void methods that start them: "TypeText" calls StartTypeText and "WhenParked" calls
    // OnParkedImg.
    static void Describe(TypeBuilder<gameManager>& t) {
        using G = gameManager;
        t.Field("gamePlayTime", &G::gamePlayTime)
            .Field("CaughtFillImg", &G::CaughtFillImg)
            .Field("RccNos", &G::RccNos)
            .Field("TotalCoinsTxt", &G::TotalCoinsTxt)
            .Field("GetCoinsTxt", &G::GetCoinsTxt)
            .Field("gameTime", &G::gameTime)
            .Field("miliseconds", &G::miliseconds)
            .Field("seconds", &G::seconds)
            .Field("minutes", &G::minutes)
            .Field("health", &G::health)
            .Field("EnemyHealth", &G::EnemyHealth)
            .Field("LevelNumber", &G::LevelNumber)
            .Field("missionCompleted", &G::missionCompleted)
            .Field("isGameOver", &G::isGameOver)
            .Field("IsTimeStart", &G::IsTimeStart)
            .Field("IsTimeLess", &G::IsTimeLess)
            .Field("IsPause", &G::IsPause)
            .Field("isLevelCompButRetry", &G::isLevelCompButRetry)
            .Field("IsGameStart", &G::IsGameStart)
            .Field("IsLevelComplete", &G::IsLevelComplete)
            .Field("IsLastCutScene", &G::IsLastCutScene)
            .Static("IsBike", &G::IsBike)
            .Field("letterPause", &G::letterPause)
            .Field("sound", &G::sound)
            .Field("objective_text", &G::objective_text)
            .Field("textComp", &G::textComp)
            .Field("message", &G::message)
            .Field("hud", &G::hud)
            .Field("TimeUi", &G::TimeUi)
            .Field("timeAlarm", &G::timeAlarm)
            .Field("LevelParent", &G::LevelParent)
            .Field("SelectedPlayer", &G::SelectedPlayer)
            .Field("Fading", &G::Fading)
            .Field("Map", &G::Map)
            .Field("Rcc_Hud", &G::Rcc_Hud)
            .Field("ParkedImg", &G::ParkedImg)
            .Field("UnclockNextVehicle", &G::UnclockNextVehicle)
            .Field("UnclockNextVehicleTxt", &G::UnclockNextVehicleTxt)
            .Field("NextLevelBtn", &G::NextLevelBtn)
            .Field("BikeCamera", &G::BikeCamera)
            .Field("ParkFX", &G::ParkFX)
            .Field("BgmSFX", &G::BgmSFX)
            .Field("BtnSFX", &G::BtnSFX)
            .Field("Dialogs", &G::Dialogs)
            .Field("Player", &G::Player)
            .Field("PointerCamera", &G::PointerCamera)
            .Field("HitIndicator", &G::HitIndicator)
            .Static("instance", &G::instance)
            .Field("Loading", &G::Loading)
            .Field("AllLevelsData", &G::AllLevelsData)
            .Field("CoinsData", &G::CoinsData)
            .Field("IsCompleted", &G::IsCompleted)
            .Static("RateCounter", &G::RateCounter)
            .Field("HitCount", &G::HitCount)
            .Op("SelectPlayer", &G::SelectPlayer)
            .Op("OK_Objective", &G::OK_Objective)
            .Op("StartObjective", &G::StartObjective)
            .Op("GameTimer", &G::GameTimer)
            .Op("TypeText", &G::StartTypeText)
            .Op("Pause", &G::Pause)
            .Op("Resume", &G::Resume)
            .Op("Next", &G::Next)
            .Op("Retry", &G::Retry)
            .Op("Menu", &G::Menu)
            .Op("GoingToGarag", &G::GoingToGarag)
            .Op("Steer", &G::Steer)
            .Op("Tilt", &G::Tilt)
            .Op("ControlBtn", &G::ControlBtn)
            .Op("OpenUrl", &G::OpenUrl)
            .Op("buttonClick", &G::buttonClick)
            .Op("FadingImg", &G::FadingImg)
            .Op("OnHit", &G::OnHit)
            .Op("TaskUpdate", &G::TaskUpdate)
            .Op("OnPark", &G::OnPark)
            .Op("OnParkedImg", &G::OnParkedImg)
            .Op("WhenParked", &G::OnParkedImg)
            .Op("OnLevelComplete", &G::OnLevelComplete)
            .Op("OnLevelFail", &G::OnLevelFail)
            .Op("OnFailAndRewardComplete", &G::OnFailAndRewardComplete)
            .Op("CoinsBehaviour", &G::CoinsBehaviour)
            .Op("LevelViseVehicleBehaviour", &G::LevelViseVehicleBehaviour)
            .Op("MissionCompleted", &G::StartMissionCompleted)
            .Op("MissionFailed", &G::StartMissionFailed)
            .Op("GameCompleted", &G::StartGameCompleted);
    }
};

// Levels is listed with the settings, although Start overwrites it with the matching child of
// LevelParent.
GAME_REGISTER_RECORD(gameManager::LevelsData, "LevelsData") {
    t.Field("IfLevelConsistTime", &gameManager::LevelsData::IfLevelConsistTime)
        .Field("LevelsTime", &gameManager::LevelsData::LevelsTime)
        .Field("Levels", &gameManager::LevelsData::Levels);
}
GAME_REGISTER_RECORD(gameManager::PlayerCoinsGet, "PlayerCoinsGet") {
    t.Field("Coins01", &gameManager::PlayerCoinsGet::Coins01)
        .Field("Coins02", &gameManager::PlayerCoinsGet::Coins02)
        .Field("Coins03", &gameManager::PlayerCoinsGet::Coins03);
}
GAME_REGISTER_COMPONENT(gameManager) {
    gameManagerReflection::Describe(t);
}
// Statics outlive any one controller, so each is put back to its starting value here, along with
// the garage flag that GoingToGarag raises. A static added to the class needs its own line here.
GAME_STATIC_RESET([] {
    gameManager::instance = nullptr;
    gameManager::IsBike = false;
    gameManager::RateCounter = 0;
    GarageExit::IsGoingToGarag = false;
});
