// The level builders' inspector, toggled with F1 in the window: the scene tree, every
// registered field of the selected object's components (edited live), and the frame's
// timings. Drawn with Dear ImGui over the game; while closed it does no work at all.
#pragma once
#include <SDL.h>

#include <string>

#include "core/Ref.h"

class Engine;
class GameObject;
struct RenderStats;

class SceneInspector {
public:
    SceneInspector(SDL_Window* window, void* glContext);
    ~SceneInspector();
    SceneInspector(const SceneInspector&) = delete;
    SceneInspector& operator=(const SceneInspector&) = delete;

    bool open() const { return open_; }
    // Opens it as F1 does (a level builder's run can start with it open).
    void Open();
    // Takes F1, and while open every event the inspector's windows want. True when the
    // event was the inspector's and the game should not see it.
    bool HandleEvent(const SDL_Event& event);
    // Draws over the frame just rendered; `frameMs` is the whole frame's time.
    void Draw(Engine& engine, const RenderStats& stats, double frameMs, double stepMs);

private:
    void DrawTree(GameObject& go);
    void DrawFields(GameObject& go);
    bool open_ = false;
    bool started_ = false;
    SDL_Window* window_;
    void* glContext_;
    Ref<GameObject> selected_;
};
