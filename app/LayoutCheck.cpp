// The layout check over scenes: exploring the states a scene can show and reading each
// one's rectangles at every screen shape.
#include "app/LayoutCheck.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "app/EngineSetup.h"
#include "app/VehicleHud.h"
#include "core/Engine.h"
#include "core/FrameClock.h"
#include "core/GameObject.h"
#include "core/IAppServices.h"
#include "core/IPreferences.h"
#include "core/Render.h"
#include "core/RunStart.h"
#include "core/Transform.h"
#include "core/UISystem.h"
#include "level/gameManager.h"
#include "platform/physics/VehicleController.h"
#include "platform/render/FontAtlas.h"
#include "platform/ui/Minimap.h"

// Finds the screens a scene can show by pressing its buttons breadth-first, and reports widgets
// and texts a player could not use or read. CheckSceneLayout holds the queue of press paths; Reach
// replays one path in an engine of its own, since a reached state is rebuilt and never rewound. A
// path that shows a new set of panels goes to CheckAtEveryShape, which changes the screen size and
// banner without stepping the game and calls CheckScreen for each shape. CheckScreen leaves a
// finding's state and shape empty, and CheckAtEveryShape fills them in.
std::string LayoutFinding::Text() const {
    return scene + " [" + state + "] " + shape + ": " + object + ": " + reason;
}

std::string ScreenShape::Name() const {
    return std::to_string(width) + "x" + std::to_string(height) + (banner ? " banner" : "");
}

const std::vector<ScreenShape>& LayoutShapes() {
    static const std::vector<ScreenShape> shapes = {
        {1280, 720, false}, {1280, 720, true}, {1560, 720, false},
        {1560, 720, true},  {960, 720, false}, {960, 720, true},
    };
    return shapes;
}

namespace {

std::string RectText(const UIRect& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.0f,%.0f)-(%.0f,%.0f)", r.min.x, r.min.y, r.max.x, r.max.y);
    return buf;
}

// Rectangles that do not meet give a min beyond the max: spans 0 to 10 and 20 to 30 give min 20,
// max 10. Callers must test the result before using it as an area.
UIRect Intersect(const UIRect& a, const UIRect& b) {
    return {glm::max(a.min, b.min), glm::min(a.max, b.max)};
}

// The walk starts at the object itself, so an object counts as below itself. HiddenBy relies on
// this when it looks for a panel around the covering object.
bool IsBelow(const GameObject& object, const GameObject& ancestor) {
    for (const Transform* t = object.transform(); t; t = t->parent())
        if (t->gameObject() == &ancestor) return true;
    return false;
}

// What hides the UI drawn before it: an image drawn at least half opaque, or a minimap view.
bool Hides(const UISystem::Placed& p) {
    for (auto& c : p.object->components()) {
        if (!c->IsAlive()) continue;
        // Both alphas count: an image of alpha 0.8 in a group at 0.6 is drawn at 0.48 and hides
        // nothing.
        if (auto* img = dynamic_cast<const Image*>(c.get()); img && img->isActiveAndEnabled())
            if (img->color.a * p.alpha >= 0.5f) return true;
        if (auto* map = dynamic_cast<const Minimap*>(c.get()); map && map->isActiveAndEnabled()) return true;
    }
    return false;
}

// A minimap without a RectPlacement covers only the default rectangle derived from its placed one;
// anything else covers the whole placed rectangle.
UIRect DrawnRect(const UISystem::Placed& p) {
    if (const Minimap* map = p.object->GetComponent<Minimap>();
        map && !p.object->GetComponent<RectPlacement>())
        return Minimap::DefaultRect(p.rect);
    return p.rect;
}

// Whether any of a grid of points of the rectangle is drawn by the object itself, not
// hidden by what is drawn after it (its own children excepted).
bool ShowsThrough(const std::vector<UISystem::Placed>& placed, size_t index, const UIRect& rect,
                  const UIRect& screen) {
    // Only the part on the screen is sampled, so a widget hanging over the edge is judged by what
    // is left of it.
    const UIRect r = Intersect(rect, screen);
    if (r.Empty()) return false;
    const GameObject& self = *placed[index].object;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            // The points are cell centres, at 0.1, 0.3, 0.5, 0.7 and 0.9 of each side: for a width
            // of 100 they lie 10, 30, 50, 70 and 90 in.
            const glm::vec2 p = r.min + r.size() * glm::vec2((i + 0.5f) / 5.0f, (j + 0.5f) / 5.0f);
            bool hidden = false;
            // The list is in drawing order, so only later entries can cover this one. The search
            // for a cover stops at the first found.
            for (size_t k = index + 1; k < placed.size() && !hidden; ++k)
                hidden =
                    !IsBelow(*placed[k].object, self) && Hides(placed[k]) && DrawnRect(placed[k]).Contains(p);
            if (!hidden) return true;
        }
    }
    return false;
}

// One active and enabled Selectable is enough; a disabled one does not make the object a widget.
bool IsInteractive(const GameObject& go) {
    for (Selectable* s : go.GetComponents<Selectable>())
        if (s->isActiveAndEnabled()) return true;
    return false;
}

// A dialog, a popup or a full screen: something that may cover the HUD on purpose.
bool IsPanel(const UIRect& r, glm::vec2 screen) {
    // A tenth of the screen's area or more: at 1280x720 the limit is 92160, so 400x240 (96000) is
    // a panel and 300x200 (60000) is not.
    return r.size().x * r.size().y >= screen.x * screen.y * 0.1f;
}

// What hides a point of an object: the topmost thing drawn after it (not inside it).
const GameObject* HiddenBy(const std::vector<UISystem::Placed>& placed, size_t index, glm::vec2 point,
                           glm::vec2 screen) {
    const GameObject& self = *placed[index].object;
    // Counts down from the top of the drawing order and stops after index + 1: with five entries
    // and index 2 it visits 4, then 3.
    for (size_t k = placed.size(); k-- > index + 1;) {
        if (IsBelow(*placed[k].object, self) || !Hides(placed[k]) || !DrawnRect(placed[k]).Contains(point))
            continue;
        // A button of a popup over it hides it as the popup does: on purpose.
        for (size_t a = index + 1; a <= k; ++a)
            if (IsBelow(*placed[k].object, *placed[a].object) && Hides(placed[a]) &&
                IsPanel(DrawnRect(placed[a]), screen) && DrawnRect(placed[a]).Contains(point))
                return nullptr;
        return IsPanel(DrawnRect(placed[k]), screen) ? nullptr : placed[k].object;
    }
    // Null also stands for a cover that is there on purpose, so callers cannot read it as
    // "visible".
    return nullptr;
}

// Two rectangles that share more than a sliver.
bool Overlap(const UIRect& a, const UIRect& b) {
    // More than one pixel on both axes, so widgets that merely share an edge, or differ by
    // rounding, do not overlap.
    const UIRect i = Intersect(a, b);
    return i.size().x > 1.0f && i.size().y > 1.0f;
}
}  // namespace

// One pass in drawing order judges each widget and text by itself and gathers the visible widgets;
// the pairs and the overlay controls are then compared with that list. An engine without a
// UISystem gives no findings.
std::vector<LayoutFinding> CheckScreen(Engine& engine, const FontAtlas& font,
                                       const std::vector<OverlayControl>& overlay) {
    std::vector<LayoutFinding> out;
    UISystem* ui = engine.GetService<UISystem>();
    if (!ui) return out;
    const glm::vec2 size = ui->ScreenSize();
    const UIRect screen{{0.0f, 0.0f}, size};
    const auto band = ui->BannerBand();
    const std::vector<UISystem::Placed> placed = ui->LayOut();
    // State and shape stay empty here, because only the caller knows how the screen was reached.
    auto find = [&](const GameObject& go, std::string reason) {
        out.push_back({engine.ActiveScene(), {}, {}, go.Path(), std::move(reason)});
    };

    struct Widget {
        std::string path;
        UIRect rect;
        const GameObject* object;
    };
    std::vector<Widget> shown;
    for (size_t i = 0; i < placed.size(); ++i) {
        const UISystem::Placed& p = placed[i];
        const GameObject& go = *p.object;
        if (p.catchesPointer && IsInteractive(go)) {
            const UIRect r = p.rect;
            const UIRect inside = Intersect(r, screen);
            if (inside.Empty()) continue;  // wholly off the screen: nobody sees it either
            // The middle point of the sample grid is the centre asked about below, so a widget
            // that shows nowhere has a cover at that point. HiddenBy then tells a small cover,
            // which is reported, from a panel, which is not.
            if (!ShowsThrough(placed, i, r, screen)) {
                // Under a dialog it is out of play; under a small thing drawn over it, lost.
                if (const GameObject* by = HiddenBy(placed, i, inside.center(), size))
                    find(go, "is hidden under " + by->Path());
                // A hidden widget stays out of `shown`; otherwise each button under a dialog would
                // be reported as overlapping the dialog's own buttons.
                continue;
            }
            // Half a pixel of slack absorbs rounding: on a 1280 wide screen a right edge at 1280.4
            // passes and one at 1281 is reported.
            if (r.min.x < -0.5f || r.min.y < -0.5f || r.max.x > size.x + 0.5f || r.max.y > size.y + 0.5f)
                find(go, "runs off the screen " + RectText(r));
            if (band && Overlap(r, *band)) find(go, "lies under the banner band " + RectText(r));
            shown.push_back({go.Path(), r, &go});
        }
        if (const Text* text = go.GetComponent<Text>();
            text && text->isActiveAndEnabled() && !text->text.empty() && text->color.a * p.alpha > 0.0f) {
            // Text that is wholly covered or off the screen cannot be read anyway, so its fit does
            // not matter.
            if (!ShowsThrough(placed, i, p.rect, screen)) continue;
            std::vector<std::string_view> lines;
            // The rectangle is already in screen units, so the font size is scaled to match: size
            // 40 at scale 1.5 is measured as 60.
            const FontAtlas::Fit fit = font.FitText(text->text, p.rect.size(),
                                                    static_cast<float>(text->fontSize) * p.scale.y, lines);
            if (!fit.fits) find(go, "clips its text \"" + text->text + "\" in " + RectText(p.rect));
        }
    }
    // Starting b after a compares each pair once and never a widget with itself; the finding goes
    // to the one drawn first.
    for (size_t a = 0; a < shown.size(); ++a)
        for (size_t b = a + 1; b < shown.size(); ++b) {
            // A widget inside another shares its area by design.
            if (IsBelow(*shown[b].object, *shown[a].object) || IsBelow(*shown[a].object, *shown[b].object))
                continue;
            if (Overlap(shown[a].rect, shown[b].rect)) find(*shown[a].object, "overlaps " + shown[b].path);
        }
    // Controls drawn over the UI: clear of the widgets, and never over a dialog.
    for (const OverlayControl& c : overlay) {
        for (const Widget& w : shown)
            if (Overlap(c.rect, w.rect))
                out.push_back({engine.ActiveScene(), {}, {}, c.name, "overlaps " + w.path});
        for (const UISystem::Placed& p : placed)
            if (Hides(p) && IsPanel(DrawnRect(p), size) && Overlap(c.rect, DrawnRect(p))) {
                out.push_back(
                    {engine.ActiveScene(), {}, {}, c.name, "is drawn over the panel " + p.object->Path()});
                // One panel is enough: the control is reported once, against the first such panel
                // in drawing order.
                break;
            }
        if (band && Overlap(c.rect, *band))
            out.push_back({engine.ActiveScene(), {}, {}, c.name, "lies under the banner band"});
    }
    return out;
}

namespace {

// The driving controls the window draws over the game while a player's car drives.
std::vector<OverlayControl> DrivingControls(Engine& engine) {
    // The list is empty while the controls are not shown, which leaves CheckScreen with the UI
    // alone to judge.
    std::vector<OverlayControl> out;
    if (!VehicleHud::ControlsShown(engine)) return out;
    // Laid out for the current screen size, so the size must be set before this is called for a
    // shape.
    const VehicleHud::Layout l = VehicleHud::LayoutFor(glm::vec2(RenderSettings::Of(engine).screenSize()));
    out = {{"VehicleHud GAS", l.gas}, {"VehicleHud BRAKE", l.brake}, {"VehicleHud BOOST", l.boost}};
    // Gas, brake and boost are there for each control type; only the steering differs, and tilt
    // adds no rectangle.
    switch (VehicleController::controlType) {
        case MobileControlType::TouchButtons:
            out.push_back({"VehicleHud <", l.left});
            out.push_back({"VehicleHud >", l.right});
            break;
        case MobileControlType::SteeringWheel:
            out.push_back({"VehicleHud wheel", l.wheel});
            break;
        case MobileControlType::Tilt:
            break;
    }
    return out;
}

// One way to a state: presses of widgets by path, or a moment set up in code.
struct Step {
    // Shown in the state's name, joined to the other steps by " > ".
    std::string label;
    std::string click;                  // object path of the widget to press
    std::function<void(Engine&)> call;  // else this
    float seconds = 0.5f;               // frames run after it
};

// Carries the live engine to the caller, who may read it further. It stands at the wanted state
// only when `left` is false and `error` is empty.
struct Reached {
    std::unique_ptr<Engine> engine;
    bool left = false;  // a step loaded a scene or quit: the state belongs elsewhere
    std::string error;
};

// Rounds to whole frames: 0.5 s runs 30, 0.2 s runs 12 and 0 runs none.
void RunSeconds(Engine& e, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) e.Step(1.0f / 60.0f);
}

// Replays the steps from a new engine. It stops at the first step that fails or leaves the scene,
// so later steps never act on the wrong screen.
Reached Reach(const std::string& scene, const LayoutCheckOptions& options, const std::vector<Step>& steps,
              const std::map<std::string, int>& prefs) {
    Reached r;
    EngineOptions o;
    o.memoryPrefs = true;
    o.assetsDir = options.assetsDir;
    o.networkReachable = false;
    o.settingOverrides = options.settingOverrides;
    r.engine = CreateEngine(o);
    Engine& e = *r.engine;
    // Set before the run starts, so that the scene already finds them while it loads.
    for (const auto& [key, value] : prefs) e.Prefs().SetInt(key, value);
    // As a run of the game starts: the run-wide objects first, then the scene.
    if (std::string err = StartRun(e, scene); !err.empty()) {
        r.error = err;
        return r;
    }
    int loads = 0;
    // Added after the starting load, so any count above zero means that a step loaded a scene.
    e.AddSceneLoadedListener([&loads](const std::string&) { ++loads; });
    // Gives the scene half a second to settle before the first press.
    RunSeconds(e, 0.5f);
    for (const Step& s : steps) {
        if (!s.click.empty()) {
            GameObject* go = e.FindByPath(s.click);
            Selectable* widget = go ? go->GetComponent<Selectable>() : nullptr;
            UISystem* ui = e.GetService<UISystem>();
            // The press goes through the UISystem and must be accepted as a player's would be. The
            // button was pressable when the path was recorded, so a refusal means the replay went
            // differently.
            if (!widget || !ui || ui->Click(widget) != ClickResult::Clicked) {
                r.error = "cannot press " + s.click + " again";
                return r;
            }
        } else if (s.call) {
            s.call(e);
        }
        RunSeconds(e, s.seconds);
        // Checked after the step's frames, so a load or quit that comes some frames after the
        // press is caught too.
        if (loads > 0 || (e.App() && e.App()->QuitRequested())) {
            r.left = true;
            return r;
        }
    }
    return r;
}

// The panels shown: every shown UI object with an image and something inside it.
std::string StateKey(Engine& e) {
    // A set keeps the paths sorted and single, so the key does not depend on drawing order.
    std::set<std::string> panels;
    if (UISystem* ui = e.GetService<UISystem>())
        for (const UISystem::Placed& p : ui->LayOut())
            if (p.object->GetComponent<Image>() && !p.object->transform()->children().empty())
                panels.insert(p.object->Path());
    std::string key;
    for (const std::string& p : panels) key += p + "\n";
    return key;
}

// Two presses labelled Shop and Back give "Shop > Back".
std::string StateName(const std::vector<Step>& steps) {
    if (steps.empty()) return "start";
    std::string name;
    for (const Step& s : steps) name += (name.empty() ? "" : " > ") + s.label;
    return name;
}

void CheckAtEveryShape(Engine& e, const FontAtlas& font, const std::string& state,
                       std::vector<LayoutFinding>& out) {
    UISystem* ui = e.GetService<UISystem>();
    RenderSettings& rs = RenderSettings::Of(e);
    // Kept to be put back at the end, since CheckSceneLayout goes on to read the pressable buttons
    // from this same engine.
    const glm::ivec2 before = rs.screenSize();
    for (const ScreenShape& shape : LayoutShapes()) {
        // Size and banner come first: both the driving controls and the UI layout below are worked
        // out from them.
        rs.SetScreenSize(shape.width, shape.height);
        if (ui) ui->AssumeBanner(shape.banner);
        for (LayoutFinding f : CheckScreen(e, font, DrivingControls(e))) {
            f.state = state;
            f.shape = shape.Name();
            out.push_back(std::move(f));
        }
    }
    rs.SetScreenSize(before.x, before.y);
    // An empty value ends the assumption, which a plain false would not do.
    if (ui) ui->AssumeBanner(std::nullopt);
}

// The buttons a player can press now, at the reference shape without a banner.
std::vector<std::string> PressableButtons(Engine& e) {
    std::vector<std::string> out;
    UISystem* ui = e.GetService<UISystem>();
    if (!ui) return out;
    for (Button* b : e.FindObjectsOfType<Button>())
        if (ui->CanClick(b) == ClickResult::Clicked) out.push_back(b->gameObject()->Path());
    // A fixed order makes the exploration repeatable, including which states are reached before
    // maxStates stops it.
    std::sort(out.begin(), out.end());
    return out;
}

// The gameplay moments that no button of the start reaches.
std::vector<std::pair<std::vector<Step>, std::map<std::string, int>>> GameplayMoments() {
    // Looked up when a step runs, not when it is built: the steps are made before their engine
    // exists. The callers below check for null.
    auto gm = [](Engine&) { return gameManager::instance.Get(); };
    const Step complete{"level complete",
                        {},
                        [gm](Engine& e) {
                            if (auto* g = gm(e)) g->OnLevelComplete();
                        },
                        2.5f};
    const Step fail{"level failed",
                    {},
                    [gm](Engine& e) {
                        if (auto* g = gm(e)) g->OnLevelFail();
                    },
                    1.5f};
    // Shows the popup directly instead of through a press. If the path is not found the step
    // changes nothing.
    const Step offer{"rewarded offer",
                     {},
                     [](Engine& e) {
                         if (GameObject* popup = e.FindByPath("/AdsManager/UnlockLevelPopup"))
                             popup->SetActive(true);
                     },
                     0.2f};
    // No frame follows Next(), so the screen is checked just as that call leaves it.
    const Step loading{"loading",
                       {},
                       [gm](Engine& e) {
                           if (auto* g = gm(e)) g->Next();
                       },
                       0.0f};
    // Completing a level is checked at levels 1 and 18, the other moments at level 1 only.
    const std::map<std::string, int> first{{"Level_Number", 1}}, last{{"Level_Number", 18}};
    return {
        {{complete}, first}, {{complete}, last}, {{fail}, first}, {{fail, offer}, first}, {{loading}, first},
    };
}
}  // namespace

std::vector<LayoutFinding> CheckSceneLayout(const std::string& scene, const FontAtlas& font,
                                            const LayoutCheckOptions& options) {
    std::vector<LayoutFinding> out;
    const bool gameplay = scene == "GamePlay";
    const std::map<std::string, int> startPrefs =
        gameplay ? std::map<std::string, int>{{"Level_Number", 1}} : std::map<std::string, int>{};

    std::set<std::string> seen;
    // Starts with one empty path, the scene as it opens. Taking from the front and adding at the
    // back tries shorter paths first, so a state is named by one of its shortest ways in.
    std::deque<std::vector<Step>> queue{{}};
    int states = 0;
    // The limit counts distinct states checked, not engines started: paths that fail, leave the
    // scene or repeat a state are not counted.
    while (!queue.empty() && states < options.maxStates) {
        std::vector<Step> path = std::move(queue.front());
        queue.pop_front();
        Reached r = Reach(scene, options, path, startPrefs);
        if (!r.error.empty()) {
            // A path that fails becomes a finding itself, and the rest of the queue still runs.
            out.push_back({scene, StateName(path), {}, scene, r.error});
            continue;
        }
        if (r.left) continue;
        // A repeated set of panels is neither checked nor extended. A path such as "Shop > Back"
        // that ends on the opening panels stops here, which keeps the search from going in
        // circles.
        if (!seen.insert(StateKey(*r.engine)).second && !path.empty()) continue;
        ++states;
        CheckAtEveryShape(*r.engine, font, StateName(path), out);
        // The deepest states are still checked but not pressed further: with maxDepth 4, a path of
        // four presses is the last.
        if (static_cast<int>(path.size()) >= options.maxDepth) continue;
        for (const std::string& button : PressableButtons(*r.engine)) {
            std::vector<Step> next = path;
            // "/Canvas/Menu/Play" gives "Play". Without a slash, npos + 1 wraps to 0 and the whole
            // name is kept.
            const std::string name = button.substr(button.find_last_of('/') + 1);
            next.push_back({name, button, {}, 0.5f});
            queue.push_back(std::move(next));
        }
    }
    if (gameplay) {
        // These moments run in addition to the search: they are not compared with `seen` and do
        // not count towards maxStates.
        for (const auto& [steps, prefs] : GameplayMoments()) {
            Reached r = Reach(scene, options, steps, prefs);
            if (!r.error.empty()) {
                out.push_back({scene, StateName(steps), {}, scene, r.error});
                continue;
            }
            if (r.left) continue;
            CheckAtEveryShape(*r.engine, font, StateName(steps), out);
        }
    }
    return out;
}
