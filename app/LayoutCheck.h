// The layout check: reads every screen a scene can show from the UI's rectangles (no
// drawing) at several screen shapes, with and without a banner, and names what a player
// could not use or read. It lives in app/ because it drives whole scenes through the
// engine wiring and measures text with the platform's font, which only app/ knows together.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/UI.h"

class Engine;
class FontAtlas;

struct LayoutFinding {
    std::string scene;
    std::string state;   // how the screen was reached: "start", or the presses that led there
    std::string shape;   // "1280x720", with " banner" while a banner shows
    std::string object;  // the object's path
    std::string reason;
    std::string Text() const;
};

struct ScreenShape {
    int width;
    int height;
    bool banner;
    std::string Name() const;
};
// 16:9, 19.5:9 and 4:3 at 720 pixels high, each with and without a banner.
const std::vector<ScreenShape>& LayoutShapes();

// Something drawn over the UI that the player presses too (the driving controls).
struct OverlayControl {
    std::string name;
    UIRect rect;
};

// The findings on the screen as it is now, at the engine's screen size and banner state:
// a shown, interactive widget off the screen, under the banner band, or overlapping
// another one; a text its rectangle clips; an overlay control drawn over a dialog.
std::vector<LayoutFinding> CheckScreen(Engine& engine, const FontAtlas& font,
                                       const std::vector<OverlayControl>& overlay = {});

struct LayoutCheckOptions {
    std::string assetsDir;                      // empty: the game's own
    std::vector<std::string> settingOverrides;  // "NAME=VALUE", for each engine the check starts
    int maxStates = 40;                         // per scene, a guard against a state explosion
    int maxDepth = 4;                           // presses from the start
};

// Every state of a scene reached by pressing its widgets breadth-first from its start
// (a state is the set of panels shown), plus, in the gameplay scene, the moments no button
// reaches from the start (each result dialog, the rewarded offer, loading), checked at
// every shape of LayoutShapes().
std::vector<LayoutFinding> CheckSceneLayout(const std::string& scene, const FontAtlas& font,
                                            const LayoutCheckOptions& options);
