// The sound-and-sprite demo's edge cases.
#include <gtest/gtest.h>

#include "components/Demo.h"
#include "core/Transform.h"
#include "support/TestEngine.h"

namespace {
// Builds the text of a JSON array with 30 clip names: for the kind "jump" it runs from
// "synth:jump_0" to "synth:jump_29". The separator goes in front of each entry except the first,
// so no comma is left before the closing bracket.
std::string Sounds(const char* kind) {
    std::string list = "[";
    for (int i = 0; i < 30; ++i)
        list += std::string(i ? ", " : "") + "\"synth:" + kind + "_" + std::to_string(i) + "\"";
    return list + "]";
}

// Raw JSON pieces are joined with the six arrays from Sounds, so each piece must break off exactly
// where an array goes in. The tests rely on values set here: /Over starts at x = 3 and the gun
// sits at the origin.
std::string DemoScene() {
    return R"({"templates": {"Shot": {"name": "Shot", "components": [{"type": "SpriteRenderer", "sprite": "white"}]}},
      "objects": [
      {"name": "Cam", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera", "orthographic": true}]},
      {"name": "Speaker", "components": [{"type": "AudioSource", "playOnAwake": false}]},
      {"name": "Player", "components": [{"type": "SpriteRenderer"}]},
      {"name": "Coin", "components": [{"type": "SpriteRenderer"}]},
      {"name": "Boom", "components": [{"type": "SpriteRenderer"}]},
      {"name": "Power", "components": [{"type": "SpriteRenderer"}]},
      {"name": "Over", "position": [3, 0, 0], "components": [{"type": "SpriteRenderer"}]},
      {"name": "Gun", "position": [0, 0, 0]},
      {"name": "Demo", "components": [{"type": "Demo", "audioSource": "/Speaker",
        "jumpSounds": )" +
           Sounds("jump") +
           R"(, "playerSprites": ["white", "black"], "player": "/Player", "playerSpriteRenderer": "/Player",
        "coinSounds": )" +
           Sounds("coin") + R"(, "coinSprites": ["white", "black", "clear"], "coinSpriteRenderer": "/Coin",
        "explosionSounds": )" +
           Sounds("explosion") +
           R"(, "explosionSprites": ["white", "black"], "explosionSpriteRenderer": "/Boom",
        "powerUpSounds": )" +
           Sounds("powerup") + R"(, "powerUpSprites": ["white", "black"], "powerUpSpriteRenderer": "/Power",
        "gameOverSounds": )" +
           Sounds("gameover") + R"(, "gameOverSprites": ["white", "black"], "gameOverSpriteRenderer": "/Over",
        "gameOverGo": "/Over", "laserSounds": )" +
           Sounds("laser") + R"(, "laserTemplate": "Shot", "laserSpawnPosition": "/Gun"}]}]})";
}

class DemoTest : public ::testing::Test {
protected:
    // One frame runs before the test body, so the scene has already been through its first update
    // when the first key goes down.
    void SetUp() override {
        t.Load(DemoScene());
        demo = t.Get<Demo>("/Demo");
        t.Frames(1);
    }
    // Holds the key down for exactly one frame. The release is set after that frame, so it is only
    // there for the next frame the test runs. A test that needs a held key calls SetKey itself.
    void Press(Key key) {
        t.input().SetKey(key, true);
        t.Frames(1);
        t.input().SetKey(key, false);
    }
    TestEngine t;
    Demo* demo = nullptr;
};

TEST_F(DemoTest, PowerUpWalksThroughAllThirtySoundsThenWraps) {
    std::vector<int> played;
    for (int i = 0; i < 31; ++i) {
        // Read before the press, because the press moves the index on. Thirty-one readings are
        // needed for 30 sounds: the last one shows index 29 being followed by 0.
        played.push_back(demo->powerUpSoundIndex);
        Press(Key::Alpha2);
        EXPECT_TRUE(demo->aniPowerUp);
        t.Seconds(0.8);  // the light goes out after 0.75 s
        EXPECT_FALSE(demo->aniPowerUp);
    }
    for (int i = 0; i < 30; ++i) EXPECT_EQ(played[i], i);
    EXPECT_EQ(played[30], 0);
}

// The sound index counts accepted presses here: it goes from 0 to 1 on the first press and must
// still be 1 after the second.
TEST_F(DemoTest, CoinIgnoresPressesWhileSpinningAndRestsOnFrameZero) {
    Press(Key::Alpha5);
    EXPECT_EQ(demo->coinSoundIndex, 1);
    Press(Key::Alpha5);
    EXPECT_EQ(demo->coinSoundIndex, 1) << "a press while the coin spins does nothing";
    t.Seconds(0.5);
    EXPECT_FALSE(demo->aniCoin);
    EXPECT_EQ(demo->coinSpriteRenderer->sprite, demo->coinSprites[0]);
}

// Unlike the coin, which rests on its first sprite, the explosion ends with no sprite at all, so
// the renderer's sprite must test false afterwards.
TEST_F(DemoTest, ExplosionLeavesTheRendererEmpty) {
    Press(Key::Alpha6);
    t.Frames(1);
    EXPECT_TRUE(demo->explosionSpriteRenderer->sprite);
    t.Seconds(0.5);
    EXPECT_FALSE(demo->aniExplosion);
    EXPECT_FALSE(demo->explosionSpriteRenderer->sprite);
}

TEST_F(DemoTest, NoJumpInTheAirAndHeldJumpJumpsAgainOnLanding) {
    // The key is set directly and never released, since Press would let go after one frame. That
    // is what allows the repeated jumps at the end.
    t.input().SetKey(Key::Alpha1, true);
    t.Frames(1);
    EXPECT_GT(demo->player->transform()->localPosition().y, 0.0f);
    EXPECT_EQ(demo->jumpSoundIndex, 1);
    t.Frames(1);
    EXPECT_EQ(demo->playerSpriteRenderer->sprite, demo->playerSprites[1])
        << "air sprite from the frame after take-off";
    t.Frames(10);
    EXPECT_EQ(demo->jumpSoundIndex, 1) << "in the air: no second jump";
    t.Seconds(3);
    EXPECT_GT(demo->jumpSoundIndex, 2) << "held: jumps again on every landing";
}

TEST_F(DemoTest, ShotLeavingEveryCameraIsDestroyed) {
    Press(Key::Alpha4);
    ASSERT_EQ(demo->laserShots.size(), 1u);
    // A reference of the test's own, because the entry in laserShots goes away. It tests false
    // once the object is destroyed.
    Ref<GameObject> shot = demo->laserShots[0];
    // Ten frames of 1/60 s at 12 units per second carry the shot about 2 units up, so the bound of
    // 1 leaves room for a late start.
    t.Frames(10);
    ASSERT_TRUE(shot);
    EXPECT_GT(shot->transform()->position().y, 1.0f);
    t.Seconds(2);  // 12 units per second: well past the top of a 10-unit-high view
    EXPECT_FALSE(shot);
    // The list is checked one frame after the shot is gone, which gives the component an update in
    // which to drop the dead entry.
    t.Frames(1);
    EXPECT_TRUE(demo->laserShots.empty());
}

TEST_F(DemoTest, GameOverFigureSnapsBackAfterTwoSeconds) {
    Press(Key::Alpha3);
    t.Frames(20);
    EXPECT_NE(demo->gameOverGo->transform()->localPosition().y, 0.0f);
    Press(Key::Alpha3);
    // This index is what proves the second press was ignored. The 2.1 s wait below is long enough
    // for a restarted tumble to end too.
    EXPECT_EQ(demo->gameOverSoundIndex, 1) << "ignored while tumbling";
    t.Seconds(2.1);
    EXPECT_FALSE(demo->aniGameOver);
    const Transform& tr = *demo->gameOverGo->transform();
    // Compared exactly, so the start pose has to be put back, not just approached. The start at x
    // = 3 tells a real return from a reset to the origin, and the quaternion, with w first, is no
    // rotation.
    EXPECT_EQ(tr.localPosition(), glm::vec3(3, 0, 0));
    EXPECT_EQ(tr.localRotation(), glm::quat(1, 0, 0, 0));
    EXPECT_EQ(demo->gameOverSpriteRenderer->sprite, demo->gameOverSprites[0]);
}
}  // namespace

namespace {
TEST(DemoScene, ShippedScreenPlaysEveryKindAndItsShotsLeaveTheView) {
    TestEngine t;
    t.Start("Demo");
    t.Frames(1);
    Demo* demo = t.engine().FindObjectOfType<Demo>();
    ASSERT_NE(demo, nullptr);
    // One key for each kind except the jump, each held for one frame. Every index below must then
    // be 1: a kind that missed its key would still read 0.
    for (Key k : {Key::Alpha2, Key::Alpha3, Key::Alpha4, Key::Alpha5, Key::Alpha6}) {
        t.input().SetKey(k, true);
        t.Frames(1);
        t.input().SetKey(k, false);
    }
    EXPECT_EQ(demo->powerUpSoundIndex, 1);
    EXPECT_EQ(demo->gameOverSoundIndex, 1);
    EXPECT_EQ(demo->laserSoundIndex, 1);
    EXPECT_EQ(demo->coinSoundIndex, 1);
    EXPECT_EQ(demo->explosionSoundIndex, 1);
    ASSERT_EQ(demo->laserShots.size(), 1u);
    EXPECT_TRUE(demo->laserShots[0]->GetComponent<SpriteRenderer>()->isVisible())
        << "shots start inside the view";
    t.Seconds(3);
    EXPECT_TRUE(demo->laserShots.empty());
}
}  // namespace
