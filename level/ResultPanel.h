// What a result dialog tells the player beside the level controller's figures: stars for
// the reward tier that was paid (3, 2 or 1) on the completion dialogs, and why the level
// was lost on the failure dialog; and the figures (the reward, the cash) counting up from
// zero beside their labels. It reads the level controller when its dialog shows.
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
    // Each figure the level controller wrote (kept as it is, not drawn) and the text that
    // shows it counting up, pair by pair.
    std::vector<Ref<Text>> figures;
    std::vector<Ref<Text>> shownFigures;
    float countSeconds = 1.0f;  // real seconds: the dialog may show while the game is paused
    glm::vec4 litColor{1.0f, 0.8f, 0.15f, 1.0f};
    glm::vec4 dimColor{0.3f, 0.3f, 0.35f, 0.8f};

    void OnEnable() override;
    void Update() override;

    // The figure shown `elapsed` seconds into a count of `seconds` up to `target`.
    static long CountedUp(long target, float elapsed, float seconds);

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
    void ShowCount();
    std::vector<long> targets_;  // per figure; negative: not a number, shown as written
    float elapsed_ = 0.0f;
    bool counting_ = false;
};
