// Following the level for the HUD.
#include "level/LevelHud.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "ads/ServerIconAD.h"
#include "core/Collider.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Render.h"
#include "core/TextTable.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "core/UISystem.h"
#include "level/CaughtBastard.h"
#include "level/TaskController.h"
#include "level/gameManager.h"
#include "platform/ui/Minimap.h"

namespace {
// Metres above the target's middle where its marker floats.
constexpr float kMarkerHeight = 2.5f;
// Screen space kept clear at the edges for the arrow (and the marker), in layout pixels:
// the timer and objective at the top, the driving controls at the bottom.
constexpr float kEdgeSide = 70.0f, kEdgeTop = 160.0f, kEdgeBottom = 200.0f;

// The first object at or below `t` with this tag and a collider, without a list.
GameObject* FindTaggedVolume(Transform* t, const char* tag) {
    GameObject* go = t->gameObject();
    // An inactive object ends the search of its whole branch, so a volume hidden anywhere up the
    // chain is never taken as a target. The object itself is tested before its children, which
    // makes the nearest one to the root win.
    if (!go->activeInHierarchy()) return nullptr;
    if (go->tag() == tag && go->GetComponent<Collider>()) return go;
    for (Transform* child : t->children())
        if (GameObject* found = FindTaggedVolume(child, tag)) return found;
    return nullptr;
}

// Inactive objects are collected too, unlike in FindTaggedVolume: the list is built once in Start,
// and PlaceMapIcons tests each zone's activity every frame.
void FindFailZones(Transform* t, std::vector<Ref<GameObject>>& out) {
    GameObject* go = t->gameObject();
    if (go->tag() == "Fail" && go->GetComponent<Collider>()) out.emplace_back(go);
    for (Transform* child : t->children()) FindFailZones(child, out);
}
}  // namespace

// Nothing is cached, so the target follows whichever task object is active. After TaskUpdate the
// old task object stays shown for the second that Task() waits, and its target is still returned
// during that time. Within one task a parking spot is preferred to a car.
LevelHud::Target LevelHud::CurrentTarget() {
    TaskController* tasks = TaskController::instance.Get();
    if (!tasks) return {};
    for (Transform* child : tasks->transform()->children()) {
        if (!child->gameObject()->activeInHierarchy()) continue;
        if (GameObject* spot = FindTaggedVolume(child, "Park")) return {spot, false};
        if (GameObject* car = FindTaggedVolume(child, "Target")) return {car, true};
    }
    return {};
}

bool LevelHud::OnScreen(glm::vec3 screen, const UIRect& bounds) {
    // The depth test comes first because a point behind the camera can still project to a place
    // inside the bounds.
    return screen.z > 0.0f && bounds.Contains(glm::vec2(screen));
}

// The direction from the middle of the bounds is stretched until it meets the nearer edge. With
// the centre at (500, 300), half size (400, 200) and a point at (1500, 500), d is (1000, 200), tx
// is 0.4 and ty is 1, so the result is (900, 380).
glm::vec2 LevelHud::EdgePoint(glm::vec3 screen, const UIRect& bounds, float& angle) {
    const glm::vec2 c = bounds.center(), half = bounds.size() * 0.5f;
    glm::vec2 d = glm::vec2(screen) - c;
    // Behind the camera the picture of a point is mirrored through the middle.
    if (screen.z <= 0.0f) d = -d;
    // A point at the very middle gives no direction, so the arrow is sent straight down. This also
    // keeps at least one component of d large enough for the divisions below.
    if (glm::length(d) < 1e-3f) d = {0.0f, -1.0f};
    // Set before the early return, so the caller gets an angle in both cases. Zero points up; a
    // point straight to the right, d = (1, 0), gives minus a quarter turn, which is clockwise.
    angle = std::atan2(-d.x, d.y);
    if (OnScreen(screen, bounds)) return glm::vec2(screen);
    // The huge value stands for an edge that is never reached, so min() picks the other axis when
    // d runs parallel to this one.
    const float tx = std::fabs(d.x) > 1e-6f ? half.x / std::fabs(d.x) : 1e30f;
    const float ty = std::fabs(d.y) > 1e-6f ? half.y / std::fabs(d.y) : 1e30f;
    return c + d * std::min(tx, ty);
}

std::string LevelHud::ObjectiveKey(int levelNumber, int taskNumber) {
    return "objective." + std::to_string(levelNumber) + "." + std::to_string(taskNumber);
}

void LevelHud::Start() {
    for (CaughtBastard* c : engine().FindObjectsOfType<CaughtBastard>(true)) pursuers_.emplace_back(c);
    // Without a LevelParent the zone list stays empty and PlaceMapIcons hides every zone icon.
    if (gameManager* gm = gameManager::instance.Get(); gm && gm->LevelParent)
        FindFailZones(gm->LevelParent->transform(), zones_);
    ServerIconAD* promo = ServerIconAD::serverAdInstance.Get();
    // Only a button that was on is hidden and remembered, so OnDestroy does not turn on one that
    // was already off when the level started.
    if (GameObject* button = promo ? promo->moreGamesButton.Get() : nullptr; button && button->activeSelf()) {
        button->SetActive(false);
        hidMoreGames_ = true;
    }
}

void LevelHud::OnDestroy() {
    ServerIconAD* promo = ServerIconAD::serverAdInstance.Get();
    if (GameObject* button = promo ? promo->moreGamesButton.Get() : nullptr; button && hidMoreGames_)
        button->SetActive(true);
    hidMoreGames_ = false;
}

void LevelHud::LateUpdate() {
    gameManager* gm = gameManager::instance.Get();
    if (!gm) return;
    if (Text* line = objective.Get()) {
        const TaskController* tasks = TaskController::instance.Get();
        // CurrentTaskNumber is 0 until TaskController::Start raises it; the lower bound keeps the
        // key from naming a task 0.
        const int task = tasks ? std::max(tasks->CurrentTaskNumber, 1) : 1;
        // Both remembered numbers start at -1 and task is at least 1, so the first frame always
        // writes the line.
        if (task != shownTask_ || gm->LevelNumber != shownLevel_) {
            shownTask_ = task;
            shownLevel_ = gm->LevelNumber;
            // LevelNumber counts from 0 and the keys from 1: level 0 with task 2 reads
            // "objective.1.2". A key missing from the table leaves the line blank.
            const std::string key = ObjectiveKey(gm->LevelNumber + 1, task);
            const TextTable& table = TextTable::Of(engine());
            line->text = table.Has(key) ? table.Get(key) : std::string();
        }
    }
    if (Image* plate = timePlate.Get()) {
        // The range is checked before AllLevelsData is indexed. A level without a countdown keeps
        // the normal plate colour whatever gameTime holds.
        const bool timed = gm->LevelNumber >= 0 &&
                           gm->LevelNumber < static_cast<int>(gm->AllLevelsData.size()) &&
                           gm->AllLevelsData[static_cast<size_t>(gm->LevelNumber)].IfLevelConsistTime;
        plate->color = timed && gm->gameTime <= lowTime ? lowTimeColor : plateColor;
    }
    if (GameObject* frame = mapFrame.Get(); frame && map) {
        if (frame->activeSelf() != map->activeSelf()) frame->SetActive(map->activeSelf());
    }
    // Cleared every frame so that no pointer outlives the frame it was found in. It must be filled
    // before the two placing calls below, which read it through PlaceAt and MapRect.
    layout_ = {};
    layout_.ui = engine().GetService<UISystem>();
    layout_.canvas = GetComponent<Canvas>();
    if (layout_.ui) layout_.root = layout_.ui->CanvasRect();
    if (layout_.ui && layout_.canvas) layout_.scale = layout_.ui->CanvasScale(*layout_.canvas);
    // The guide goes with the driving HUD: under the dialogs and after the level ends.
    const bool playing = !gm->hud || gm->hud->activeInHierarchy();
    // With an empty target the marker, arrow and distance are hidden, while the map still shows
    // the player and the zones.
    const Target target = playing ? CurrentTarget() : Target{};
    PlaceTargetMarker(target);
    PlaceMapIcons(target);
    if (GameObject* meter = catchMeter.Get()) {
        // A chase runs while a pursuer of the level is in play and has not caught its target.
        bool chasing = false;
        for (const Ref<CaughtBastard>& c : pursuers_)
            chasing = chasing || (c && c->isActiveAndEnabled() && !c->caught());
        if (meter->activeSelf() != chasing) meter->SetActive(chasing);
    }
}

// Hiding needs no layout, so it works even when the canvas or the UI system is absent. SetActive
// is called only on a change, since this runs for every icon each frame.
void LevelHud::PlaceAt(GameObject* object, glm::vec2 screen, bool shown) {
    if (!object) return;
    if (object->activeSelf() != shown) object->SetActive(shown);
    if (!shown) return;
    auto* place = object->GetComponent<RectPlacement>();
    if (!layout_.ui || !layout_.canvas || !place) return;
    const UIRect& root = layout_.root;
    const glm::vec2 scale = layout_.scale;
    // With both anchors in the corner and the pivot in the middle, anchoredPosition is the offset
    // of the object's centre from the parent's bottom-left corner. Screen pixels are divided by
    // the canvas scale: at scale 2 and root.min (0, 0), pixel (400, 300) becomes (200, 150). The
    // lower bound on scale avoids a division by zero.
    place->anchorMin = place->anchorMax = glm::vec2(0.0f);
    place->pivot = glm::vec2(0.5f);
    place->anchoredPosition = (screen - root.min) / glm::max(scale, glm::vec2(1e-6f));
}

std::optional<UIRect> LevelHud::MapRect() {
    const UISystem* ui = layout_.ui;
    // A hidden map returns nothing but leaves the kept rectangle in place for when it is shown
    // again.
    if (!ui || !map || !map->activeInHierarchy()) return std::nullopt;
    // The map's place changes only with the screen (its size, a banner's band): finding it
    // walks the hierarchy, so it is kept until then.
    const UIRect root = layout_.root;
    if (!mapRect_ || root.min != mapRectRoot_.min || root.max != mapRectRoot_.max) {
        mapRect_ = ui->RectOf(*map);
        mapRectRoot_ = root;
    }
    return mapRect_;
}

glm::vec2 LevelHud::ClearOfMap(glm::vec2 at, glm::vec2 scale) {
    // The arrow never hides under the minimap in its corner: it slides down the edge below it.
    const std::optional<UIRect> r = MapRect();
    if (!r) return at;
    const glm::vec2 margin = glm::vec2(40.0f) * scale;
    const UIRect around{r->min - margin, r->max + margin};
    // Only y moves, so the arrow stays on its side edge. At scale 1, a map from (20, 800) to (220,
    // 1000) is widened to (-20, 760) to (260, 1040), and an arrow at (70, 900) drops to (70, 760).
    if (around.Contains(at)) at.y = around.min.y;
    return at;
}

void LevelHud::PlaceTargetMarker(const Target& target) {
    GameObject* marker = targetMarker.Get();
    GameObject* arrow = edgeArrow.Get();
    Text* distance = targetDistance.Get();
    const Camera* camera = Camera::MainOf(engine());
    // Marker, arrow and distance depend on the same conditions and are hidden together; otherwise
    // exactly one of marker and arrow shows.
    const bool shown = target.object && camera && layout_.ui && layout_.canvas;
    if (!shown) {
        PlaceAt(marker, {}, false);
        PlaceAt(arrow, {}, false);
        if (distance) PlaceAt(distance->gameObject(), {}, false);
        return;
    }
    const glm::vec3 where = target.object->transform()->position() + glm::vec3(0.0f, kMarkerHeight, 0.0f);
    const glm::vec3 screen = camera->WorldToScreenPoint(where);
    const glm::vec2 k = layout_.scale;
    UIRect bounds = layout_.root;
    // The margins are in layout pixels and the bounds in screen pixels, hence the factor k: at
    // scale 2 the sides lose 140 pixels each, the bottom 400 and the top 320.
    bounds.min += glm::vec2(kEdgeSide, kEdgeBottom) * k;
    bounds.max -= glm::vec2(kEdgeSide, kEdgeTop) * k;
    float angle = 0.0f;
    const bool inView = OnScreen(screen, bounds);
    glm::vec2 at = EdgePoint(screen, bounds, angle);
    // Only the arrow is moved off the map. Its angle stays as computed from the unmoved point.
    if (!inView) at = ClearOfMap(at, k);
    PlaceAt(marker, at, inView);
    PlaceAt(arrow, at, !inView);
    if (arrow && !inView) arrow->transform()->SetLocalRotation(glm::angleAxis(angle, glm::vec3(0, 0, 1)));
    if (!distance) return;
    // Beside the marker below it, or inward from the arrow so it never leaves the screen.
    const glm::vec2 toward(-std::sin(angle), std::cos(angle));
    PlaceAt(distance->gameObject(), inView ? at - glm::vec2(0.0f, 48.0f) * k : at - toward * 64.0f * k, true);
    // The distance runs from the player's vehicle, or from the camera when none is selected, to
    // the target itself and not to the raised marker point.
    const Transform* player = gameManager::instance && gameManager::instance->SelectedPlayer
                                  ? gameManager::instance->SelectedPlayer->transform()
                                  : camera->transform();
    const long metres =
        std::lround(glm::distance(player->position(), target.object->transform()->position()));
    // The text is rebuilt only when the rounded figure changes. The initial -1 can't equal a
    // distance, so the first one is always written.
    if (metres != shownMetres_) {
        shownMetres_ = metres;
        distance->text = TextTable::Of(engine()).Format("hud.distance", {{"m", std::to_string(metres)}});
    }
}

void LevelHud::PlaceOnMap(GameObject* icon, const Minimap& view, const UIRect& rect, glm::vec3 world,
                          float mapScale) {
    if (!icon) return;
    // The map looks straight down from where it hovers: the point in the map's own frame,
    // scaled from metres to the map's pixels.
    const Transform* t = view.transform();
    const glm::vec3 local = glm::inverse(t->rotation()) * (world - t->position());
    const glm::vec2 p = rect.center() + glm::vec2(local.x, local.y) * mapScale;
    // A target beyond the map waits at its rim, on the side it lies.
    const glm::vec2 inset = glm::min(glm::vec2(12.0f), rect.size() * 0.5f);
    PlaceAt(icon, glm::clamp(p, rect.min + inset, rect.max - inset), true);
}

void LevelHud::PlaceMapIcons(const Target& target) {
    const Minimap* view = map ? map->GetComponent<Minimap>() : nullptr;
    const std::optional<UIRect> rect = view && view->isActiveAndEnabled() ? MapRect() : std::nullopt;
    // The map's own target supplies the player's position and heading, so without it no icon is
    // placed.
    const bool shown = rect && !rect->Empty() && view->target;
    if (!shown) {
        PlaceAt(mapPlayer.Get(), {}, false);
        PlaceAt(mapTarget.Get(), {}, false);
        for (const Ref<GameObject>& icon : mapZones) PlaceAt(icon.Get(), {}, false);
        return;
    }
    // Pixels per metre: a map 200 pixels tall with height 100 gives 100 / 50 = 2. The lower bound
    // of 1 prevents a division by zero.
    const float mapScale = rect->size().y * 0.5f / std::max(view->height * 0.5f, 1.0f);
    if (GameObject* player = mapPlayer.Get()) {
        const Transform* car = view->target.Get();
        PlaceOnMap(player, *view, *rect, car->position(), mapScale);
        // The arrow points the way the car faces, as the map shows it.
        const glm::vec3 ahead = glm::inverse(view->transform()->rotation()) * car->forward();
        // Same turn convention as in EdgePoint: zero is up on the map, positive is
        // counter-clockwise.
        const float angle = std::atan2(-ahead.x, ahead.y);
        player->transform()->SetLocalRotation(glm::angleAxis(angle, glm::vec3(0, 0, 1)));
    }
    if (GameObject* icon = mapTarget.Get()) {
        if (target.object)
            PlaceOnMap(icon, *view, *rect, target.object->transform()->position(), mapScale);
        else
            PlaceAt(icon, {}, false);
        if (Image* image = icon->GetComponent<Image>(); image && target.object)
            image->color = target.chase ? chaseColor : bayColor;
    }
    // Icon i always belongs to zone i, so a zone that goes inactive leaves its icon hidden and the
    // others keep theirs. Zones beyond the number of icons are not drawn.
    for (size_t i = 0; i < mapZones.size(); ++i) {
        GameObject* icon = mapZones[i].Get();
        GameObject* zone = i < zones_.size() ? zones_[i].Get() : nullptr;
        const bool zoneShown = zone && zone->activeInHierarchy();
        if (!zoneShown) {
            PlaceAt(icon, {}, false);
            continue;
        }
        // A zone off the map shows nothing rather than a misleading pin at the edge.
        const glm::vec3 local = glm::inverse(view->transform()->rotation()) *
                                (zone->transform()->position() - view->transform()->position());
        // The same projection as in PlaceOnMap, but without the clamp to the rim.
        const glm::vec2 p = rect->center() + glm::vec2(local.x, local.y) * mapScale;
        const UIRect inner{rect->min + glm::vec2(10.0f), rect->max - glm::vec2(10.0f)};
        PlaceAt(icon, p, inner.Contains(p));
    }
}

// Only the public fields are registered; the lists gathered in Start and the per-frame state are
// not.
GAME_REGISTER_COMPONENT(LevelHud) {
    t.Field("objective", &LevelHud::objective)
        .Field("timePlate", &LevelHud::timePlate)
        .Field("catchMeter", &LevelHud::catchMeter)
        .Field("map", &LevelHud::map)
        .Field("mapFrame", &LevelHud::mapFrame)
        .Field("targetMarker", &LevelHud::targetMarker)
        .Field("edgeArrow", &LevelHud::edgeArrow)
        .Field("targetDistance", &LevelHud::targetDistance)
        .Field("mapPlayer", &LevelHud::mapPlayer)
        .Field("mapTarget", &LevelHud::mapTarget)
        .Field("mapZones", &LevelHud::mapZones)
        .Field("bayColor", &LevelHud::bayColor)
        .Field("chaseColor", &LevelHud::chaseColor)
        .Field("lowTime", &LevelHud::lowTime)
        .Field("plateColor", &LevelHud::plateColor)
        .Field("lowTimeColor", &LevelHud::lowTimeColor);
}
