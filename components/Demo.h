// The sound-and-sprite demo screen: keys 1 to 6 trigger a jump, a power-up, a game-over
// tumble, a laser shot, a spinning coin and an explosion, each with the next of its 30 sounds.
#pragma once
#include <memory>
#include <vector>

#include "core/AudioSource.h"
#include "core/Component.h"
#include "core/Render.h"
#include "core/Transform.h"

// Holds the assets of six effects and the progress they keep between frames; Update is the entry
// point and passes this state to the private steps. Where an effect has an ani flag, it marks a
// run under way, and the matching delay counts down the seconds to the next change. A sound index
// points at the clip to play next. The Refs may be empty, and the steps test them before use.
class Demo : public Behaviour {
public:
    using Clips = std::vector<std::shared_ptr<const AudioClip>>;
    using Sprites = std::vector<std::shared_ptr<Sprite>>;

    Ref<AudioSource> audioSource;
    Clips jumpSounds;
    Sprites playerSprites;
    Ref<GameObject> player;
    Ref<SpriteRenderer> playerSpriteRenderer;
    // Vertical speed in units per second: a jump sets 5, the fall is held at -3.
    float playerGravity = 0.0f;
    float gravityMulti = 15.0f;
    int jumpSoundIndex = 0;
    Clips explosionSounds;
    Sprites explosionSprites;
    Ref<SpriteRenderer> explosionSpriteRenderer;
    // -1 from the press until the first sprite shows.
    int explosionSpriteIndex = 0;
    int explosionSoundIndex = 0;
    bool aniExplosion = false;
    float aniExplosionDelay = 0.0f;
    Clips coinSounds;
    Sprites coinSprites;
    Ref<SpriteRenderer> coinSpriteRenderer;
    int coinSpriteIndex = 0;
    int coinSoundIndex = 0;
    bool aniCoin = false;
    float aniCoinDelay = 0.0f;
    Clips powerUpSounds;
    Sprites powerUpSprites;
    Ref<SpriteRenderer> powerUpSpriteRenderer;
    int powerUpSoundIndex = 0;
    bool aniPowerUp = false;
    float aniPowerUpDelay = 0.0f;
    Clips gameOverSounds;
    Sprites gameOverSprites;
    Ref<SpriteRenderer> gameOverSpriteRenderer;
    Ref<GameObject> gameOverGo;
    bool aniGameOver = false;
    float aniGameOverDelay = 0.0f;
    // Vertical speed of the tumble, from 9 down to no less than -12.
    float gameOverGravity = 0.0f;
    float gameOverGravityMulti = 25.0f;
    int gameOverSoundIndex = 0;
    Clips laserSounds;
    TemplateRef laserTemplate;
    Ref<Transform> laserSpawnPosition;
    int laserSoundIndex = 0;
    // Shots in flight; an entry whose object is gone is dropped at the start of Shots.
    std::vector<Ref<GameObject>> laserShots;

    void Update() override;

private:
    void GameOver(float dt, bool pressed);
    void PowerUp(float dt, bool pressed);
    // The coin and the explosion: frame by frame, `frameTime` seconds each.
    void Strip(float dt, bool pressed, bool& running, float& delay, int& index, const Sprites& sprites,
               SpriteRenderer* renderer, float frameTime, bool emptyAfter, Clips& sounds, int& soundIndex);
    void Player(float dt, bool held);
    void Shots(float dt, bool pressed);
    void PlayNext(const Clips& sounds, int& index);
    static void Show(SpriteRenderer* renderer, const Sprites& sprites, size_t i);
};
