// The loading-screen loader: asks for a scene by name at once and keeps a loading
// screen with a rising progress bar up over the new scene for a minimum time.
#pragma once
#include <string>

#include "core/Component.h"

class Image;

class LoadingScreenLoader : public Behaviour {
public:
    Ref<GameObject> loadingScreen;  // shown at once; carried over into the new scene while it shows
    Ref<Image> progressBar;         // its fill amount rises from 0 to 1
    float minimumShowTime = 1.0f;   // real seconds the screen stays up, counted from the request

    // Shows the loading screen and asks for the scene, which replaces the current one at
    // the end of this frame: no frame of the old scene runs after the one that asked, so
    // none of its routines or delayed calls can act behind the screen. The screen moves
    // onto a small object of its own that outlives the old scene and stays on top of the
    // new one until the minimum show time has passed in real time (a paused game loads
    // too). If the scene does not load, the screen goes back where it was, hidden, and
    // the player stays in the old scene. A second request while one is under way is ignored.
    void LoadScene(std::string name);

    bool isLoading() const;
    float progress() const { return progress_; }  // of the load under way, or the last one

private:
    friend class LoadingScreenRun;
    Ref<Behaviour> run_;
    float progress_ = 0.0f;
};
