// Ad banner and full-screen ad drawing.
#include "platform/render/AdOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/IAdNetworkSdk.h"
#include "core/UISystem.h"
#include "platform/render/FontAtlas.h"
#include "platform/render/UiDrawList.h"

// Turns the ad network's current state into rectangles and text appended to a draw list. Draw gets
// its places from LayoutFor, then shows a covering ad or the banner but not both, because the
// covering branch returns early. Y runs upward, so on a 1280 by 720 screen the close button spans
// (1190, 630) to (1260, 700), near the top right corner.
AdOverlay::Layout AdOverlay::LayoutFor(glm::vec2 s) {
    Layout l;
    l.banner = UISystem::BannerBandFor(s);
    l.panel = {{0.0f, 0.0f}, s};
    l.close = {{s.x - 90.0f, s.y - 90.0f}, {s.x - 20.0f, s.y - 20.0f}};
    return l;
}

void AdOverlay::Draw(const IAdNetworkSdk& ads, glm::vec2 screen, const FontAtlas* font, UiDrawList& list) {
    const Layout l = LayoutFor(screen);
    list.SetSource(nullptr);
    const glm::vec4 ink{1.0f, 1.0f, 1.0f, 1.0f};
    if (const auto cover = ads.Covering()) {
        list.AddRect(l.panel, {0.05f, 0.06f, 0.1f, 0.97f}, nullptr);
        const UIRect card{screen * 0.5f - glm::vec2(360, 200), screen * 0.5f + glm::vec2(360, 200)};
        list.AddRect(card, {0.2f, 0.45f, 0.85f, 1.0f}, nullptr);
        if (font) {
            const bool rewarded = cover->format == AdFormat::Rewarded;
            list.AddText(*font, rewarded ? "Rewarded video" : "Advertisement",
                         {card.min + glm::vec2(0, 250), card.max}, 48.0f, TextAlignment::Center, ink);
            list.AddText(*font, cover->unitId, {card.min + glm::vec2(0, 140), card.max - glm::vec2(0, 160)},
                         22.0f, TextAlignment::Center, ink);
            if (rewarded) {
                char line[64];
                if (cover->rewardEarned) {
                    std::snprintf(line, sizeof line, "Reward earned");
                } else {
                    // Rounding up keeps "1 s" on show until the time has really run out: 0.2 left
                    // reads 1, and a countdown below zero reads 0.
                    std::snprintf(line, sizeof line, "Reward in %d s",
                                  static_cast<int>(std::ceil(std::max(0.0, cover->rewardCountdown))));
                }
                list.AddText(*font, line, {card.min, card.max - glm::vec2(0, 260)}, 30.0f,
                             TextAlignment::Center, ink);
            }
        }
        if (cover->closeButton) {
            list.AddRect(l.close, {0.9f, 0.9f, 0.9f, 1.0f}, nullptr);
            if (font)
                list.AddText(*font, "X", l.close, 40.0f, TextAlignment::Center, {0.1f, 0.1f, 0.1f, 1.0f});
        }
        return;
    }
    if (ads.BannerVisible()) {
        list.AddRect(l.banner, {0.95f, 0.95f, 0.9f, 1.0f}, nullptr);
        if (font)
            list.AddText(*font, "Advertisement", l.banner, std::min(28.0f, l.banner.size().y * 0.6f),
                         TextAlignment::Center, {0.2f, 0.2f, 0.2f, 1.0f});
    }
}
