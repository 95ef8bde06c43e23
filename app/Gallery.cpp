// Walks the game's screens in a fresh headless engine, drawing each one offscreen.
#include "app/Gallery.h"

#include <filesystem>
#include <functional>

#include "app/EngineSetup.h"
#include "core/Engine.h"
#include "core/IPreferences.h"
#include "core/Render.h"
#include "core/RunStart.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "core/UISystem.h"
#include "level/gameManager.h"
#include "platform/ads/SandboxAdNetwork.h"
#include "platform/render/OffscreenRenderer.h"
#include "progress/MainMenuController.h"
#include "progress/SoundsManager.h"
#include "progress/levelManager1.h"
#include "saved/SaveKeys.h"

namespace {

// Loads a scene, brings it to the state to show, runs some frames so it settles, then saves a PNG;
// RunGallery repeats this through the splash, menu, stores, levels and result dialogs. One engine
// and its in-memory preferences serve the whole walk, so the order matters: an accepted policy and
// written progress stay for the pictures that follow. Setup errors end the run at once, while a
// scene or picture that fails is counted and the walk goes on.
GameObject* FindAnywhere(Engine& engine, const std::string& name) {
    GameObject* found = nullptr;
    engine.WalkHierarchy([&](GameObject* go) {
        if (go->name == name) found = go;
        return found != nullptr;
    });
    return found;
}

// A player some way in: levels 1 to 11 open, stars won on the first ten, so the level
// cards show their locks and stars.
void ShowSomeProgress(Engine& engine) {
    IPreferences& prefs = engine.Prefs();
    const int scene = prefs.GetInt(SaveKeys::SceneNumber);
    // Index 0 is level 1, so indexes 0 to 10 open levels 1 to 11. Stars run 1, 2, 3, 1 and so on:
    // index 4 gives 1 + 4 % 3 = 2. Index 10 is open but gets none.
    for (int level = 0; level < 11; ++level) {
        prefs.SetInt(SaveKeys::LevelUnlock(scene, level), 1);
        if (level < 10) prefs.SetInt(SaveKeys::LevelStars(scene, level), 1 + level % 3);
    }
}

}  // namespace

int RunGallery(const GalleryOptions& options, std::FILE* out, std::FILE* err) {
    if (options.width <= 0 || options.height <= 0 || options.width > 8192 || options.height > 8192) {
        std::fprintf(err, "gallery: the size is WIDTHxHEIGHT, each 1 to 8192\n");
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(options.outDir, ec);
    if (ec) {
        std::fprintf(err, "gallery: cannot make %s: %s\n", options.outDir.c_str(), ec.message().c_str());
        return 1;
    }
    EngineOptions engineOptions;
    // The player's saved progress is neither read nor changed, and the preferences start empty,
    // which the first-start picture needs.
    engineOptions.memoryPrefs = true;
    // The gallery's own override is put in front of these, so a caller's override of the same
    // setting is applied after it.
    engineOptions.settingOverrides = options.settingOverrides;
    // No promotion server is running: the icons would only retry in the background.
    engineOptions.settingOverrides.insert(engineOptions.settingOverrides.begin(), "promo.fetchURL=");
    auto engine = CreateEngine(engineOptions);
    std::string why;
    auto offscreen = OffscreenRenderer::Create(why);
    if (!offscreen) {
        std::fprintf(err, "gallery: no offscreen rendering here: %s\n", why.c_str());
        return 1;
    }
    // CreateEngine sets the size from the settings, so this one has to come after it.
    RenderSettings::Of(*engine).SetScreenSize(options.width, options.height);
    int failures = 0;
    auto shot = [&](const std::string& name) {
        const std::string path = (std::filesystem::path(options.outDir) / (name + ".png")).string();
        std::string error;
        if (offscreen->SavePng(*engine, path, error)) {
            std::fprintf(out, "%s\n", path.c_str());
        } else {
            std::fprintf(err, "gallery: %s not saved: %s\n", name.c_str(), error.c_str());
            ++failures;
        }
    };
    // False tells the caller to skip that scene's pictures; the frames run before true is returned
    // let the scene settle.
    auto load = [&](const std::string& scene, int frames) {
        if (const std::string error = engine->LoadSceneNow(scene); !error.empty()) {
            std::fprintf(err, "gallery: %s\n", error.c_str());
            ++failures;
            return false;
        }
        engine->RunFrames(frames);
        return true;
    };
    // The result dialogs come with a full-screen ad; the player closes it to see them.
    auto closeAds = [&] {
        if (SandboxAdNetwork* ads = engine->GetService<SandboxAdNetwork>(); ads && ads->Covering())
            ads->Close();
        engine->RunFrames(30);
    };
    auto menu = [&](const std::function<void(MainMenuController&)>& act) {
        if (MainMenuController* m = MainMenuController::instance.Get()) act(*m);
        engine->RunFrames(30);
    };

    // As a run starts: the run-wide objects (sound settings, more games) first, then the splash.
    if (const std::string error = StartRun(*engine); !error.empty()) {
        std::fprintf(err, "gallery: %s\n", error.c_str());
        ++failures;
    } else {
        engine->RunFrames(30);
        shot("splash");
    }
    if (load("MainMenu", 60)) {
        shot("menu-first-start");
        menu([](MainMenuController& m) { m.PolicyAccept(); });
        shot("menu");
        // The sound settings, opened the way a player does, from the menu's button.
        GameObject* soundButton = FindAnywhere(*engine, "SoundButton");
        UISystem* ui = engine->GetService<UISystem>();
        if (Button* button = soundButton ? soundButton->GetComponent<Button>() : nullptr; button && ui) {
            ui->Click(button);
            engine->RunFrames(10);
            shot("sound");
            if (SoundsManager::instance) SoundsManager::instance->SettingsPanelOk();
            engine->RunFrames(10);
        }
        // Written after the first menu pictures and before MainToLS, so the level cards find it
        // when they come up.
        ShowSomeProgress(*engine);
        menu([](MainMenuController& m) { m.MainToLS(); });
        shot("level-selection");
        if (levelManager1* levels =
                FindAnywhere(*engine, "LevelSelection")
                    ? FindAnywhere(*engine, "LevelSelection")->GetComponent<levelManager1>()
                    : nullptr) {
            // Page 4 of 6, each page a paging move of its own.
            for (int page = 0; page < 3; ++page) {
                // Three moves lead from page 1 to page 4; the frames after each let it finish
                // before the next starts.
                levels->ForwardBtn(600.0f);
                engine->RunFrames(75);
            }
            shot("level-selection-page4");
        }
        menu([](MainMenuController& m) {
            m.LSToMain();
            m.MainToGarage();
        });
        shot("store-vehicles");
        // The jet and character buttons switch on their panel and its stand, as here; the
        // garage's stand goes with the vehicle store.
        const std::pair<const char*, const char*> stores[] = {{"JetSelection", "Hangar"},
                                                              {"CharacterStore", "Wardrobe"}};
        for (const auto& [panel, stand] : stores) {
            GameObject* store = FindAnywhere(*engine, panel);
            if (!store) continue;
            // Siblings are switched off so that one store panel shows at a time. A panel without a
            // parent gives an empty list here, and the SetActive after the loop is what switches
            // it on.
            for (Transform* sibling : store->transform()->parent() ? store->transform()->parent()->children()
                                                                   : std::vector<Transform*>{})
                sibling->gameObject()->SetActive(sibling->gameObject() == store);
            store->SetActive(true);
            for (const char* shown : {"Garage", "Hangar", "Wardrobe"})
                if (GameObject* s = FindAnywhere(*engine, shown)) s->SetActive(std::string(shown) == stand);
            engine->RunFrames(30);
            // The first letter picks the name: JetSelection gives store-jets and the other panel
            // store-characters. A further store would need a case of its own.
            shot(std::string("store-") + (panel[0] == 'J' ? "jets" : "characters"));
        }
    }
    for (int level = 1; level <= 18; ++level) {
        // Written before the load, so the scene finds its level as it starts.
        engine->Prefs().SetInt("Level_Number", level);
        if (!load("GamePlay", 90)) continue;
        char name[32];
        // Two digits keep the files in level order when sorted by name: level-02 comes before
        // level-10.
        std::snprintf(name, sizeof name, "level-%02d", level);
        shot(name);
    }
    // The loop above left 18 here.
    engine->Prefs().SetInt("Level_Number", 1);
    if (load("GamePlay", 60)) {
        if (gameManager* g = gameManager::instance.Get()) g->Pause();
        engine->RunFrames(20);
        shot("pause");
        if (gameManager* g = gameManager::instance.Get()) g->Resume();
        engine->RunFrames(10);
        if (gameManager* g = gameManager::instance.Get()) g->OnLevelComplete();
        // The dialog and its ad need time to come up; closeAds would find nothing to close if it
        // ran too soon.
        engine->RunFrames(240);
        closeAds();
        shot("result-complete");
    }
    // Loaded afresh, because the level played before has already been completed.
    if (load("GamePlay", 60)) {
        if (gameManager* g = gameManager::instance.Get()) g->OnLevelFail();
        engine->RunFrames(240);
        closeAds();
        shot("result-failed");
    }
    return failures == 0 ? 0 : 1;
}
