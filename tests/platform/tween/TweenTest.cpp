// Tweens of a placement's local position: the back ease-out's overshoot and exact
// landing, the one callback, scaled time, hidden objects, cancelling and destroyed targets.
#include <gtest/gtest.h>

#include "core/Engine.h"
#include "core/Transform.h"
#include "platform/tween/Tween.h"
#include "support/TestEngine.h"

namespace {

// Starts moves with Tween::MoveLocal, steps a test engine by whole frames and reads the position,
// IsTweening and counters raised by the callbacks. The expected numbers rest on 60 frames to a
// second, so a one-second move ends in its 60th frame. The last test stands outside the fixture
// because it needs two engines alive at once.
class TweenTest : public ::testing::Test {
protected:
    Transform* Strip(glm::vec3 at = {0.0f, -33.4f, 0.0f}) {
        Transform* tr = t.engine().CreateGameObject("Strip")->transform();
        tr->SetLocalPosition(at);
        return tr;
    }
    TestEngine t;
};

TEST_F(TweenTest, BackEaseOutOvershootsAndLandsExactlyOnTheTargetWithOneCallback) {
    Transform* strip = Strip();
    const glm::vec3 target{-400.0f, -33.4f, 0.0f};
    int completions = 0;
    Tween::MoveLocal(strip, target, 1.0f, EaseType::OutBack, [&] { ++completions; });
    float furthest = 0.0f;
    // Stops after frame 59, one short of the end, so the move must still be running and the
    // callback silent on each pass.
    for (int frame = 1; frame < 60; ++frame) {
        t.Frames(1);
        furthest = std::min(furthest, strip->localPosition().x);
        ASSERT_EQ(completions, 0) << "frame " << frame;
        EXPECT_FLOAT_EQ(strip->localPosition().y, -33.4f);
    }
    // The curve overshoots by about a tenth of the 400 units travelled, to roughly -440, which
    // leaves the -420 limit some room.
    EXPECT_LT(furthest, -400.0f - 20.0f) << "the back curve swings past the target";
    EXPECT_TRUE(Tween::IsTweening(strip));
    t.Frames(1);
    EXPECT_EQ(strip->localPosition(), target) << "exactly, not nearly";
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(Tween::IsTweening(strip));
    // Further frames must neither repeat the callback nor move the strip off its target.
    t.Frames(30);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(strip->localPosition(), target);
}

TEST_F(TweenTest, RunsOnHiddenObjectsOnScaledTimeAndEndsQuietlyWhenCancelledOrDestroyed) {
    Transform* hidden = Strip({0, 0, 0});
    hidden->gameObject()->SetActive(false);
    int calls = 0;
    Tween::MoveLocal(hidden, {10, 0, 0}, 0.5f, EaseType::Linear, [&] { ++calls; });
    // 15 frames are 0.25 seconds, half of this move, hence x = 5.
    t.Frames(15);
    EXPECT_NEAR(hidden->localPosition().x, 5.0f, 1e-4f) << "a hidden object still moves";
    t.engine().Clock().SetTimeScale(0.0f);
    t.Frames(60);
    EXPECT_NEAR(hidden->localPosition().x, 5.0f, 1e-4f) << "it stands still while the game is paused";
    t.engine().Clock().SetTimeScale(1.0f);
    // The 60 paused frames do not count: 15 before and 15 after the pause make up the full half
    // second.
    t.Frames(15);
    EXPECT_EQ(hidden->localPosition().x, 10.0f);
    EXPECT_EQ(calls, 1);

    Transform* cancelled = Strip({0, 0, 0});
    Tween::MoveLocal(cancelled, {10, 0, 0}, 1.0f, EaseType::Linear, [&] { ++calls; });
    t.Frames(30);
    Tween::Cancel(cancelled);
    t.Frames(60);
    EXPECT_NEAR(cancelled->localPosition().x, 5.0f, 1e-4f) << "a cancelled move stays where it stood";

    Transform* doomed = Strip({0, 0, 0});
    Tween::MoveLocal(doomed, {10, 0, 0}, 1.0f, EaseType::Linear, [&] { ++calls; });
    t.Frames(10);
    // Destroyed after 10 of its 60 frames, so the move loses its target while still running.
    t.engine().Destroy(doomed->gameObject());
    t.Frames(60);
    EXPECT_EQ(calls, 1) << "neither the cancelled nor the destroyed move calls back";
    // The finished, the cancelled and the orphaned move must all have left the system's list.
    EXPECT_EQ(t.engine().GetService<TweenSystem>()->Count(), 0u);
}

// A paging screen's pattern: the callback clears its busy flag, and the next page
// starts from there; a second move on the same strip runs beside the first.
TEST_F(TweenTest, CallbacksMayStartTheNextMoveAndMovesOfOnePlacementRunSideBySide) {
    Transform* strip = Strip({0, 0, 0});
    bool busy = true;
    Tween::MoveLocal(strip, {-100, 0, 0}, 0.5f, EaseType::OutBack, [&] {
        busy = false;
        // The first move has already been put on its target when this runs, so the position read
        // is -100 and the new target is -200.
        Tween::MoveLocal(strip, strip->localPosition() + glm::vec3(-100, 0, 0), 0.5f, EaseType::OutBack,
                         [&] { busy = true; });
    });
    t.Frames(30);
    EXPECT_FALSE(busy);
    // The move started in the callback does not advance in the frame that started it; otherwise x
    // would already differ from -100.
    EXPECT_EQ(strip->localPosition().x, -100.0f);
    t.Frames(30);
    EXPECT_TRUE(busy);
    EXPECT_EQ(strip->localPosition().x, -200.0f);

    int done = 0;
    Tween::MoveLocal(strip, {0, 0, 0}, 1.0f, EaseType::Linear, [&] { ++done; });
    t.Frames(30);
    // This move ends 45 frames after the first one began, at y = 50. The first still has 15 frames
    // to run and keeps writing its own positions, so the strip finishes at the origin.
    Tween::MoveLocal(strip, {0, 50, 0}, 0.25f, EaseType::Linear, [&] { ++done; });
    t.Frames(30);
    EXPECT_EQ(done, 2) << "both moves complete";
    EXPECT_EQ(strip->localPosition(), glm::vec3(0, 0, 0)) << "the longer move lands last";
}

}  // namespace

TEST(TweenIds, NameTheirOwnEnginesMoveWhicheverEngineIsCurrent) {
    TestEngine older;
    older.Load(R"({"objects": [{"name": "Strip"}]})");
    Transform* strip = older.Obj("/Strip")->transform();
    const TweenId id = Tween::MoveLocal(strip, {10, 0, 0}, 1.0f, EaseType::Linear);
    TestEngine newer;  // now the current engine
    newer.Load(R"({"objects": [{"name": "Strip"}]})");
    const TweenId other =
        Tween::MoveLocal(newer.Obj("/Strip")->transform(), {10, 0, 0}, 1.0f, EaseType::Linear);
    // Equal ids would make the cancel check below meaningless.
    ASSERT_NE(id, other) << "ids are not reused across engines";

    EXPECT_TRUE(Tween::IsTweening(id));
    // Just the id is passed while the newer engine is current, so the id alone has to lead to the
    // older engine's move.
    Tween::Cancel(id);
    EXPECT_FALSE(Tween::IsTweening(id));
    EXPECT_TRUE(Tween::IsTweening(other)) << "cancelling one engine's move leaves the other's";
    // 60 frames would have completed the move had it not been cancelled.
    older.Frames(60);
    EXPECT_EQ(strip->localPosition().x, 0.0f) << "the cancelled move stood still";
}
