// What the ad network puts on the screen, drawn over the game: the banner strip while
// one is shown, and a full-screen ad with its reward countdown and close button while
// one covers the screen. The window runner hit-tests the same layout: a tap on the
// banner is the banner's (an ad click), never the game's.
#pragma once
#include <glm/vec2.hpp>

#include "core/UI.h"

class FontAtlas;
class IAdNetworkSdk;
class UiDrawList;

class AdOverlay {
public:
    struct Layout {
        UIRect banner;  // along the top edge, where the UI keeps a band free for it
        UIRect panel;   // the full-screen ad
        UIRect close;   // its close button, top right
    };
    static Layout LayoutFor(glm::vec2 screen);
    // Appends what the network shows now; nothing when it shows nothing.
    static void Draw(const IAdNetworkSdk& ads, glm::vec2 screen, const FontAtlas* font, UiDrawList& list);
};
