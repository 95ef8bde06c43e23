// The car's sounds follow the car: the engine mix by engine speed and throttle, the squeal
// by wheel slip, an impact by how hard the hit was.
#include <gtest/gtest.h>

#include <numeric>

#include "components/VehicleSounds.h"
#include "level/MissionFixture.h"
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
    void SetUp() override {
        json scene = {{"objects", json::array({Ground(), Wall(60.0f),
                                               CarObject(json::array({{{"type", "VehicleSounds"}}}))})}};
        t.Load(scene.dump());
        t.Frames(60);  // on its wheels
    }
    VehicleController* car() { return t.Get<VehicleController>("/Player"); }
    VehicleSounds* sounds() { return t.Get<VehicleSounds>("/Player"); }
    float Loudness() {
        const auto& v = sounds()->layerVolumes;
        return std::accumulate(v.begin(), v.end(), 0.0f);
    }
    TestEngine t;
};

TEST_F(VehicleSoundsTest, TheEngineRisesFromItsLowLoopAtRestToItsHighLoopsUnderThrottle) {
    const auto rest = sounds()->layerVolumes;
    EXPECT_LT(sounds()->rev, 0.05f);
    EXPECT_NEAR(Loudness(), sounds()->idleVolume, 0.05f) << "idling";
    EXPECT_GT(rest[0], rest[1]);
    EXPECT_EQ(rest[2], 0.0f);

    car()->input.throttle = 1.0f;
    t.Seconds(3.0);
    ASSERT_GT(car()->speed, 30.0f);
    const auto flatOut = sounds()->layerVolumes;
    EXPECT_GT(sounds()->rev, 0.3f);
    EXPECT_GT(Loudness(), 0.8f * sounds()->fullVolume) << "full throttle is loud";
    EXPECT_GT(flatOut[1] + flatOut[2], flatOut[0]) << "the higher loops carry a revving engine";
    EXPECT_EQ(sounds()->lastHitVolume, 0.0f);
}

TEST_F(VehicleSoundsTest, ALockedSlideSquealsAndStopsWithTheCar) {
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

TEST_F(VehicleSoundsTest, AHitIsAsLoudAsItIsHard) {
    car()->input.throttle = 1.0f;
    for (int i = 0; i < 60 * 10 && sounds()->lastHitVolume == 0.0f; ++i) t.Frames(1);
    EXPECT_GT(sounds()->lastHitVolume, 0.5f) << "a hit at speed";
}

}  // namespace
