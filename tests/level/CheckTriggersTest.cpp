// The player's car in the physics world: parking in a "Park" volume, driving
// into a "Fail" volume, and the hits of collisions with their 2-second guard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MissionFixture.h"
#include "core/Collider.h"
#include "core/Transform.h"
#include "core/TypeRegistry.h"
#include "core/UI.h"
#include "level/CheckTriggers.h"
#include "level/TaskController.h"
#include "platform/physics/VehicleController.h"

namespace {

using namespace mission_fixture;

// Counts the car's entries into tagged volumes.
class EntryCounter : public Behaviour {
public:
    // The tags in order of entry, with repeats kept, so entering the same volume twice gives two
    // entries.
    std::vector<std::string> entered;
    void OnTriggerEnter(Collider& other) override { entered.push_back(other.gameObject()->tag()); }
};
GAME_REGISTER_COMPONENT(EntryCounter) {}

// Task2 starts inactive, so seeing it active later shows that the advance switched tasks and did
// not only raise the number.
json TaskList() {
    return {{"name", "Tasks"},
            {"components", json::array({{{"type", "TaskController"}}})},
            {"children", json::array({{{"name", "Task1"}}, {{"name", "Task2"}, {"active", false}}})}};
}

class TriggerTest : public MissionTest {
protected:
    VehicleController* Car() { return t.Get<VehicleController>("/Levels/Level1/Player"); }
    float CarZ() { return t.Obj("/Levels/Level1/Player")->transform()->position().z; }
    // Frames until `done` holds (at most `seconds`), calling `each` after every frame.
    template <class Done, class Each>
    void DriveUntil(Done done, Each each, double seconds = 20.0) {
        // Counts 60 frames to a second, so the default limit is 1200 frames. `done` is tested
        // before the first frame and again after the loop, so it must be a plain question without
        // side effects.
        for (int i = 0; i < static_cast<int>(seconds * 60) && !done(); ++i) {
            t.Frames(1);
            each();
        }
        // A failure here leaves only this helper; the calling test runs on, so its later checks
        // may fail as a consequence.
        ASSERT_TRUE(done()) << "the car never got there (z = " << CarZ() << ")";
    }
    // The toggles start on and a counted hit turns its own off, so false means that hit number i
    // has been counted.
    bool HitShown(int i) { return t.Get<Toggle>("/Canvas/Hits/Hit" + std::to_string(i))->isOn; }
};

TEST_F(TriggerTest, EnteringAParkVolumeTwiceFadesShowsTheBannerAndAdvancesOnce) {
    Play(json::array({Ground(),
                      CarObject(json::array({{{"type", "CheckTriggers"}}, {{"type", "EntryCounter"}}})),
                      TriggerVolume("Spot", "Park", 20.0f), TaskList()}));
    // Counts the moments when the banner or the fade appears, not the frames it lasts: a frame
    // adds one only if the frame before did not show it.
    int banners = 0, fades = 0;
    bool bannerWas = false, fadeWas = false;
    auto watch = [&] {
        if (Shown("/Canvas/Parked") && !bannerWas) ++banners;
        if (Fading() && !fadeWas) ++fades;
        // Stored after the comparisons above, so the next frame is compared with this one.
        bannerWas = Shown("/Canvas/Parked");
        fadeWas = Fading();
    };
    t.Frames(30);  // settle on the wheels
    // Forward through the spot, brake, and back through it in reverse.
    Car()->input.throttle = 1.0f;
    // Well past the spot at z 20, so the car has left the volume and coming back is a new entry.
    DriveUntil([&] { return CarZ() > 35.0f; }, watch);
    Car()->input.throttle = 0.0f;
    Car()->input.brake = 1.0f;
    // The car is nearly at rest before the throttle reverses, so the way back starts from beyond
    // the spot.
    DriveUntil([&] { return Car()->speed < 0.5f; }, watch);
    Car()->input.brake = 0.0f;
    Car()->input.throttle = -1.0f;
    DriveUntil([&] { return CarZ() < 5.0f; }, watch);
    Car()->input.throttle = 0.0f;
    // Three more seconds of frames, longer than the park report's wait of 1.5 s, so a second
    // banner or advance caused by the way back would still be seen.
    for (int i = 0; i < 180; ++i) {
        t.Frames(1);
        watch();
    }
    // Proves that the car really entered twice. Without this, a single banner could just mean that
    // it never came back.
    EXPECT_EQ(t.Get<EntryCounter>("/Levels/Level1/Player")->entered,
              (std::vector<std::string>{"Park", "Park"}));
    EXPECT_TRUE(t.Get<CheckTriggers>("/Levels/Level1/Player")->IsOnce);
    EXPECT_EQ(banners, 1);
    EXPECT_EQ(fades, 2) << "one fade for the park, one for its task advance";
    EXPECT_EQ(TaskController::instance->CurrentTaskNumber, 2);
    EXPECT_TRUE(Shown("/Levels/Level1/Tasks/Task2"));
}

TEST_F(TriggerTest, TheParkReportWaitsOneAndAHalfSecondsOfScaledTime) {
    Play(json::array({Ground(), CarObject(json::array({{{"type", "CheckTriggers"}}})),
                      TriggerVolume("Spot", "Park", 10.0f), TaskList()}));
    t.Frames(30);
    Car()->input.throttle = 1.0f;
    DriveUntil([&] { return Shown("/Canvas/Parked"); }, [] {});
    EXPECT_TRUE(Fading());
    // The pause lasts 5 s, more than three times the wait, so a delay measured in unscaled time
    // would run out during it.
    t.engine().Clock().SetTimeScale(0.0f);
    t.Seconds(5.0);
    EXPECT_TRUE(Shown("/Canvas/Parked")) << "the banner waits with the game";
    EXPECT_EQ(TaskController::instance->CurrentTaskNumber, 1);
    t.engine().Clock().SetTimeScale(1.0f);
    // 1.4 s of play is still short of 1.5, and the 0.15 s below bring it to 1.55, so the advance
    // has to fall between the two checks.
    GameSeconds(1.4);
    EXPECT_EQ(TaskController::instance->CurrentTaskNumber, 1);
    GameSeconds(0.15);
    EXPECT_EQ(TaskController::instance->CurrentTaskNumber, 2);
    EXPECT_FALSE(Shown("/Canvas/Parked"));
}

TEST_F(TriggerTest, AFailVolumeFailsTheLevelUnlessItIsAlreadyComplete) {
    for (bool completedFirst : {false, true}) {
        TestEngine fresh;
        PlayLevel(fresh, json::array({Ground(), CarObject(json::array({{{"type", "CheckTriggers"}}})),
                                      TriggerVolume("Zone", "Fail", 10.0f)}));
        fresh.Frames(30);
        // Fetched after the level is set up, because each round of the loop builds its own level
        // and the instance is shared through a static member.
        gameManager* gm = gameManager::instance.Get();
        // Completed before the car is given any throttle, so it reaches the zone in a level that
        // is already won.
        if (completedFirst) gm->OnLevelComplete();
        auto* car = fresh.Get<VehicleController>("/Levels/Level1/Player");
        car->input.throttle = 1.0f;
        fresh.Seconds(3.0);
        // The zone is centred at z 10. Making sure the car got past 12 keeps the completed case
        // honest: the level did not fail although the zone was reached.
        ASSERT_GT(fresh.Obj("/Levels/Level1/Player")->transform()->position().z, 12.0f);
        EXPECT_EQ(gm->isGameOver, !completedFirst) << "completed first: " << completedFirst;
        EXPECT_EQ(fresh.Obj("/Canvas/Failed")->activeSelf(), !completedFirst)
            << "completed first: " << completedFirst;
    }
}

// A wide catch sphere rides on the car: a forbidden zone inside its reach but clear of the car
// is no failure, and the sphere never "meets" the car it rides on; the car's body entering the
// zone still fails the level.
TEST_F(TriggerTest, OnlyTheCarsBodyEnteringAForbiddenZoneFailsTheLevel) {
    // The sphere's radius of 9 reaches the zone at z 7 from where the car stands. It has an
    // EntryCounter of its own, so what the sphere hears and what the car hears are kept in
    // separate lists.
    json sphere = {
        {"name", "CatchZone"},
        {"components", json::array({{{"type", "SphereCollider"}, {"isTrigger", true}, {"radius", 9.0}},
                                    {{"type", "EntryCounter"}}})}};
    Play(json::array({Ground(),
                      CarObject(json::array({{{"type", "CheckTriggers"}}, {{"type", "EntryCounter"}}}),
                                json::array({sphere})),
                      TriggerVolume("Zone", "Fail", 7.0f, {6, 3, 2})}));
    t.Frames(120);  // settled, the zone well inside the sphere's reach
    gameManager* gm = gameManager::instance.Get();
    EXPECT_FALSE(gm->isGameOver) << "the sphere is not the car";
    // (Both also hear the untagged ground, which the sphere reaches.)
    auto tags = [&](const std::string& path) {
        // Leaves out the ground's entries, whose number does not matter here, so the lists can be
        // compared exactly.
        std::vector<std::string> seen;
        for (const std::string& tag : t.Get<EntryCounter>(path)->entered)
            if (tag != "Untagged") seen.push_back(tag);
        return seen;
    };
    EXPECT_EQ(tags("/Levels/Level1/Player/CatchZone"), (std::vector<std::string>{"Fail"}))
        << "the sphere itself hears the zone, and never the car it rides on";
    // Checked before the car moves: the sphere has already met the zone, yet that entry must not
    // have been passed up to the car's components.
    EXPECT_TRUE(tags("/Levels/Level1/Player").empty());
    Car()->input.throttle = 1.0f;
    DriveUntil([&] { return gm->isGameOver; }, [] {}, 6.0);
    // Exactly one entry, made by the body itself on the drive, while the sphere had been inside
    // the zone all along.
    EXPECT_EQ(tags("/Levels/Level1/Player"), (std::vector<std::string>{"Fail"}));
}

TEST_F(TriggerTest, ACollisionCountsAsAHitOnlyTwoSecondsOfGameTimeAfterTheLastCountedOne) {
    // The second collision comes `after` seconds of play after the first,
    // with `paused` seconds at time scale 0 in the middle.
    struct Case {
        double after, paused;
        bool counted;
    };
    // 1.9 s is inside the guard and 2.1 s is past it. In the third case 1.9 s of play and 5 s of
    // pause make 6.9 s in all, and the hit must still not count, since paused time does not use up
    // the guard.
    for (Case c : {Case{1.9, 0.0, false}, Case{2.1, 0.0, true}, Case{1.9, 5.0, false}}) {
        TestEngine fresh;
        PlayLevel(fresh, json::array({Ground(), CarObject(json::array({{{"type", "CheckTriggers"}}}))}));
        auto* checks = fresh.Get<CheckTriggers>("/Levels/Level1/Player");
        // The handler is called directly with an empty collision, so the time between the two hits
        // is set by the test and not by a drive.
        checks->OnCollisionEnter(Collision{});
        EXPECT_FALSE(fresh.Get<Toggle>("/Canvas/Hits/Hit1")->isOn) << "the first hit counts";
        // Play is split in halves around the pause, such as 0.95 s before and 0.95 s after, so the
        // guard is already running when time stops.
        fresh.Seconds(c.after / 2);
        fresh.engine().Clock().SetTimeScale(0.0f);
        fresh.Seconds(c.paused);
        fresh.engine().Clock().SetTimeScale(1.0f);
        fresh.Seconds(c.after / 2);
        checks->OnCollisionEnter(Collision{});
        // A counted hit turns its toggle off, so the expected state is the opposite of `counted`.
        EXPECT_EQ(fresh.Get<Toggle>("/Canvas/Hits/Hit2")->isOn, !c.counted)
            << c.after << " s after, " << c.paused << " s paused";
    }
}

TEST_F(TriggerTest, DrivingIntoAWallIsOneHitAndTheWallsOwnComponentCountsNothing) {
    // The wall carries the same component as the car, so the one crash is reported to two of them;
    // if the wall's counted too, it would be a hit too many.
    json wall = {{"name", "Wall"},
                 {"tag", "Wall"},
                 {"position", {0, 1.0, 12.0}},
                 {"components", json::array({{{"type", "BoxCollider"}, {"size", {10, 2, 1}}},
                                             {{"type", "CheckTriggers"}}})}};
    gameManager* gm =
        Play(json::array({Ground(), CarObject(json::array({{{"type", "CheckTriggers"}}})), wall}));
    t.Frames(30);
    Car()->input.throttle = 1.0f;
    // Contact may break and start again while the car pushes, but the whole drive including the
    // approach takes 3 s, which leaves less than the guard's 2 s after the impact only if the wall
    // is met after the first second.
    t.Seconds(3.0);  // into the wall, and pushing against it
    Car()->input.throttle = 0.0f;
    t.Seconds(0.5);
    // Confirms that the car did not pass the wall at z 12, so the hit checks below are about a
    // real crash.
    EXPECT_LT(CarZ(), 12.0f) << "the wall stopped the car";
    EXPECT_FALSE(HitShown(1));
    EXPECT_TRUE(HitShown(2)) << "only the car's component counts, and only once within 2 s";
    // A single hit must not be enough to end the level.
    EXPECT_FALSE(gm->isGameOver);
}

}  // namespace
