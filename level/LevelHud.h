// The level's own heads-up display beside the level controller's widgets: the objective
// of the task in hand, the countdown's plate (red in its last seconds), and the catch
// meter, shown only while a chase runs; the more-games button stays in the menus. It sits on the HUD's canvas
// and follows the level controller and the task controller every frame; it changes no game state.
#pragma once
#include <glm/vec4.hpp>
#include <string>
#include <vector>

#include "core/Component.h"

class CaughtBastard;
class Image;
class Text;

class LevelHud : public Behaviour {
public:
    Ref<Text> objective;         // one line: the current task's objective
    Ref<Image> timePlate;        // behind the countdown
    Ref<GameObject> catchMeter;  // the catch meter's panel
    Ref<GameObject> map;         // the minimap, which the level controller shows and hides
    Ref<GameObject> mapFrame;    // its frame, which goes with it
    float lowTime = 10.0f;       // seconds left from which the plate turns red
    glm::vec4 plateColor{0.05f, 0.07f, 0.12f, 0.75f};
    glm::vec4 lowTimeColor{0.8f, 0.1f, 0.1f, 0.9f};

    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // The text table's key of a level's task objective: "objective.<level>.<task>", both 1-based.
    static std::string ObjectiveKey(int levelNumber, int taskNumber);

private:
    // The run-wide more-games button belongs to the menus: a level hides it while it runs
    // and gives it back when the level's scene goes.
    bool hidMoreGames_ = false;
    // What the line shows now, so a frame builds no text unless the task changed; and the
    // level's pursuers, found once (the level content is all there from the start).
    int shownLevel_ = -1, shownTask_ = -1;
    std::vector<Ref<CaughtBastard>> pursuers_;
};
