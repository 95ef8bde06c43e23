// The engine as a whole: which engine is current while several live and die in any order.
#include <gtest/gtest.h>

#include <memory>

#include "core/Engine.h"

namespace {

TEST(CurrentEngine, IsTheNewestStillAliveWhateverTheOrderEnginesGo) {
    Engine* const before = Engine::Current();
    auto a = std::make_unique<Engine>();
    auto b = std::make_unique<Engine>();
    auto c = std::make_unique<Engine>();
    EXPECT_EQ(Engine::Current(), c.get());

    b.reset();  // out of creation order
    EXPECT_EQ(Engine::Current(), c.get());
    c.reset();
    EXPECT_EQ(Engine::Current(), a.get()) << "not the freed engine made between them";

    auto d = std::make_unique<Engine>();
    EXPECT_EQ(Engine::Current(), d.get());
    a.reset();
    EXPECT_EQ(Engine::Current(), d.get());
    d.reset();
    EXPECT_EQ(Engine::Current(), before);
}

}  // namespace
