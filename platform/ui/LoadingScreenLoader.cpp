// The loading-screen loader and the kept-alive run that carries one load through.
#include "platform/ui/LoadingScreenLoader.h"

#include <algorithm>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/UI.h"

// One load: lives on its own kept-alive root object from the request until the new
// scene is in (or the load failed), then removes itself.
class LoadingScreenRun : public Behaviour {
public:
    Ref<LoadingScreenLoader> owner;
    Ref<GameObject> screen;
    Ref<Image> bar;
    std::string scene;
    float minimumShowTime = 1.0f;

    void Begin() {
        listener_ = engine().AddSceneLoadedListener([this](const std::string&) {
            if (requested_)
                loaded_ = true;
            else
                superseded_ = true;
        });
        StartRoutine(Run());
    }
    void OnDestroy() override {
        if (listener_) engine().RemoveSceneLoadedListener(listener_);
        listener_ = 0;
    }

private:
    void SetProgress(float p) {
        if (bar) bar->SetFillAmount(p);
        if (owner) owner->progress_ = p;
    }

    Routine Run() {
        Engine& e = engine();
        const double start = e.Clock().realtimeSinceStartup();
        SetProgress(0.0f);
        for (;;) {
            const double shown = e.Clock().realtimeSinceStartup() - start;
            if (shown + 1e-6 >= minimumShowTime) break;
            SetProgress(0.9f * static_cast<float>(shown / minimumShowTime));
            co_await NextFrame();
            if (superseded_) {
                Log::Info("loading screen: another scene came in before '" + scene + "'; it is not loaded");
                e.Destroy(gameObject());
                co_return;
            }
        }
        SetProgress(1.0f);
        requested_ = true;
        e.LoadScene(scene);
        co_await NextFrame();
        if (!loaded_) {
            // The engine has logged why; the player stays where they were.
            Log::Error("loading screen: scene '" + scene + "' did not load; staying in '" + e.ActiveScene() +
                       "'");
            if (screen) screen->SetActive(false);
        }
        e.Destroy(gameObject());
    }

    int listener_ = 0;
    bool requested_ = false;
    bool loaded_ = false;
    bool superseded_ = false;
};

bool LoadingScreenLoader::isLoading() const {
    return static_cast<bool>(run_);
}

void LoadingScreenLoader::LoadScene(std::string name) {
    if (auto* run = dynamic_cast<LoadingScreenRun*>(run_.Get())) {
        Log::Info("loading screen: already loading '" + run->scene + "'; '" + name + "' is ignored");
        return;
    }
    if (loadingScreen) loadingScreen->SetActive(true);
    GameObject* holder = engine().CreateGameObject("LoadingScreen: " + name);
    engine().KeepAlive(holder);
    auto* run = holder->AddComponent<LoadingScreenRun>();
    run->owner = this;
    run->screen = loadingScreen;
    run->bar = progressBar;
    run->scene = std::move(name);
    run->minimumShowTime = std::max(0.0f, minimumShowTime);
    run_ = run;
    run->Begin();
}

GAME_REGISTER_COMPONENT(LoadingScreenLoader) {
    t.Field("loadingScreen", &LoadingScreenLoader::loadingScreen)
        .Field("progressBar", &LoadingScreenLoader::progressBar)
        .Field("minimumShowTime", &LoadingScreenLoader::minimumShowTime)
        .Op("LoadScene", &LoadingScreenLoader::LoadScene);
}
