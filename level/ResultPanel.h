// What a result dialog tells the player beside the level controller's figures: stars for
// the reward tier that was paid (3, 2 or 1) on the completion dialogs, and why the level
// was lost on the failure dialog. It reads the level controller when its dialog shows.
#pragma once
#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <vector>

#include "core/Component.h"

class Image;
class Text;
struct Sprite;
class gameManager;

class ResultPanel : public Behaviour {
public:
    std::vector<Ref<Image>> stars;  // lit from the left, one per tier step
    Ref<Text> reason;               // the failure's cause
    glm::vec4 litColor{1.0f, 0.8f, 0.15f, 1.0f};
    glm::vec4 dimColor{0.3f, 0.3f, 0.35f, 0.8f};

    void OnEnable() override;

    // 3 for the top tier's figure "100", 2 for "50", 1 for "25", 0 for anything else.
    static int StarsForFigure(const std::string& figure);
    // The text table's key of why the level failed: three hits, the countdown ran out, or
    // (what is left) a forbidden zone.
    static std::string FailureKey(const gameManager& gm);
    // A five-pointed star, white on clear, for the star images.
    static std::shared_ptr<Sprite> StarSprite();

private:
    // Saves the stars won on this level when they beat the best so far.
    void KeepBestStars(const gameManager& gm, int stars);
};
