// The timed activation components: each acts once, at its delay in scaled time.
#include <gtest/gtest.h>

#include "components/AutoComponentStatus.h"
#include "components/AutoLayerUpdate.h"
#include "core/Animator.h"
#include "core/AudioSource.h"
#include "core/Log.h"
#include "core/Render.h"
#include "core/Transform.h"
#include "support/TestEngine.h"

namespace {
// One object per component kind, each with a 2 s delay, and the targets they switch.
const char* kScene = R"({"objects": [
  {"name": "SelfOn", "components": [{"type": "SetActiveStatus", "SetActiveTrue": true, "SetActiveFalse": true, "Delay": 2}]},
  {"name": "SelfOff", "components": [{"type": "SetActiveStatus", "SetActiveFalse": true, "Delay": 2}]},
  {"name": "Neither", "components": [{"type": "SetActiveStatus", "Delay": 2}]},
  {"name": "Mission", "components": [{"type": "AutoActiveObjects", "ObjectsToActive": ["/OnA", "/OnB"], "Delay": 2}]},
  {"name": "OnA", "active": false}, {"name": "OnB", "active": false},
  {"name": "Hider", "components": [{"type": "AutoDeActiveObjects", "ObjectsToActive": ["/OffA", "/Hider", "/OffB"], "Delay": 2}]},
  {"name": "OffA"}, {"name": "OffB"},
  {"name": "Anim", "components": [{"type": "Animator"}, {"type": "AutoComponentStatus", "delay": 2, "DoActive": true, "DoDeactive": true}]}
]})";

// A snapshot of the switches, so that the same set is read just before and just after the delay.
struct State {
    bool selfOff, onA, offA, offB, hider, animator;
};
// The values fill State by position, so their order must match its fields; as all six are bool, a
// swap would still compile. The objects report their own active flag, while the animator reports
// whether the component is enabled, because that one is switched off without hiding its object.
State Read(TestEngine& t) {
    return {t.Obj("/SelfOff")->activeSelf(), t.Obj("/OnA")->activeSelf(),
            t.Obj("/OffA")->activeSelf(),    t.Obj("/OffB")->activeSelf(),
            t.Obj("/Hider")->activeSelf(),   t.Get<Animator>("/Anim")->enabled()};
}

TEST(TimedActivationTest, EachActsAtItsDelayInScaledTime) {
    struct Case {
        float timeScale;
        double before, after;  // real seconds at which it has not yet / has acted
    };
    // The delay of 2 s counts scaled time. At scale 1 it ends after 2 real seconds, between 1.95
    // and 2.05; at scale 0.5 it takes 4 real seconds, between 3.9 and 4.1.
    for (Case c : {Case{1.0f, 1.95, 2.05}, Case{0.5f, 3.9, 4.1}}) {
        SCOPED_TRACE(c.timeScale);
        TestEngine t;
        // Set before the scene loads, so the whole wait runs at this scale.
        t.engine().Clock().SetTimeScale(c.timeScale);
        t.Load(kScene);
        t.Frames(1);
        EXPECT_TRUE(RenderSettings::Of(t.engine()).fog) << "an object named Mission turns the fog on at once";
        // Takes off the frame already run above, so the first reading falls at c.before exactly.
        // The later step of c.after - c.before then lands on c.after.
        t.Seconds(c.before - 1.0 / 60);
        State s = Read(t);
        EXPECT_TRUE(s.selfOff);
        EXPECT_FALSE(s.onA);
        EXPECT_TRUE(s.offA && s.offB && s.hider);
        EXPECT_TRUE(s.animator);
        t.Seconds(c.after - c.before);
        s = Read(t);
        EXPECT_FALSE(s.selfOff);
        EXPECT_TRUE(s.onA);
        EXPECT_TRUE(t.Obj("/OnB")->activeSelf());
        // Listing its own object switches it off, and the object after it still goes off.
        EXPECT_FALSE(s.hider);
        EXPECT_FALSE(s.offA);
        EXPECT_FALSE(s.offB);
        EXPECT_FALSE(s.animator) << "both flags: the controller ends disabled";
        EXPECT_TRUE(t.Obj("/SelfOn")->activeSelf()) << "both flags leave the object on";
        EXPECT_TRUE(t.Obj("/Neither")->activeSelf());
    }
}

TEST(TimedActivationTest, NothingHappensAtTimeScaleZeroAndZeroDelayWaitsOneFrame) {
    TestEngine t;
    t.Load(R"({"objects": [{"name": "Freeze", "components": [{"type": "AutoTimeScale", "TimeScale": 0}]},
      {"name": "Switch", "components": [{"type": "AutoActiveObjects", "ObjectsToActive": ["/T"], "Delay": 0.5}]},
      {"name": "T", "active": false}]})");
    // Ten real seconds are far more than the 0.5 s delay, but at time scale 0 no scaled time
    // passes, so the wait cannot end.
    t.Seconds(10);
    EXPECT_FALSE(t.Obj("/T")->activeSelf());
    EXPECT_EQ(t.engine().Clock().timeScale(), 0.0f);

    // A second engine, because the clock of the first one stands still. This Switch gives no Delay
    // and acts without a timed wait, though still not in its first frame.
    TestEngine u;
    u.Load(
        R"({"objects": [{"name": "Switch", "components": [{"type": "AutoActiveObjects", "ObjectsToActive": ["/T"]}]},
      {"name": "T", "active": false}]})");
    EXPECT_FALSE(u.Obj("/T")->activeSelf()) << "not during the start call";
    u.Frames(1);
    EXPECT_FALSE(u.Obj("/T")->activeSelf()) << "the start runs in the first frame; the wait ends in the next";
    u.Frames(1);
    EXPECT_TRUE(u.Obj("/T")->activeSelf());
}

TEST(TimedActivationTest, SwitchingOffAndOnNeitherActsAgainNorResumes) {
    TestEngine t;
    t.Load(
        R"({"objects": [{"name": "S", "components": [{"type": "AutoActiveObjects", "ObjectsToActive": ["/T"], "Delay": 1}]},
      {"name": "T", "active": false}]})");
    t.Seconds(0.5);
    // Off and on again with no frame between, halfway through the 1 s delay. Even this brief
    // switch ends the wait.
    t.Obj("/S")->SetActive(false);
    t.Obj("/S")->SetActive(true);
    // Long enough to catch both wrong outcomes: a resumed wait would end after another 0.5 s and a
    // restarted one after 1 s.
    t.Seconds(3);
    EXPECT_FALSE(t.Obj("/T")->activeSelf()) << "the hidden object's routine ended and does not start again";
}

// Several small components share one scene. The first sound starts at once and the second after 5
// s: the checks fall at about 4.92 s, still silent, and 5.12 s, playing.
TEST(TimedActivationTest, SoundsLayersAndParents) {
    TestEngine t;
    t.Load(R"({"objects": [
      {"name": "Now", "components": [{"type": "AudioSource", "clip": "synth:music_menu", "playOnAwake": false}]},
      {"name": "Later", "components": [{"type": "AudioSource", "clip": "synth:music_menu", "playOnAwake": false}]},
      {"name": "Both", "components": [{"type": "AutoSoundPlay", "Clip1": "/Now", "clip2": "/Later"}]},
      {"name": "Layer", "components": [{"type": "AutoLayerUpdate", "layerNum": 9}], "children": [{"name": "Kid", "layer": 3}]},
      {"name": "Parent", "position": [5, 0, 0], "children": [{"name": "Loose", "position": [1, 2, 3],
        "components": [{"type": "AutoParentRemove"}]}]}]})");
    t.Frames(1);
    EXPECT_TRUE(t.Get<AudioSource>("/Now")->isPlaying());
    EXPECT_FALSE(t.Get<AudioSource>("/Later")->isPlaying());
    t.Seconds(4.9);
    EXPECT_FALSE(t.Get<AudioSource>("/Later")->isPlaying());
    t.Seconds(0.2);
    EXPECT_TRUE(t.Get<AudioSource>("/Later")->isPlaying());
    ASSERT_NE(t.Obj("/Layer"), nullptr);
    EXPECT_EQ(t.Obj("/Layer")->layer, 9);
    // Only the component's own object changes layer; the child keeps the 3 it was given.
    EXPECT_EQ(t.Obj("/Layer/Kid")->layer, 3);
    // Found by its new top-level path. Detaching keeps the place in the world: the parent's (5, 0,
    // 0) plus the local (1, 2, 3) gives (6, 2, 3).
    GameObject* loose = t.Obj("/Loose");
    ASSERT_NE(loose, nullptr) << "detached to the top level";
    EXPECT_EQ(loose->transform()->position(), glm::vec3(6, 2, 3));
    t.Obj("/Parent")->transform()->SetLocalPosition({50, 0, 0});
    EXPECT_EQ(loose->transform()->position(), glm::vec3(6, 2, 3)) << "no longer follows";
    t.Get<AutoLayerUpdate>("/Layer")->ChangeLayer(4);
    EXPECT_EQ(t.Obj("/Layer")->layer, 4);
}

TEST(TimedActivationTest, InvokeRepeatsEveryFifteenSeconds) {
    TestEngine t;
    t.Load(R"({"objects": [{"name": "Rep", "components": [{"type": "AudioSource", "clip": "synth:button",
      "playOnAwake": false}, {"type": "Invoke"}]}]})");
    auto* source = t.Get<AudioSource>("/Rep");
    std::vector<double> starts;
    bool was = false;
    // 2400 frames are 40 s, which takes in the starts at 5, 20 and 35 s and stops before the next
    // one, due at 50 s.
    for (int frame = 0; frame < 60 * 40; ++frame) {
        t.Frames(1);
        // True only in the first 0.05 s of playback, so a clip started again counts as a new start
        // even if it never fell silent in between.
        const bool now = source->isPlaying() && source->time() < 0.05;
        // Several frames fit into those 0.05 s. Only the change from false to true is recorded, or
        // one start would be counted more than once.
        if (now && !was) starts.push_back(t.engine().Clock().time());
        was = now;
    }
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NEAR(starts[0], 5.0, 0.05);
    EXPECT_NEAR(starts[1], 20.0, 0.05);
    EXPECT_NEAR(starts[2], 35.0, 0.05);
}

// Layers run from 0 to 31, so 32 is the first number too high. The loader hands the error back as
// text, and it must name both the place of the component and the value.
TEST(TimedActivationTest, LayerOutsideTheLayersIsRefusedAtLoad) {
    TestEngine t;
    const std::string err = t.engine().LoadSceneFromText(
        R"({"objects": [{"name": "L", "components": [{"type": "AutoLayerUpdate", "layerNum": 32}]}]})");
    EXPECT_NE(err.find("/objects/0/components/0"), std::string::npos) << err;
    EXPECT_NE(err.find("layerNum 32 is outside the layers 0..31"), std::string::npos) << err;
}
}  // namespace
