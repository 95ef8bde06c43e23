// Cached world placement: after any change anywhere in a hierarchy, every
// transform's world values match the ones built from scratch from the locals.
#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "core/Engine.h"
#include "core/MathUtil.h"
#include "core/Transform.h"
#include "support/TestEngine.h"

namespace {

// The world matrix the long way: the chain of local matrices, no cache involved.
glm::mat4 WorldFromScratch(const Transform* t) {
    glm::mat4 m(1.0f);
    // Each parent's matrix goes on the left, so for the leaf the product ends up as root * mid *
    // leaf; the other order would apply the parents' placements before the child's own.
    for (; t; t = t->parent()) m = t->LocalMatrix() * m;
    return m;
}
// Multiplies the local rotations alone. The matrix above mixes in scale, and under an unevenly
// scaled root, such as {1, 3, 0.5}, a clean rotation could not be read back out of it.
glm::quat RotationFromScratch(const Transform* t) {
    glm::quat q(1.0f, 0.0f, 0.0f, 0.0f);
    for (; t; t = t->parent()) q = t->localRotation() * q;
    return q;
}

// `step` only labels a failure. An ASSERT in a void helper leaves the helper and not the test, so
// the first matrix entry that differs ends the check of this transform, and the caller goes on to
// the next one.
void ExpectMatchesScratch(const Transform* t, const std::string& step) {
    const glm::mat4 want = WorldFromScratch(t);
    const glm::mat4& got = t->LocalToWorld();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            ASSERT_NEAR(got[c][r], want[c][r], 1e-4f)
                << step << ": " << t->gameObject()->name << " [" << c << "][" << r << "]";
    const glm::quat q = RotationFromScratch(t);
    // A quaternion and its negative are the same rotation, so the dot product of two equal
    // rotations may be 1 or -1; the absolute value accepts both.
    EXPECT_NEAR(std::fabs(glm::dot(t->rotation(), q)), 1.0f, 1e-5f) << step << ": " << t->gameObject()->name;
    // glm stores matrices by column, so want[3] is the translation column.
    EXPECT_NEAR(glm::length(t->position() - glm::vec3(want[3])), 0.0f, 1e-4f) << step;
}

struct Chain {
    Transform* root;
    Transform* mid;
    Transform* leaf;
    Transform* other;  // a second root, to reparent onto
};

// Mid's world position starts at (1, 2, 3) + (0, 1, 0) = (1, 3, 3), since the root is neither
// turned nor scaled. The second root has both an offset and a scale, so moving mid under it with
// its locals kept gives a clearly different place: (-5, 0, 0) + 2 * (0, 1, 0) = (-5, 2, 0).
Chain MakeChain(Engine& e) {
    Chain c{};
    c.root = e.CreateGameObject("Root")->transform();
    c.mid = e.CreateGameObject("Mid", c.root)->transform();
    c.leaf = e.CreateGameObject("Leaf", c.mid)->transform();
    c.other = e.CreateGameObject("Other")->transform();
    c.root->SetLocalPosition({1, 2, 3});
    c.mid->SetLocalPositionAndRotation({0, 1, 0}, MathUtil::QuatFromEuler({0, 90, 0}));
    c.leaf->SetLocalPosition({0, 0, 2});
    c.other->SetLocalPosition({-5, 0, 0});
    c.other->SetLocalScale({2, 2, 2});
    return c;
}

TEST(Transform, CachedWorldFollowsEveryKindOfChange) {
    // Each change is made after every world value was read, so a cache that
    // misses a change shows the old placement.
    const std::vector<std::pair<std::string, std::function<void(Chain&)>>> changes = {
        {"root moves",
         [](Chain& c) {
             c.root->SetLocalPosition({4, 0, -1});
         }},
        {"root turns",
         [](Chain& c) {
             c.root->SetLocalRotation(MathUtil::QuatFromEuler({10, 20, 30}));
         }},
        {"root scales",
         [](Chain& c) {
             c.root->SetLocalScale({1, 3, 0.5f});
         }},
        {"middle moves in world space",
         [](Chain& c) {
             c.mid->SetPosition({7, 7, 7});
         }},
        {"middle turns in world space",
         [](Chain& c) {
             c.mid->SetRotation(MathUtil::QuatFromEuler({0, 0, 45}));
         }},
        {"middle translates",
         [](Chain& c) {
             c.mid->Translate({0, 0, 1});
         }},
        {"middle rotates locally",
         [](Chain& c) {
             c.mid->Rotate({0, 30, 0});
         }},
        {"middle looks at a point",
         [](Chain& c) {
             c.mid->LookAt({0, 0, 10});
         }},
        {"middle moves under the other root, keeping its locals",
         [](Chain& c) { c.mid->SetParent(c.other, false); }},
        {"middle moves under the other root, keeping its world placement",
         [](Chain& c) { c.mid->SetParent(c.other, true); }},
        {"middle becomes a root", [](Chain& c) { c.mid->SetParent(nullptr, false); }},
        {"the other root moves with middle under it",
         [](Chain& c) {
             c.mid->SetParent(c.other, false);
             (void)c.leaf->LocalToWorld();
             // The leaf was read after the new parent was set, so this move has to reach a freshly
             // cached value through the new link. Mid ends at (0, 9, 0) + 2 * (0, 1, 0) = (0, 11,
             // 0).
             c.other->SetLocalPosition({0, 9, 0});
         }},
    };
    for (const auto& [name, change] : changes) {
        // A new engine and chain for each change, so no case depends on the ones before it.
        TestEngine t;
        Chain c = MakeChain(t.engine());
        for (const Transform* x : {c.root, c.mid, c.leaf, c.other}) ExpectMatchesScratch(x, "before " + name);
        change(c);
        // All four are compared, so the transforms above and beside the changed one are covered as
        // well as those below it.
        for (const Transform* x : {c.root, c.mid, c.leaf, c.other}) ExpectMatchesScratch(x, name);
    }
}

TEST(Transform, SettingWorldValuesLandsThereUnderAMovedParent) {
    TestEngine t;
    Chain c = MakeChain(t.engine());
    (void)c.leaf->position();
    // The leaf's position was read just before, so the setter below must work from the root's new
    // half turn and not from the placement already cached.
    c.root->SetLocalRotation(MathUtil::QuatFromEuler({0, 180, 0}));
    c.leaf->SetPosition({3, 3, 3});
    EXPECT_NEAR(glm::length(c.leaf->position() - glm::vec3(3, 3, 3)), 0.0f, 1e-4f);
    const glm::quat want = MathUtil::QuatFromEuler({0, 45, 0});
    // Moving the root by (-1, -6, -3) also carries the leaf from (3, 3, 3) to (2, -3, 0), so from
    // here on only its rotation and its agreement with the locals are checked.
    c.root->SetLocalPosition({0, -4, 0});
    c.leaf->SetRotation(want);
    EXPECT_NEAR(std::fabs(glm::dot(c.leaf->rotation(), want)), 1.0f, 1e-5f);
    ExpectMatchesScratch(c.leaf, "after both");
}

TEST(Transform, WorldVersionChangesExactlyWhenThePlacementMayHave) {
    TestEngine t;
    Chain c = MakeChain(t.engine());
    // Versions are compared only for being equal or different; no order between them is assumed.
    const uint64_t leaf = c.leaf->worldVersion();
    EXPECT_EQ(c.leaf->worldVersion(), leaf) << "reading again is not a change";
    c.other->SetLocalPosition({1, 1, 1});
    EXPECT_EQ(c.leaf->worldVersion(), leaf) << "a transform outside its chain moved";
    c.leaf->SetParent(nullptr, false);
    const uint64_t alone = c.leaf->worldVersion();
    EXPECT_NE(alone, leaf) << "leaving its parent";
    c.leaf->SetParent(c.mid, false);
    // The leaf is now placed as it was at the start, but the version has to differ from the one
    // read while it stood alone.
    const uint64_t back = c.leaf->worldVersion();
    EXPECT_NE(back, alone) << "back under its parent";
    // Two changes in a row without a read in between still read as a change.
    c.root->SetLocalPosition({0, 0, 0});
    // This puts back the value the root had at the start, so the leaf's placement is the same as
    // at the last read and only the version tells that something was set.
    c.root->SetLocalPosition({1, 2, 3});
    EXPECT_NE(c.leaf->worldVersion(), back) << "an ancestor set twice";
}

}  // namespace
