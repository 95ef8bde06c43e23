// The loading-screen loader and the kept-alive run that carries one load through.
#include "platform/ui/LoadingScreenLoader.h"

#include <algorithm>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Log.h"
#include "core/Transform.h"
#include "core/UI.h"

namespace {
// Above anything a scene authors, so the screen covers the new scene while it shows.
constexpr int kLoadingScreenSortingOrder = 30000;
}  // namespace

// One load: lives on its own kept-alive root object from the request until the screen
// comes down over the new scene (or the load failed), then removes itself. The screen
// rides on that root, under a canvas of its own, for as long as it shows.
class LoadingScreenRun : public Behaviour {
public:
    Ref<LoadingScreenLoader> owner;
    Ref<GameObject> screen;
    Ref<Image> bar;
    std::string scene;
    float minimumShowTime = 1.0f;

    void Begin() {
        Engine& e = engine();
        start_ = e.Clock().realtimeSinceStartup();
        // Asked inside a frame, the scene comes in at that frame's end; asked between
        // frames (start-up, tests), at the end of the next one.
        loadFrame_ = e.Clock().frameCount() + (e.CurrentPhase() == FramePhase::EndOfFrame ? 1 : 0);
        listener_ = e.AddSceneLoadedListener([this](const std::string& name) {
            if (loaded_ || superseded_) return;
            (name == scene ? loaded_ : superseded_) = true;
        });
        CarryScreen();
        e.LoadScene(scene);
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

    // Moves the screen under this run's root so it survives the scene switch.
    void CarryScreen() {
        if (!screen) return;
        home_ = screen->transform()->parent();
        auto* canvas = gameObject()->AddComponent<Canvas>();
        canvas->sortingOrder = kLoadingScreenSortingOrder;
        screen->transform()->SetParent(transform(), false);
    }
    // The load did not happen: the screen goes back to its scene, hidden.
    void ReturnScreen() {
        if (!screen) return;
        screen->SetActive(false);
        screen->transform()->SetParent(home_ ? home_.Get() : nullptr, false);
    }

    Routine Run() {
        Engine& e = engine();
        SetProgress(0.0f);
        while (!loaded_ && !superseded_ && e.Clock().frameCount() <= loadFrame_) co_await NextFrame();
        if (superseded_) {
            Log::Info("loading screen: another scene came in before '" + scene + "'; it is not loaded");
            e.Destroy(gameObject());
            co_return;
        }
        if (!loaded_) {
            // The engine has logged why; the player stays where they were.
            Log::Error("loading screen: scene '" + scene + "' did not load; staying in '" + e.ActiveScene() +
                       "'");
            SetProgress(1.0f);
            ReturnScreen();
            e.Destroy(gameObject());
            co_return;
        }
        for (;;) {
            const double shown = e.Clock().realtimeSinceStartup() - start_;
            if (shown + 1e-6 >= minimumShowTime) break;
            SetProgress(static_cast<float>(shown / minimumShowTime));
            co_await NextFrame();
        }
        SetProgress(1.0f);
        co_await NextFrame();  // the full bar shows for one frame
        e.Destroy(gameObject());
    }

    Ref<Transform> home_;
    double start_ = 0.0;
    int64_t loadFrame_ = 0;
    int listener_ = 0;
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
