// Stars and failure causes on the result dialogs.
#include "level/ResultPanel.h"

#include <cmath>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IPreferences.h"
#include "core/TextTable.h"
#include "core/Texture.h"
#include "core/UI.h"
#include "level/gameManager.h"
#include "saved/SaveKeys.h"

// The match is on the exact text of the level controller's coin label, so any change to how that
// label is written, even an added space, yields 0 stars.
int ResultPanel::StarsForFigure(const std::string& figure) {
    if (figure == "100") return 3;
    if (figure == "50") return 2;
    if (figure == "25") return 1;
    return 0;
}

std::string ResultPanel::FailureKey(const gameManager& gm) {
    // The order decides between causes: a third hit wins even when the countdown has also reached
    // zero.
    if (gm.hitCount() >= 3) return "result.fail.hits";
    const int level = gm.LevelNumber;
    // A level without a countdown can't report a timeout, even if gameTime is 0.
    const bool timed = level >= 0 && level < static_cast<int>(gm.AllLevelsData.size()) &&
                       gm.AllLevelsData[static_cast<size_t>(level)].IfLevelConsistTime;
    if (timed && gm.gameTime <= 0.0f) return "result.fail.timeout";
    return "result.fail.zone";
}

std::shared_ptr<Sprite> ResultPanel::StarSprite() {
    // Drawn on the first call only; every later caller shares the same sprite.
    static const std::shared_ptr<Sprite> star = [] {
        constexpr int kSize = 64;
        constexpr float kPi = 3.14159265f;
        // The ten corners, outer and inner by turns, pointing up.
        float px[10], py[10];
        // Corners are 36 degrees apart, starting straight up. Even ones lie 30.72 pixels from the
        // middle, odd ones 12.8. The sine is subtracted because rows count downwards.
        for (int i = 0; i < 10; ++i) {
            const float r = (i % 2 == 0 ? 0.48f : 0.2f) * kSize,
                        a = kPi * 0.5f + static_cast<float>(i) * kPi / 5.0f;
            px[i] = kSize * 0.5f + r * std::cos(a);
            py[i] = kSize * 0.52f - r * std::sin(a);
        }
        auto texture = std::make_shared<Texture>();
        texture->width = texture->height = kSize;
        texture->name = "Star";
        texture->rgba.assign(kSize * kSize * 4, 0);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // Four samples a pixel, for a soft edge.
                int inside = 0;
                for (int s = 0; s < 4; ++s) {
                    const float sx = static_cast<float>(x) + 0.25f + 0.5f * static_cast<float>(s % 2);
                    const float sy = static_cast<float>(y) + 0.25f + 0.5f * static_cast<float>(s / 2);
                    bool in = false;
                    // Even-odd test: each edge crossed to the right of the sample flips the
                    // result. j trails i and starts at 9 to close the outline. The first condition
                    // rules out level edges, so the division never has a zero divisor.
                    for (int i = 0, j = 9; i < 10; j = i++)
                        if ((py[i] > sy) != (py[j] > sy) &&
                            sx < (px[j] - px[i]) * (sy - py[i]) / (py[j] - py[i]) + px[i])
                            in = !in;
                    inside += in ? 1 : 0;
                }
                uint8_t* p = &texture->rgba[static_cast<size_t>((y * kSize + x) * 4)];
                p[0] = p[1] = p[2] = 255;
                // Coverage becomes alpha: two samples of four give 510 / 4 = 127. The colour stays
                // white throughout, so the tint set in OnEnable decides the look.
                p[3] = static_cast<uint8_t>(inside * 255 / 4);
            }
        auto sprite = Sprite::FromTexture(texture);
        sprite->name = "Star";
        return sprite;
    }();
    return star;
}

void ResultPanel::KeepBestStars(const gameManager& gm, int stars) {
    // The level cards show the best a player has done on each level, never less.
    if (stars <= 0 || gm.LevelNumber < 0) return;
    IPreferences& prefs = engine().Prefs();
    // The key combines the stored scene number with the level, so the same level number in another
    // scene keeps its own record.
    const std::string key = SaveKeys::LevelStars(prefs.GetInt(SaveKeys::SceneNumber), gm.LevelNumber);
    if (prefs.GetInt(key) < stars) prefs.SetInt(key, stars);
}

// The figures are read once per showing, so the coin label must already hold the reward when the
// dialog is enabled.
void ResultPanel::OnEnable() {
    gameManager* gm = gameManager::instance.Get();
    if (!gm) return;
    if (!stars.empty()) {
        const int lit = gm->GetCoinsTxt ? StarsForFigure(gm->GetCoinsTxt->text) : 0;
        for (size_t i = 0; i < stars.size(); ++i) {
            Image* star = stars[i].Get();
            if (!star) continue;
            if (!star->sprite) star->sprite = StarSprite();
            // With lit at 2, indexes 0 and 1 are lit and the rest dimmed. An empty entry is
            // skipped but still uses up its position.
            star->color = static_cast<int>(i) < lit ? litColor : dimColor;
        }
        KeepBestStars(*gm, lit);
    }
    if (Text* why = reason.Get()) why->text = TextTable::Of(engine()).Get(FailureKey(*gm));
}

GAME_REGISTER_COMPONENT(ResultPanel) {
    t.Field("stars", &ResultPanel::stars)
        .Field("reason", &ResultPanel::reason)
        .Field("litColor", &ResultPanel::litColor)
        .Field("dimColor", &ResultPanel::dimColor);
}
