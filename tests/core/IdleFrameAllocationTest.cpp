// An idle frame allocates nothing: the game's own scenes, warmed up, then counted over
// 60 frames in which nobody touches the game, headless and drawn offscreen every frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ads/ServerIconAD.h"
#include "core/Component.h"
#include "core/Render.h"
#include "core/TypeRegistry.h"
#include "platform/render/OffscreenRenderer.h"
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

enum class Drawing { Headless, Offscreen };

struct IdleCase {
    const char* scene;
    Drawing drawing;
};

class IdleFrame : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleFrame, AllocatesNothingAfterWarmUp) {
    const IdleCase c = GetParam();
    // No promotion server in this run: a list request retrying in the background is work,
    // not an idle frame, and its timing would depend on the machine's network.
    EngineOptions o = TestEngine::MemoryOptions();
    o.settingOverrides = {"promo.fetchURL=", "promo.port=0"};
    TestEngine t(o);
    std::unique_ptr<OffscreenRenderer> offscreen;
    if (c.drawing == Drawing::Offscreen) {
        std::string error;
        offscreen = OffscreenRenderer::Create(error);
        if (!offscreen) GTEST_SKIP() << "no EGL device to render offscreen: " << error;
        // A small picture: what allocates does not depend on the size, and the rasteriser's time does.
        RenderSettings::Of(t.engine()).SetScreenSize(320, 180);
        UseRenderer(t.engine(), [&] { offscreen->Render(t.engine()); });
    }
    t.Start(c.scene);
    // Its retries wait in real time, which a drawn frame spends more of: the client goes.
    for (ServerIconAD* promo : t.engine().FindObjectsOfType<ServerIconAD>(true))
        promo->gameObject()->SetActive(false);
    // Warm-up: starts, first routines, pools and caches filling up.
    t.Frames(120);

    // The GL driver's own allocations (shader variants, command buffers) are its business.
    AllocationCounter::IgnoreGlDriver(true);
    AllocationCounter::Start();
    t.Frames(60);
    const size_t allocations = AllocationCounter::Stop();
    AllocationCounter::IgnoreGlDriver(false);
    EXPECT_EQ(allocations, 0u) << allocations << " allocation(s) in 60 idle frames of " << c.scene
                               << "; the first ones came from:\n"
                               << AllocationCounter::Sites();
    if (offscreen) {
        EXPECT_GT(offscreen->renderer().stats().drawCalls, 0) << "the frames drew nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    GameScenes, IdleFrame,
    ::testing::Values(IdleCase{"MainMenu", Drawing::Headless}, IdleCase{"GamePlay", Drawing::Headless},
                      IdleCase{"MainMenu", Drawing::Offscreen}, IdleCase{"GamePlay", Drawing::Offscreen}),
    [](const auto& info) {
        return std::string(info.param.scene) + (info.param.drawing == Drawing::Offscreen ? "Drawn" : "");
    });

}  // namespace
