// The main menu's controller: switches the menu's panel groups, shows the privacy
// panel until the policy is accepted, opens the exit panel on the back key, starts the
// gameplay scene and owns the menu's click sound, which the other menu screens play.
#pragma once
#include <vector>

#include "core/Component.h"
#include "level/GarageExit.h"

class AudioSource;
class LoadingScreenLoader;

class MainMenuController : public Behaviour {
public:
    Ref<GameObject> ExitPanel;
    Ref<GameObject> PrivacyPanel;
    Ref<GameObject> Effects;  // the decoration behind the menu, hidden while a panel covers it
    std::vector<Ref<GameObject>> MainMenu;
    std::vector<Ref<GameObject>> Store;
    std::vector<Ref<GameObject>> levelsSelection;
    std::vector<Ref<GameObject>> ModeSelection;
    Ref<AudioSource> btnSound;
    Ref<LoadingScreenLoader> Loading;
    static Ref<MainMenuController> instance;
    bool isback = false;     // the back key opened the exit panel and ExitNo has not closed it
    bool Isprivacy = false;  // the privacy panel was opened from the menu
    // Set by the level's go-to-garage exit; every later menu start in this run opens the store.
    static constexpr bool& IsGoingToGarag = GarageExit::IsGoingToGarag;

    void Awake() override;
    void Start() override;
    void Update() override;

    void buttonClick();
    void OpenPrivacyUrl();
    void PolicyAccept();
    void PolicyDecline();
    void mainToLevesNext();
    void LevelsToModeBack();
    void mainToPrivacyNext();
    void PrivacyToMainBack();
    void StoreToMain();
    void MainToLS();
    void MainToGarage();
    void LSToMain();
    void levelsToGamePlay();
    void ExitYes();
    void ExitNo();

private:
    static void Show(const Ref<GameObject>& object, bool shown);
    static void ShowGroup(const std::vector<Ref<GameObject>>& group, bool shown);
    void AcceptPrivacy();
};
