// The loading-screen loader: shows a loading screen with a rising progress bar, then
// loads a scene by name in place of the current one.
#pragma once
#include <string>

#include "core/Component.h"

class Image;

class LoadingScreenLoader : public Behaviour {
public:
    Ref<GameObject> loadingScreen;  // shown while loading; goes with the old scene
    Ref<Image> progressBar;         // its fill amount rises from 0 to 1
    float minimumShowTime = 1.0f;   // real seconds the screen stays up before the switch

    // Shows the loading screen and returns at once. The progress rises to 0.9 over the
    // minimum show time (real time, so a paused game loads too), reaches 1, and the
    // scene comes in at the end of that frame. The load runs on a small object of its
    // own that outlives this component and the old scene until the new one is in, so
    // hiding or destroying the caller's panel right after asking does not stop it.
    // A second request while one is under way is ignored.
    void LoadScene(std::string name);

    bool isLoading() const;
    float progress() const { return progress_; }  // of the load under way, or the last one

private:
    friend class LoadingScreenRun;
    Ref<Behaviour> run_;
    float progress_ = 0.0f;
};
