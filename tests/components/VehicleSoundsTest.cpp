// The car's sounds follow the car, heard through the headless mixer: the engine's pitch by
// engine speed and its mix by throttle, the squeal by wheel slip, an impact by how hard the hit was.
#include <gtest/gtest.h>

#include "components/VehicleSounds.h"
#include "core/Transform.h"
#include "level/MissionFixture.h"
#include "platform/audio/SoftwareMixer.h"
#include "platform/physics/VehicleController.h"

namespace {

using namespace mission_fixture;

json Wall(float z) {
    return {{"name", "Wall"},
            {"position", {0, 1, z}},
            {"components", json::array({{{"type", "BoxCollider"}, {"size", {20, 2, 1}}}})}};
}

class VehicleSoundsTest : public ::testing::Test {
protected:
    void Start(float wallZ) {
        json scene = {{"objects", json::array({Ground(), Wall(wallZ),
                                               CarObject(json::array({{{"type", "VehicleSounds"}}}))})}};
        t.Load(scene.dump());
        t.Frames(60);  // on its wheels
    }
    VehicleController* car() { return t.Get<VehicleController>("/Player"); }
    VehicleSounds* sounds() { return t.Get<VehicleSounds>("/Player"); }
    // The car's source playing the named synthesised loop.
    AudioSource* Loop(const std::string& clip) {
        for (AudioSource* s : t.engine().FindByPath("/Player")->GetComponents<AudioSource>())
            if (s->clip && s->clip->name == clip) return s;
        return nullptr;
    }
    SoftwareMixer& Mixer() { return *static_cast<SoftwareMixer*>(t.engine().GetService<IAudioSystem>()); }
    TestEngine t;
};

TEST_F(VehicleSoundsTest, RevAtClimbsThroughEachGearAndDropsOnAShift) {
    struct Case {
        float kmh;
        int gear;
        float rev;
    };
    // 100 km/h over 4 gears: 25 km/h a gear; after a shift the engine sits at 0.35.
    for (const Case& c : {Case{0, 1, 0.0f},
                          {12.5f, 1, 0.5f},
                          {-12.5f, 1, 0.5f},
                          {25, 2, 0.35f},
                          {37.5f, 2, 0.675f},
                          {99, 4, 0.974f},
                          {140, 4, 1.0f}}) {
        int gear = 0;
        EXPECT_NEAR(VehicleSounds::RevAt(c.kmh, 100.0f, 4, gear), c.rev, 1e-3f) << c.kmh;
        EXPECT_EQ(gear, c.gear) << c.kmh;
    }
}

TEST_F(VehicleSoundsTest, TheEnginesPitchRisesWithEngineSpeedAndItsMixFollowsTheThrottle) {
    Start(400.0f);
    AudioSource* idle = Loop("engine");
    AudioSource* load = Loop("engine_load");
    ASSERT_TRUE(idle && load);
    EXPECT_NEAR(idle->playingPitch(), sounds()->idlePitch, 0.02f) << "idling";
    EXPECT_GT(sounds()->idleLayerVolume, sounds()->loadLayerVolume);

    // Pulling away in first gear: each look the mixer plays both loops higher than before.
    car()->input.throttle = 1.0f;
    float last = idle->playingPitch();
    for (int i = 0; i < 4; ++i) {
        t.Seconds(0.25);
        ASSERT_EQ(sounds()->gear, 1);
        EXPECT_GT(idle->playingPitch(), last + 0.02f) << "at " << car()->speed << " km/h";
        EXPECT_FLOAT_EQ(load->playingPitch(), idle->playingPitch());
        last = idle->playingPitch();
    }
    EXPECT_GT(sounds()->loadLayerVolume, 2.0f * sounds()->idleLayerVolume) << "the pull carries the mix";

    // On up the gears: a shift drops the pitch, then it climbs again.
    bool dropped = false;
    for (int i = 0; i < 60 * 8 && !dropped; ++i) {
        const float before = idle->playingPitch();
        t.Frames(1);
        dropped = idle->playingPitch() < before - 0.05f;
    }
    EXPECT_TRUE(dropped) << "a shift up";
    EXPECT_GE(sounds()->gear, 2);

    // Off the throttle the smooth loop takes over again.
    car()->input.throttle = 0.0f;
    t.Seconds(1.0);
    EXPECT_GT(sounds()->idleLayerVolume, 2.0f * sounds()->loadLayerVolume);
}

TEST_F(VehicleSoundsTest, ALockedSlideSquealsAndStopsWithTheCar) {
    Start(400.0f);
    car()->input.throttle = 1.0f;
    t.Seconds(2.5);
    car()->input.throttle = 0.0f;
    car()->input.handbrake = true;
    car()->input.steer = 1.0f;
    float loudestSqueal = 0.0f;
    for (int i = 0; i < 60; ++i) {
        t.Frames(1);
        loudestSqueal = std::max(loudestSqueal, sounds()->squealVolume);
    }
    EXPECT_GT(loudestSqueal, 0.2f) << "the sliding tyres squeal";

    car()->input = {};
    car()->input.brake = 1.0f;
    t.Seconds(4.0);
    EXPECT_LT(sounds()->squealVolume, 0.05f) << "quiet once stopped";
}

// Drives into a wall `wallZ` ahead at full throttle with the loops muted, and returns the loudest
// sample the mixer renders in the tenth of a second after the hit.
class VehicleImpactTest : public VehicleSoundsTest {
protected:
    float HitAndListen(float wallZ) {
        Start(wallZ);
        for (const char* loop : {"engine", "engine_load", "skid"}) Loop(loop)->SetMute(true);
        car()->input.throttle = 1.0f;
        for (int i = 0; i < 60 * 10 && sounds()->lastHitVolume == 0.0f; ++i) t.Frames(1);
        EXPECT_GT(sounds()->lastHitVolume, 0.0f) << "the car reached the wall " << wallZ << " m ahead";
        std::vector<float> out(2 * 4410);
        Mixer().Render(out.data(), 4410);
        float peak = 0.0f;
        for (float s : out) peak = std::max(peak, std::abs(s));
        return peak;
    }
};

TEST_F(VehicleImpactTest, AHarderHitPlaysALouderImpact) {
    const float soft = HitAndListen(4.0f);
    const float softVolume = sounds()->lastHitVolume;
    const float loud = HitAndListen(60.0f);
    EXPECT_GT(sounds()->lastHitVolume, 1.5f * softVolume);
    EXPECT_GT(soft, 0.0f) << "even a nudge is heard";
    EXPECT_GT(loud, 1.5f * soft) << "rendered: " << soft << " then " << loud;
}

}  // namespace
