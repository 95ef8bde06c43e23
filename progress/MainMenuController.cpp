// The main menu: start-up panels, privacy consent, the back key and every menu button.
#include "progress/MainMenuController.h"

#include <string>

#include "ads/AdsManager.h"
#include "ads/MobAdsNetwork.h"
#include "ads/ServerIconAD.h"
#include "core/AudioSource.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IAppServices.h"
#include "core/IInput.h"
#include "core/IPreferences.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "platform/ui/LoadingScreenLoader.h"
#include "saved/SaveKeys.h"

// Runs the main menu by switching panels and groups of objects on and off. Awake() settles which
// controller is the shared instance, and Start() then picks the opening panels from the stored
// consent and the garage flag. No record of the current screen is kept: each button method hides
// and shows the groups it concerns. The flags isback and Isprivacy hold off the back key, and
// consent is written in AcceptPrivacy() alone.
Ref<MainMenuController> MainMenuController::instance;

void MainMenuController::Awake() {
    engine().Clock().SetTimeScale(1.0f);
    // The first controller keeps its place. A later one destroys its own object and returns before
    // it can overwrite the instance that other screens use.
    if (instance && instance.Get() != this) {
        engine().Destroy(gameObject());
        return;
    }
    instance = this;
}

void MainMenuController::Start() {
    // The menu's back key opens the exit panel; the promotion's scene switch stands aside here.
    if (ServerIconAD* promo = ServerIconAD::serverAdInstance.Get())
        promo->backKeyTakenBy = Ref<Behaviour>(this);
    ShowGroup(MainMenu, true);
    ShowGroup(levelsSelection, false);
    const int privacy = engine().Prefs().GetInt(SaveKeys::Privacy);
    // 0 asks for consent and 1 means it was given. Any other value leaves the panel and effects as
    // the scene has them.
    if (privacy == 0) {
        Show(PrivacyPanel, true);
        Show(Effects, false);
    } else if (privacy == 1) {
        Show(PrivacyPanel, false);
    }
    // Has to come last: it hides the MainMenu group that was shown above and opens the store in
    // its place.
    if (IsGoingToGarag) MainToGarage();
}

// The test is on the key being held, so isback is what makes it act only once.
void MainMenuController::Update() {
    IInput* input = engine().Input();
    // isback stays set until ExitNo(), so holding the key does not reopen the panel every frame.
    // Isprivacy blocks the key after the policy was opened from the menu.
    if (!input || !input->GetKey(Key::Escape) || isback || Isprivacy) return;
    Show(ExitPanel, true);
    isback = true;
}

void MainMenuController::buttonClick() {
    if (btnSound) btnSound->Play();
}

// Opening the policy page counts as accepting it; a page that could not be opened was
// never read, so nothing is recorded and the panel stays for another try.
void MainMenuController::OpenPrivacyUrl() {
    buttonClick();
    const std::string url = Settings::Of(engine()).MenuPrivacyPolicyURL();
    IAppServices* app = engine().App();
    if (!app || !app->OpenUrl(url)) {
        Log::Info("privacy policy: the page '" + url + "' could not be opened; consent is not recorded");
        return;
    }
    AcceptPrivacy();
}

// Accepts without opening the policy page, and so does not depend on whether a page can be opened.
void MainMenuController::PolicyAccept() {
    AcceptPrivacy();
}

void MainMenuController::AcceptPrivacy() {
    engine().Prefs().SetInt(SaveKeys::Privacy, 1);
    // With an ad network present the consent is handed to it; without one the ConsentSet mark is
    // written here directly. The Privacy value is saved in both cases.
    if (MobAdsNetwork::instance) {
        MobAdsNetwork::instance->GiveConsent();
    } else {
        engine().Prefs().SetInt(SaveKeys::ConsentSet, 1);
    }
    Show(PrivacyPanel, false);
    Show(Effects, true);
    // Lets the back key open the exit panel again.
    Isprivacy = false;
}

// Writes no answer to the preferences. If Privacy was 0 it stays 0, and the next Start() shows the
// panel again.
void MainMenuController::PolicyDecline() {
    Show(Effects, true);
    PrivacyToMainBack();
}

void MainMenuController::mainToLevesNext() {
    buttonClick();
    ShowGroup(MainMenu, false);
    ShowGroup(levelsSelection, true);
}

void MainMenuController::LevelsToModeBack() {
    buttonClick();
    ShowGroup(ModeSelection, true);
    ShowGroup(levelsSelection, false);
}

void MainMenuController::mainToPrivacyNext() {
    buttonClick();
    Show(Effects, false);
    Show(PrivacyPanel, true);
    // Set only on this way into the panel; from here Update() ignores the back key.
    Isprivacy = true;
}

void MainMenuController::PrivacyToMainBack() {
    buttonClick();
    Show(Effects, true);
    ShowGroup(MainMenu, true);
    Show(PrivacyPanel, false);
}

void MainMenuController::StoreToMain() {
    buttonClick();
    ShowGroup(Store, false);
    ShowGroup(MainMenu, true);
}

// Unlike mainToLevesNext(), this plays no click and also turns the effects off; LSToMain() is its
// counterpart and turns them on again.
void MainMenuController::MainToLS() {
    ShowGroup(levelsSelection, true);
    ShowGroup(MainMenu, false);
    Show(Effects, false);
}

// Also called by Start() when the scene opens straight into the garage, where no button was
// pressed and no click is played.
void MainMenuController::MainToGarage() {
    ShowGroup(Store, true);
    ShowGroup(MainMenu, false);
    Show(Effects, false);
}

void MainMenuController::LSToMain() {
    ShowGroup(levelsSelection, false);
    ShowGroup(MainMenu, true);
    Show(Effects, true);
}

void MainMenuController::levelsToGamePlay() {
    buttonClick();
    if (Loading)
        Loading->LoadScene("GamePlay");
    else
        engine().LoadScene("GamePlay");  // without a loader in the scene the way in still has to work
    // Asked for after the load has been requested, and skipped without an ads manager, so entering
    // the level does not depend on ads.
    if (AdsManager::instance) AdsManager::instance->showAd(adLocation::Loading);
}

void MainMenuController::ExitYes() {
    // Without app services the button does nothing and the exit panel stays open.
    if (IAppServices* app = engine().App()) app->Quit();
}

void MainMenuController::ExitNo() {
    Show(ExitPanel, false);
    // Clearing the flag is what allows Update() to open the exit panel again; hiding the panel
    // alone would leave the back key dead.
    isback = false;
}

void MainMenuController::Show(const Ref<GameObject>& object, bool shown) {
    // Unassigned references are skipped, so a scene may leave out panels it does not have.
    if (object) object->SetActive(shown);
}

// An empty group changes nothing, and gaps in a group are passed over by Show().
void MainMenuController::ShowGroup(const std::vector<Ref<GameObject>>& group, bool shown) {
    for (const Ref<GameObject>& object : group) Show(object, shown);
}

GAME_REGISTER_COMPONENT(MainMenuController) {
    using M = MainMenuController;
    // instance and IsGoingToGarag are registered as statics because they belong to the class, not
    // to one controller.
    t.Field("ExitPanel", &M::ExitPanel)
        .Field("PrivacyPanel", &M::PrivacyPanel)
        .Field("Effects", &M::Effects)
        .Field("MainMenu", &M::MainMenu)
        .Field("Store", &M::Store)
        .Field("levelsSelection", &M::levelsSelection)
        .Field("ModeSelection", &M::ModeSelection)
        .Field("btnSound", &M::btnSound)
        .Field("Loading", &M::Loading)
        .Static("instance", &M::instance)
        .Field("isback", &M::isback)
        .Field("Isprivacy", &M::Isprivacy)
        .Static("IsGoingToGarag", &M::IsGoingToGarag)
        .Op("buttonClick", &M::buttonClick)
        .Op("OpenPrivacyUrl", &M::OpenPrivacyUrl)
        .Op("PolicyAccept", &M::PolicyAccept)
        .Op("PolicyDecline", &M::PolicyDecline)
        .Op("mainToLevesNext", &M::mainToLevesNext)
        .Op("LevelsToModeBack", &M::LevelsToModeBack)
        .Op("mainToPrivacyNext", &M::mainToPrivacyNext)
        .Op("PrivacyToMainBack", &M::PrivacyToMainBack)
        .Op("StoreToMain", &M::StoreToMain)
        .Op("MainToLS", &M::MainToLS)
        .Op("MainToGarage", &M::MainToGarage)
        .Op("LSToMain", &M::LSToMain)
        .Op("levelsToGamePlay", &M::levelsToGamePlay)
        .Op("ExitYes", &M::ExitYes)
        .Op("ExitNo", &M::ExitNo);
}
// Clears the shared reference on a static reset, so that Awake() does not measure a new controller
// against one from before.
GAME_STATIC_RESET([] { MainMenuController::instance = nullptr; });
