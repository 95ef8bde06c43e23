// The frame's systems table: systems run in the table's order and phase, each phase either
// runs its hooks or refuses them, and a system has one backend.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/Engine.h"
#include "core/Log.h"
#include "support/TestEngine.h"

namespace {

// One entry of the run log: the name of a system or hook, and the phase the engine reported while
// it ran.
struct Seen {
    std::string what;
    FramePhase phase;
    // Comparing whole vectors below needs this; entries match only if both name and phase do.
    bool operator==(const Seen&) const = default;
};

// Writes what ran, folding repeats (a frame may hold several fixed steps).
void Note(std::vector<Seen>& seen, std::string what, FramePhase phase) {
    // Only neighbours fold: physics run twice in a row leaves one entry, but physics and a hook
    // taking turns leave all four.
    if (!seen.empty() && seen.back().what == what) return;
    seen.push_back({std::move(what), phase});
}

TEST(FrameSystems, RunInTheOrderAndPhaseOfTheTable) {
    // A plain Engine starts with no system bound, so each BindSystem here must succeed; TestEngine
    // brings its own backends.
    Engine engine;
    std::vector<Seen> seen;
    for (const FrameSystemInfo& info : kFrameSystems)
        ASSERT_TRUE(engine.BindSystem(info.system, [&seen, &engine, name = std::string(info.name)] {
            // The phase is read while the system runs, which proves where in the frame it was
            // called and not just in what order.
            Note(seen, name, engine.CurrentPhase());
        }));
    // Long enough for more than one fixed step.
    engine.Step(0.05f);

    std::vector<Seen> expected;
    // Built from the table itself, so a system added there is covered without a change here.
    for (const FrameSystemInfo& info : kFrameSystems) expected.push_back({info.name, info.phase});
    EXPECT_EQ(seen, expected);
}

TEST(FrameSystems, HooksRunAfterTheSystemsOfTheirPhase) {
    Engine engine;
    std::vector<Seen> seen;
    for (const FrameSystemInfo& info : kFrameSystems)
        engine.BindSystem(info.system, [&seen, &engine, name = std::string(info.name)] {
            Note(seen, name, engine.CurrentPhase());
        });
    // These five phases accept hooks; the four that refuse them are listed for PhaseWithoutHooks
    // below.
    for (FramePhase phase : {FramePhase::PlatformEvents, FramePhase::FixedStep, FramePhase::Update,
                             FramePhase::Animation, FramePhase::Render}) {
        const std::string name = std::string("hook ") + FramePhaseName(phase);
        // Zero means the hook was refused; an accepted one gets another value.
        EXPECT_NE(
            engine.AddPhaseHook(phase, [&seen, &engine, name] { Note(seen, name, engine.CurrentPhase()); }),
            0)
            << name;
    }
    engine.Step(0.05f);

    // The step of 0.05 s holds two fixed steps, so physics and its hook appear twice in turn. The
    // poses systems run once each, before the first fixed step and after the last, although they
    // share the FixedStep phase. With two systems in a phase, as in Update and Render, the hook
    // waits for both.
    const std::vector<Seen> expected = {
        {"ui input", FramePhase::PlatformEvents},
        {"hook PlatformEvents", FramePhase::PlatformEvents},
        {"stepped poses", FramePhase::FixedStep},
        {"physics", FramePhase::FixedStep},
        {"hook FixedStep", FramePhase::FixedStep},
        {"physics", FramePhase::FixedStep},
        {"hook FixedStep", FramePhase::FixedStep},
        {"shown poses", FramePhase::FixedStep},
        {"tweens", FramePhase::Update},
        {"navigation", FramePhase::Update},
        {"hook Update", FramePhase::Update},
        {"animation", FramePhase::Animation},
        {"hook Animation", FramePhase::Animation},
        {"audio", FramePhase::Render},
        {"render", FramePhase::Render},
        {"hook Render", FramePhase::Render},
    };
    EXPECT_EQ(seen, expected);
}

// The parameter is a phase that takes no hooks; each one becomes a test of its own.
class PhaseWithoutHooks : public ::testing::TestWithParam<FramePhase> {};

TEST_P(PhaseWithoutHooks, RefusesAHookWithAClearError) {
    Engine engine;
    LogCapture log;
    bool ran = false;
    EXPECT_EQ(engine.AddPhaseHook(GetParam(), [&ran] { ran = true; }), 0);
    EXPECT_TRUE(
        log.Contains(std::string("a hook for the ") + FramePhaseName(GetParam()) + " phase would never run"))
        << FramePhaseName(GetParam());
    // Several full frames run to show that the refused hook was not kept and called later.
    engine.RunFrames(3, 0.05f);
    EXPECT_FALSE(ran);
}

// The last argument names each test after its phase. Test names may hold only letters, digits and
// underscores, so FramePhaseName must return names of that kind.
INSTANTIATE_TEST_SUITE_P(FrameSystems, PhaseWithoutHooks,
                         ::testing::Values(FramePhase::Start, FramePhase::Routines, FramePhase::LateUpdate,
                                           FramePhase::EndOfFrame),
                         [](const auto& info) { return std::string(FramePhaseName(info.param)); });

TEST(FrameSystems, ASecondBackendForASystemIsRefused) {
    Engine engine;
    LogCapture log;
    int first = 0, second = 0;
    EXPECT_TRUE(engine.BindSystem(FrameSystem::Physics, [&first] { ++first; }));
    // The refusal leaves the first backend in place, as the counts after the step show.
    EXPECT_FALSE(engine.BindSystem(FrameSystem::Physics, [&second] { ++second; }));
    EXPECT_TRUE(log.Contains("the physics system already has a backend"));
    engine.Step(0.05f);
    // Physics runs once per fixed step, and 0.05 s holds two of them.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);

    // Unbinding frees the place, so the backend refused above can now be bound.
    engine.UnbindSystem(FrameSystem::Physics);
    EXPECT_FALSE(engine.HasSystem(FrameSystem::Physics));
    EXPECT_TRUE(engine.BindSystem(FrameSystem::Physics, [&second] { ++second; }));
    engine.Step(0.05f);
    EXPECT_EQ(first, 2) << "an unbound system runs no more";
    // Only that it ran is checked, not how many fixed steps this second frame held.
    EXPECT_GT(second, 0);
}

TEST(FrameSystems, TheGamesEngineBindsEverySystemItHasABackendFor) {
    TestEngine t;
    for (const FrameSystemInfo& info : kFrameSystems) {
        // No renderer yet: headless runs draw nothing.
        const bool expected = info.system != FrameSystem::Render;
        // Checked both ways: a missing backend fails, and so does a renderer that appears in the
        // headless engine.
        EXPECT_EQ(t.engine().HasSystem(info.system), expected) << info.name;
    }
}

}  // namespace
