// The level controller: runs one level of the gameplay scene. It picks the
// level from the saved level number, switches its content on, runs the
// countdown, owns pause and the exits of the in-level dialogs, counts hits, and
// is where the objective components report parking, completion and failure.
#pragma once
#include <string>
#include <vector>

#include "ads/adLocation.h"
#include "core/Component.h"
#include "core/Routine.h"

class Text;
class Image;
class Toggle;
class AudioSource;
class LoadingScreenLoader;
struct RewardedOffer;

class gameManager : public Behaviour {
public:
    // Per-level settings, by level index.
    struct LevelsData {
        bool IfLevelConsistTime = false;  // the level has a countdown
        float LevelsTime = 0.0f;          // countdown length; the reference of the reward tiers
        Ref<GameObject> Levels;           // the level's root; bound to child i of LevelParent at start
    };
    // Per-level cash rewards: at least half, at least a quarter, less than a quarter of the countdown left.
    struct PlayerCoinsGet {
        int Coins01 = 0;
        int Coins02 = 0;
        int Coins03 = 0;
    };

    Ref<Text> gamePlayTime;
    Ref<Image> CaughtFillImg;
    Ref<Image> RccNos;
    Ref<Text> TotalCoinsTxt;
    Ref<Text> GetCoinsTxt;
    float gameTime = 0.0f;

private:
    float miliseconds = 0.0f;
    float seconds = 0.0f;
    float minutes = 0.0f;

public:
    float health = 0.0f;
    float EnemyHealth = 0.0f;
    int LevelNumber = 0;
    bool missionCompleted = false;
    bool isGameOver = false;
    bool IsTimeStart = false;
    bool IsTimeLess = false;
    bool IsPause = false;
    bool isLevelCompButRetry = false;
    bool IsGameStart = false;
    bool IsLevelComplete = false;
    bool IsLastCutScene = false;
    static bool IsBike;
    float letterPause = 0.1f;
    Ref<AudioSource> sound;

private:
    std::string objective_text;

public:
    Ref<Text> textComp;

private:
    std::string message;

public:
    Ref<GameObject> hud;
    Ref<GameObject> TimeUi;
    Ref<GameObject> timeAlarm;
    Ref<GameObject> LevelParent;
    Ref<GameObject> SelectedPlayer;
    Ref<GameObject> Fading;
    Ref<GameObject> Map;
    Ref<GameObject> Rcc_Hud;
    Ref<GameObject> ParkedImg;
    Ref<GameObject> UnclockNextVehicle;
    Ref<GameObject> UnclockNextVehicleTxt;
    Ref<GameObject> NextLevelBtn;
    Ref<GameObject> BikeCamera;
    Ref<GameObject> ParkFX;
    Ref<AudioSource> BgmSFX;
    Ref<AudioSource> BtnSFX;
    std::vector<Ref<GameObject>> Dialogs;
    std::vector<Ref<GameObject>> Player;
    std::vector<Ref<GameObject>> PointerCamera;
    std::vector<Ref<Toggle>> HitIndicator;
    static Ref<gameManager> instance;
    Ref<LoadingScreenLoader> Loading;
    std::vector<LevelsData> AllLevelsData;
    std::vector<PlayerCoinsGet> CoinsData;

private:
    bool IsCompleted = false;

public:
    static int RateCounter;

private:
    int HitCount = 0;

public:
    int hitCount() const { return HitCount; }  // what the failure dialog names as the cause
    // Lifecycle.
    void Awake() override;
    void Start() override;
    void Update() override;

    // Level start and countdown.
    void SelectPlayer();
    void OK_Objective();
    void StartObjective();
    void GameTimer();
    Routine TypeText();

    // Dialog and HUD buttons.
    void Pause();
    void Resume();
    void Next();
    void Retry();
    void Menu();
    void GoingToGarag();
    void Steer();
    void Tilt();
    void ControlBtn();
    void OpenUrl(std::string UrlToBeLoaded);
    void buttonClick();

    // Reports from the level's objectives.
    void FadingImg();
    void OnHit();
    void TaskUpdate();
    void OnPark();
    void OnParkedImg();
    Routine WhenParked();

    // Outcomes.
    void OnLevelComplete();
    void OnLevelFail();
    void OnFailAndRewardComplete();
    void CoinsBehaviour();
    void LevelViseVehicleBehaviour();
    Routine MissionCompleted();
    Routine MissionFailed();
    Routine GameCompleted();
    void StartMissionCompleted() { StartRoutine(MissionCompleted()); }
    void StartMissionFailed() { StartRoutine(MissionFailed()); }
    void StartGameCompleted() { StartRoutine(GameCompleted()); }
    void StartTypeText() { StartRoutine(TypeText()); }

    // The countdown display as it is drawn: "MM:SS:CC".
    static std::string FormatCountdown(float minutes, float seconds, float counter);

private:
    friend struct gameManagerReflection;
    int LevelCount() const { return static_cast<int>(AllLevelsData.size()); }
    void ProgressStep();
    void ProgressStepBack();
    void LoadThroughLoader(const std::string& scene);
    void SetMasterVolume(float volume);
    void SetTimeScale(float scale);
    void AskForAd(adLocation location);
    RewardedOffer FailRewardOffer();
    static void Show(const Ref<GameObject>& object, bool shown);
    void ShowPointerCameras(bool shown);
};
