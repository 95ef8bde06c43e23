// The HUD's guide to the target: where the edge arrow goes and which way it turns, and in
// the shipped levels that exactly one of marker and arrow shows, with the distance beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/ScenarioRunner.h"
#include "core/UI.h"
#include "level/LevelHud.h"

namespace {
constexpr float kPi = 3.14159265358979f;

ScenarioOptions Level(int number) {
    ScenarioOptions o;
    o.start = "GamePlay";
    o.memoryPrefs = true;
    o.network = false;
    PrefEntry level;
    level.key = "Level_Number";
    level.intValue = number;
    o.prefs = {level};
    return o;
}

Json Read(Scenario& s, const std::string& path) {
    return s.Snapshot("read", {path})["watch"][path];
}
}  // namespace

TEST(LevelHudTest, TheEdgeArrowSitsOnTheEdgeTowardTheTarget) {
    const UIRect bounds{{100, 100}, {500, 300}};  // centre (300, 200)
    const struct {
        const char* what;
        glm::vec3 screen;
        glm::vec2 at;
        float angle;  // counter-clockwise from pointing up
    } cases[] = {
        {"in view stays put", {320, 250, 10}, {320, 250}, std::atan2(-20.0f, 50.0f)},
        {"off the right edge", {900, 200, 10}, {500, 200}, -kPi * 0.5f},
        {"above the top", {300, 1000, 10}, {300, 300}, 0.0f},
        {"off the corner, along the ray", {700, 400, 10}, {500, 300}, std::atan2(-400.0f, 200.0f)},
        // Behind the camera the projection mirrors: a point "left" of the middle lies right.
        {"behind, seen left", {200, 200, -5}, {500, 200}, -kPi * 0.5f},
        {"straight behind points down", {300, 200, -5}, {300, 100}, kPi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        float angle = 99.0f;
        const glm::vec2 at = LevelHud::EdgePoint(c.screen, bounds, angle);
        EXPECT_NEAR(at.x, c.at.x, 0.01f);
        EXPECT_NEAR(at.y, c.at.y, 0.01f);
        EXPECT_NEAR(std::remainder(angle - c.angle, 2.0f * kPi), 0.0f, 1e-4f);
        EXPECT_TRUE(bounds.Contains(at));
    }
    EXPECT_TRUE(LevelHud::OnScreen({320, 250, 10}, bounds));
    EXPECT_FALSE(LevelHud::OnScreen({320, 250, -10}, bounds)) << "behind the camera is never in view";
}

TEST(LevelHudTest, EachLevelGuidesToItsTargetOnScreenAndOnTheMap) {
    // A parking level and a chase level: the marker or the arrow, never both, the distance
    // in whole metres, and the target and the player on the minimap.
    for (int level : {1, 8}) {
        SCOPED_TRACE(level);
        Scenario s(Level(level));
        ASSERT_EQ(s.StartError(), "");
        ASSERT_EQ(s.Run(1.5), "");
        const bool marker = Read(s, "/Canvas/TargetGuide/Marker.active") == true;
        const bool arrow = Read(s, "/Canvas/TargetGuide/EdgeArrow.active") == true;
        EXPECT_NE(marker, arrow);
        ASSERT_EQ(Read(s, "/Canvas/TargetGuide/Distance.active"), true);
        const std::string distance = Read(s, "/Canvas/TargetGuide/Distance.Text.text").get<std::string>();
        ASSERT_GE(distance.size(), 3u);
        EXPECT_EQ(distance.substr(distance.size() - 2), " m");
        EXPECT_GT(std::stoi(distance), 0);
        EXPECT_EQ(Read(s, "/Canvas/MapIcons/Target.active"), true);
        EXPECT_EQ(Read(s, "/Canvas/MapIcons/Player.active"), true);
        // Nothing to reach once the level is over: the guide goes with the task.
        ASSERT_EQ(s.Call("gameManager.OnLevelComplete"), "");
        ASSERT_EQ(s.Run(2.5), "");
        EXPECT_EQ(Read(s, "/Canvas/TargetGuide/Marker.active"), false);
        EXPECT_EQ(Read(s, "/Canvas/TargetGuide/EdgeArrow.active"), false);
    }
}
