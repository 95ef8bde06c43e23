// An idle frame allocates nothing: the game's own scenes, warmed up, then counted over
// 60 frames in which nobody touches the game.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Component.h"
#include "core/TypeRegistry.h"
#include "support/AllocationCounter.h"
#include "support/TestEngine.h"

// A behaviour that allocates in every Update, to show the count sees it and says where
// (outside the unnamed namespace so that its name shows in the call stacks).
class IdleFrameAllocatingProbe : public Behaviour {
public:
    void Update() override { kept = std::make_unique<std::string>(64, 'x'); }
    std::unique_ptr<std::string> kept;
};
GAME_REGISTER_COMPONENT(IdleFrameAllocatingProbe) {}

namespace {

TEST(IdleFrameCount, SeesAnAllocationInAFrameAndNamesItsCaller) {
    TestEngine t;
    t.Load(R"({"objects": [{"name": "Busy", "components": [{"type": "IdleFrameAllocatingProbe"}]}]})");
    t.Frames(2);
    AllocationCounter::Start();
    t.Frames(10);
    const size_t allocations = AllocationCounter::Stop();
    EXPECT_GE(allocations, 10u);
    EXPECT_NE(AllocationCounter::Sites().find("IdleFrameAllocatingProbe::Update"), std::string::npos)
        << AllocationCounter::Sites();
}

class IdleFrame : public ::testing::TestWithParam<const char*> {};

TEST_P(IdleFrame, AllocatesNothingAfterWarmUp) {
    // No promotion server in this run: a list request retrying in the background is work,
    // not an idle frame, and its timing would depend on the machine's network.
    EngineOptions o = TestEngine::MemoryOptions();
    o.settingOverrides = {"promo.fetchURL="};
    TestEngine t(o);
    t.Start(GetParam());
    // Warm-up: starts, first routines, pools and caches filling up.
    t.Frames(120);

    AllocationCounter::Start();
    t.Frames(60);
    const size_t allocations = AllocationCounter::Stop();
    EXPECT_EQ(allocations, 0u) << allocations << " allocation(s) in 60 idle frames of " << GetParam()
                               << "; the first ones came from:\n"
                               << AllocationCounter::Sites();
}

INSTANTIATE_TEST_SUITE_P(GameScenes, IdleFrame, ::testing::Values("MainMenu", "GamePlay"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
