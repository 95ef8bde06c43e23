// The demo screen's frame step, in the order the screen is specified: tumble, power-up,
// coin, explosion, the jumping figure, the shots.
#include "components/Demo.h"

#include <algorithm>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IInput.h"
#include "core/MathUtil.h"
#include "core/Transform.h"

namespace {
// Steps six key-driven effects from one Update, which hands them the frame time and their key
// state. The game-over tumble, the power-up and the two sprite strips first advance a running
// animation and only then look at the press, so a press during a run is ignored, while one in the
// frame that ends it starts the next run. The jump depends on the figure's height instead, and a
// shot can be fired while others fly. Sounds go through PlayNext, and progress is kept in Demo's
// fields between frames.
constexpr int kSoundsPerKind = 30;
}  // namespace

// The index moves on even when no clip was played, and cycles through 0..29 however many more
// clips the list holds. An index outside a list of 30 plays nothing and comes back into range: 40
// gives 0 next, and so does -1.
void Demo::PlayNext(const Clips& sounds, int& index) {
    // Fewer than 30 clips is an authoring fault: that trigger plays nothing.
    if (audioSource && static_cast<int>(sounds.size()) >= kSoundsPerKind && index >= 0 &&
        index < static_cast<int>(sounds.size()))
        audioSource->PlayOneShot(sounds[static_cast<size_t>(index)]);
    index = index + 1 >= kSoundsPerKind ? 0 : index + 1;
}

// A missing renderer or a short sprite list leaves the picture as it was.
void Demo::Show(SpriteRenderer* renderer, const Sprites& sprites, size_t i) {
    if (renderer && i < sprites.size()) renderer->sprite = sprites[i];
}

void Demo::Update() {
    const float dt = engine().Clock().deltaTime();
    IInput* input = engine().Input();
    // Without an input device the keys read as up, so running animations still finish.
    auto down = [&](Key k) { return input && input->GetKeyDown(k); };
    GameOver(dt, down(Key::Alpha3));
    PowerUp(dt, down(Key::Alpha2));
    Strip(dt, down(Key::Alpha5), aniCoin, aniCoinDelay, coinSpriteIndex, coinSprites,
          coinSpriteRenderer.Get(), 0.05f, false, coinSounds, coinSoundIndex);
    Strip(dt, down(Key::Alpha6), aniExplosion, aniExplosionDelay, explosionSpriteIndex, explosionSprites,
          explosionSpriteRenderer.Get(), 0.1f, true, explosionSounds, explosionSoundIndex);
    // GetKey rather than GetKeyDown: while the key is held, the figure jumps again after landing.
    Player(dt, input && input->GetKey(Key::Alpha1));
    Shots(dt, down(Key::Alpha4));
}

void Demo::GameOver(float dt, bool pressed) {
    if (aniGameOver && gameOverGo) {
        gameOverGravity = std::max(gameOverGravity - gameOverGravityMulti * dt, -12.0f);
        Transform& t = *gameOverGo->transform();
        t.SetLocalPosition(t.localPosition() + glm::vec3(0.0f, gameOverGravity * dt, 0.0f));
        t.SetLocalRotation(t.localRotation() * MathUtil::QuatFromEuler(glm::vec3(0.0f, 0.0f, 15.0f * dt)));
        aniGameOverDelay -= dt;
        if (aniGameOverDelay < 0.0f) {
            Show(gameOverSpriteRenderer.Get(), gameOverSprites, 0);
            // With a starting speed of 9, a gameOverGravityMulti of 25 and the floor of -12, two
            // seconds of flight end about 15 units below the start, so the height has to be put
            // back to 0 explicitly.
            t.SetLocalPosition({t.localPosition().x, 0.0f, t.localPosition().z});
            t.SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
            aniGameOver = false;
        }
    }
    if (pressed && !aniGameOver) {
        Show(gameOverSpriteRenderer.Get(), gameOverSprites, 1);
        aniGameOverDelay = 2.0f;
        gameOverGravity = 9.0f;
        aniGameOver = true;
        PlayNext(gameOverSounds, gameOverSoundIndex);
    }
}

void Demo::PowerUp(float dt, bool pressed) {
    if (aniPowerUp) {
        aniPowerUpDelay -= dt;
        if (aniPowerUpDelay < 0.0f) {
            Show(powerUpSpriteRenderer.Get(), powerUpSprites, 0);
            aniPowerUp = false;
        }
    }
    if (pressed && !aniPowerUp) {
        aniPowerUp = true;
        Show(powerUpSpriteRenderer.Get(), powerUpSprites, 1);
        aniPowerUpDelay = 0.75f;
        PlayNext(powerUpSounds, powerUpSoundIndex);
    }
}

void Demo::Strip(float dt, bool pressed, bool& running, float& delay, int& index, const Sprites& sprites,
                 SpriteRenderer* renderer, float frameTime, bool emptyAfter, Clips& sounds, int& soundIndex) {
    if (running) {
        delay -= dt;
        if (delay < 0.0f) {
            // Set afresh rather than added to, so a slow frame advances one sprite at most and its
            // extra time is dropped.
            delay = frameTime;
            ++index;
            // A strip of 4 sprites shows 0..3 and ends on the fifth tick, so the last sprite gets
            // its full time too.
            if (index >= static_cast<int>(sprites.size())) {
                if (emptyAfter) {
                    if (renderer) renderer->sprite = nullptr;
                } else {
                    Show(renderer, sprites, 0);
                }
                running = false;
            } else {
                Show(renderer, sprites, static_cast<size_t>(index));
            }
        }
    }
    if (pressed && !running) {
        running = true;
        // The tick increments before it shows, so -1 makes sprite 0 come first. The delay keeps
        // its value: 0 by default before the first run, frameTime after a finished one.
        index = -1;
        PlayNext(sounds, soundIndex);
    }
}

void Demo::Player(float dt, bool held) {
    if (!player) return;
    Transform& t = *player->transform();
    playerGravity = std::max(playerGravity - gravityMulti * dt, -3.0f);
    glm::vec3 p = t.localPosition();
    Show(playerSpriteRenderer.Get(), playerSprites, p.y != 0.0f ? 1 : 0);
    // The exact comparison works because landing sets the height to exactly 0 below.
    if (held && p.y == 0.0f) {
        // Leaves the ground even when dt is 0; otherwise a held key would start the jump and its
        // sound again next frame.
        p.y += 0.01f;
        playerGravity = 5.0f;
        PlayNext(jumpSounds, jumpSoundIndex);
    }
    p += glm::vec3(0.0f, 1.0f, 0.0f) * playerGravity * dt;
    if (p.y < 0.0f) p.y = 0.0f;
    t.SetLocalPosition(p);
}

void Demo::Shots(float dt, bool pressed) {
    // Has to come first: the loop below dereferences the entries that remain.
    std::erase_if(laserShots, [](const Ref<GameObject>& shot) { return !shot; });
    // The spawn point's present up direction steers the shots already in flight too, so turning it
    // bends their path.
    const glm::vec3 up = laserSpawnPosition ? laserSpawnPosition->rotation() * glm::vec3(0.0f, 1.0f, 0.0f)
                                            : glm::vec3(0.0f, 1.0f, 0.0f);
    for (auto& shot : laserShots) {
        auto* renderer = shot->GetComponent<SpriteRenderer>();
        if (renderer && renderer->isVisible()) {
            Transform& t = *shot->transform();
            t.SetPosition(t.position() + up * 12.0f * dt);
        } else {
            // The entry stays in the list for now; a later Update drops it once its Ref reads
            // empty.
            engine().Destroy(shot.Get());
        }
    }
    // Handled after the loop, so a new shot is not judged by isVisible in the frame it is made.
    if (pressed && laserTemplate && laserSpawnPosition) {
        GameObject* shot = engine().Instantiate(*laserTemplate, laserSpawnPosition->position(),
                                                laserSpawnPosition->rotation());
        if (shot) laserShots.emplace_back(shot);
        PlayNext(laserSounds, laserSoundIndex);
    }
}

GAME_REGISTER_COMPONENT(Demo) {
    t.Field("audioSource", &Demo::audioSource)
        .Field("jumpSounds", &Demo::jumpSounds)
        .Field("playerSprites", &Demo::playerSprites)
        .Field("player", &Demo::player)
        .Field("playerSpriteRenderer", &Demo::playerSpriteRenderer)
        .Field("playerGravity", &Demo::playerGravity)
        .Field("gravityMulti", &Demo::gravityMulti)
        .Field("jumpSoundIndex", &Demo::jumpSoundIndex)
        .Field("explosionSounds", &Demo::explosionSounds)
        .Field("explosionSprites", &Demo::explosionSprites)
        .Field("explosionSpriteRenderer", &Demo::explosionSpriteRenderer)
        .Field("explosionSpriteIndex", &Demo::explosionSpriteIndex)
        .Field("explosionSoundIndex", &Demo::explosionSoundIndex)
        .Field("aniExplosion", &Demo::aniExplosion)
        .Field("aniExplosionDelay", &Demo::aniExplosionDelay)
        .Field("coinSounds", &Demo::coinSounds)
        .Field("coinSprites", &Demo::coinSprites)
        .Field("coinSpriteRenderer", &Demo::coinSpriteRenderer)
        .Field("coinSpriteIndex", &Demo::coinSpriteIndex)
        .Field("coinSoundIndex", &Demo::coinSoundIndex)
        .Field("aniCoin", &Demo::aniCoin)
        .Field("aniCoinDelay", &Demo::aniCoinDelay)
        .Field("powerUpSounds", &Demo::powerUpSounds)
        .Field("powerUpSprites", &Demo::powerUpSprites)
        .Field("powerUpSpriteRenderer", &Demo::powerUpSpriteRenderer)
        .Field("powerUpSoundIndex", &Demo::powerUpSoundIndex)
        .Field("aniPowerUp", &Demo::aniPowerUp)
        .Field("aniPowerUpDelay", &Demo::aniPowerUpDelay)
        .Field("gameOverSounds", &Demo::gameOverSounds)
        .Field("gameOverSprites", &Demo::gameOverSprites)
        .Field("gameOverSpriteRenderer", &Demo::gameOverSpriteRenderer)
        .Field("gameOverGo", &Demo::gameOverGo)
        .Field("aniGameOver", &Demo::aniGameOver)
        .Field("aniGameOverDelay", &Demo::aniGameOverDelay)
        .Field("gameOverGravity", &Demo::gameOverGravity)
        .Field("gameOverGravityMulti", &Demo::gameOverGravityMulti)
        .Field("gameOverSoundIndex", &Demo::gameOverSoundIndex)
        .Field("laserSounds", &Demo::laserSounds)
        .Field("laserTemplate", &Demo::laserTemplate)
        .Field("laserSpawnPosition", &Demo::laserSpawnPosition)
        .Field("laserSoundIndex", &Demo::laserSoundIndex)
        .Field("laserShots", &Demo::laserShots);
}
