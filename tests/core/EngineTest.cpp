// Engines side by side: each keeps to itself. A binding to "@Type" runs on the live
// instance of the engine it was loaded in, whichever engine was made later.
#include <gtest/gtest.h>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "support/TestEngine.h"

namespace {

class Tally : public Behaviour {
public:
    int hits = 0;
    void Hit() { ++hits; }
};
GAME_REGISTER_COMPONENT(Tally) {
    t.Field("hits", &Tally::hits).Op("Hit", &Tally::Hit);
}

class Caller : public Behaviour {
public:
    CallList onClick;
};
GAME_REGISTER_COMPONENT(Caller) {
    t.Field("onClick", &Caller::onClick);
}

constexpr const char* kScene = R"({"objects": [
    {"name": "Counter", "components": [{"type": "Tally"}]},
    {"name": "Button", "components": [{"type": "Caller", "onClick": [{"target": "@Tally", "op": "Hit"}]}]}]})";

TEST(EnginesSideBySide, ALiveInstanceBindingRunsInTheEngineItLoadedIn) {
    TestEngine first;
    first.Load(kScene);
    TestEngine second;  // made later, and alive while the first one's button is pressed
    second.Load(kScene);
    first.Get<Caller>("/Button")->onClick.Invoke();
    first.Get<Caller>("/Button")->onClick.Invoke();
    second.Get<Caller>("/Button")->onClick.Invoke();
    EXPECT_EQ(first.Get<Tally>("/Counter")->hits, 2);
    EXPECT_EQ(second.Get<Tally>("/Counter")->hits, 1);

    // A binding loaded outside any engine finds no instance: a silent skip.
    CallList loose;
    LoadContext ctx;
    FieldCodec<CallList>::Load(loose, Json::parse(R"([{"target": "@Tally", "op": "Hit"}])"), ctx);
    ASSERT_EQ(ctx.error, "");
    loose.Invoke();
    EXPECT_EQ(first.Get<Tally>("/Counter")->hits, 2);
    EXPECT_EQ(second.Get<Tally>("/Counter")->hits, 1);
}

}  // namespace
