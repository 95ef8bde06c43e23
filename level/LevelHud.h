// The level's own heads-up display beside the level controller's widgets: the objective
// of the task in hand, a marker over its target with the distance (an arrow at the
// screen's edge when the target is out of view), the minimap's icons, the countdown's
// plate (red in its last seconds), and the catch meter, shown only while a chase runs;
// the more-games button stays in the menus. It sits on the HUD's canvas and follows the
// level controller and the task controller every frame; it changes no game state.
#pragma once
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/UI.h"

class Camera;
class CaughtBastard;
class Image;
class UISystem;
class Minimap;
class Text;

class LevelHud : public Behaviour {
public:
    Ref<Text> objective;         // one line: the current task's objective
    Ref<Image> timePlate;        // behind the countdown
    Ref<GameObject> catchMeter;  // the catch meter's panel
    Ref<GameObject> map;         // the minimap, which the level controller shows and hides
    Ref<GameObject> mapFrame;    // its frame, which goes with it
    // Over the target: a marker where it shows, an arrow at the edge pointing to it where
    // it does not, and the distance beside whichever shows. Placed from the canvas's
    // bottom-left corner, so each sits under an object that fills the canvas.
    Ref<GameObject> targetMarker;
    Ref<GameObject> edgeArrow;
    Ref<Text> targetDistance;
    // On the minimap, under an object that covers the map's rectangle: the player's
    // arrow, the target's icon (tinted as a bay or a car to catch), and one icon per
    // forbidden zone, as many as the level has up to the icons given.
    Ref<GameObject> mapPlayer;
    Ref<GameObject> mapTarget;
    std::vector<Ref<GameObject>> mapZones;
    glm::vec4 bayColor{0.2f, 0.9f, 0.35f, 1.0f};
    glm::vec4 chaseColor{1.0f, 0.55f, 0.1f, 1.0f};
    float lowTime = 10.0f;  // seconds left from which the plate turns red
    glm::vec4 plateColor{0.05f, 0.07f, 0.12f, 0.75f};
    glm::vec4 lowTimeColor{0.8f, 0.1f, 0.1f, 0.9f};

    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // The text table's key of a level's task objective: "objective.<level>.<task>", both 1-based.
    static std::string ObjectiveKey(int levelNumber, int taskNumber);

    // What the task shown now asks the player to reach: its parking spot ("Park") or the
    // car to catch ("Target"); null between tasks or without a task controller.
    struct Target {
        GameObject* object = nullptr;
        bool chase = false;
    };
    static Target CurrentTarget();
    // Where the edge arrow goes for a point the camera sees at `screen` (pixels, z the
    // depth, negative behind): inside `bounds` unchanged, else on their edge toward it.
    // `angle` gets the arrow's turn, radians counter-clockwise from pointing up.
    static bool OnScreen(glm::vec3 screen, const UIRect& bounds);
    static glm::vec2 EdgePoint(glm::vec3 screen, const UIRect& bounds, float& angle);

private:
    void PlaceTargetMarker(const Target& target);
    void PlaceMapIcons(const Target& target);
    // Moves a HUD object's centre to a point of the screen (pixels), or hides it.
    void PlaceAt(GameObject* object, glm::vec2 screen, bool shown);
    // The screen every placement of one frame measures against, found once per frame: the
    // canvas's rectangle asks the ad banner and the canvas scale the render settings.
    struct Layout {
        const UISystem* ui = nullptr;
        const Canvas* canvas = nullptr;
        UIRect root;
        glm::vec2 scale{1.0f};
    };
    Layout layout_;
    glm::vec2 ClearOfMap(glm::vec2 at, glm::vec2 scale);
    std::optional<UIRect> MapRect();
    std::optional<UIRect> mapRect_;
    UIRect mapRectRoot_;
    void PlaceOnMap(GameObject* icon, const Minimap& view, const UIRect& rect, glm::vec3 world,
                    float mapScale);
    std::vector<Ref<GameObject>> zones_;  // the level's forbidden zones, found once
    long shownMetres_ = -1;
    // The run-wide more-games button belongs to the menus: a level hides it while it runs
    // and gives it back when the level's scene goes.
    bool hidMoreGames_ = false;
    // What the line shows now, so a frame builds no text unless the task changed; and the
    // level's pursuers, found once (the level content is all there from the start).
    int shownLevel_ = -1, shownTask_ = -1;
    std::vector<Ref<CaughtBastard>> pursuers_;
};
