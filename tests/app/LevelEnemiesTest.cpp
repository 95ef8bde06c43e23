// The enemies of the shipped levels: a patrol walks to each of its points and back, and an
// enemy that attacks turns to face the player.
#include <gtest/gtest.h>

#include "actors/AILook.h"
#include "actors/NavWayPoints.h"
#include "app/ScenarioRunner.h"
#include "core/GameObject.h"
#include "core/NavMeshAgent.h"
#include "core/Transform.h"

namespace {

ScenarioOptions Level(int number) {
    ScenarioOptions o;
    o.start = "GamePlay";
    o.memoryPrefs = true;
    PrefEntry level;
    level.key = "Level_Number";
    level.intValue = number;
    o.prefs = {level};
    return o;
}

float Flat(glm::vec3 a, glm::vec3 b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

TEST(LevelEnemies, APatrolFarFromThePlayerWalksToBothEndsAndBack) {
    for (int number : {14, 15, 18}) {
        SCOPED_TRACE("level " + std::to_string(number));
        Scenario s(Level(number));
        ASSERT_EQ(s.StartError(), "");
        const std::string enemyPath = "/Levels/Level" + std::to_string(number) + "/Enemies/Enemy0";
        GameObject* enemy = s.engine().FindByPath(enemyPath);
        ASSERT_TRUE(enemy);
        auto* patrol = enemy->GetComponent<NavWayPoints>();
        auto* look = enemy->GetComponent<AILook>();
        ASSERT_TRUE(patrol && look) << "the enemy patrols and can turn to the player";
        ASSERT_EQ(patrol->wayPoints.size(), 2u);
        const glm::vec3 ends[] = {patrol->wayPoints[0]->transform()->position(),
                                  patrol->wayPoints[1]->transform()->position()};
        // Out to the far end, then back to the first: each within the patrol's stopping distance.
        int reached = 0;
        for (int i = 0; i < 120 * 2 && reached < 3; ++i) {
            ASSERT_EQ(s.Run(0.5), "");
            if (Flat(enemy->transform()->position(), ends[(reached + 1) % 2]) < 6.0f) ++reached;
        }
        EXPECT_EQ(reached, 3) << "far end, first point, far end again";
        EXPECT_FALSE(patrol->IsAttack);
        EXPECT_FALSE(look->isActiveAndEnabled()) << "no search while it only patrols";
    }
}

TEST(LevelEnemies, AnEnemyThatAttacksTurnsToFaceThePlayer) {
    Scenario s(Level(13));  // the car starts inside the enemy's reach
    ASSERT_EQ(s.StartError(), "");
    ASSERT_EQ(s.Run(6.0), "");  // it runs in and stands at the edge of its reach
    GameObject* enemy = s.engine().FindByPath("/Levels/Level13/Enemies/Enemy0");
    GameObject* player = s.engine().FindByPath("/Levels/Level13/Player");
    ASSERT_TRUE(enemy && player);
    ASSERT_TRUE(enemy->GetComponent<NavWayPoints>()->IsAttack);
    AILook* look = enemy->GetComponent<AILook>();
    ASSERT_TRUE(look) << "the enemy can turn to the player";
    ASSERT_TRUE(look->isActiveAndEnabled()) << "its attack switched its look on";
    ASSERT_LT(glm::length(enemy->GetComponent<NavMeshAgent>()->velocity()), 0.1f) << "standing";
    auto facingPlayer = [&] {
        glm::vec3 toPlayer = player->transform()->position() - enemy->transform()->position();
        const glm::vec3 facing = enemy->transform()->forward();
        return glm::dot(glm::normalize(glm::vec2(facing.x, facing.z)),
                        glm::normalize(glm::vec2(toPlayer.x, toPlayer.z)));
    };
    // Turned away by hand, a standing enemy does not walk, so only its look can turn it back.
    enemy->transform()->SetRotation(enemy->transform()->rotation() *
                                    glm::angleAxis(glm::radians(150.0f), glm::vec3(0, 1, 0)));
    ASSERT_LT(facingPlayer(), 0.0f);
    ASSERT_EQ(s.Run(2.0), "");
    EXPECT_GT(facingPlayer(), 0.98f) << "it looks at the player";
    EXPECT_EQ(look->target.Get(), player);
}

}  // namespace
