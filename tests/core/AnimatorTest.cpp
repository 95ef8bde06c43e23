// Animation controllers: state-exit behaviours, the fade overlay's IsFade cycle,
// cross-fades, any-state transitions, the IK pass and broken descriptions.
#include <gtest/gtest.h>

#include "core/Animator.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Log.h"
#include "support/TestEngine.h"

namespace {

// One recorded callback. The state info is a copy, so it still shows the moment of the call after
// the controller has moved on.
struct Call {
    std::string what;
    Animator* animator;
    StateInfo info;
    int layer;
};
// The loader creates the behaviours from the scene text, so a test cannot hand them its list; they
// reach it through this pointer. While it is null nothing is recorded.
std::vector<Call>* gCalls = nullptr;

// Records every callback of the state it sits on.
class RecordState : public StateMachineBehaviour {
public:
    // Set from the scene, so that two recorders in one controller can be told apart: "a:exit" and
    // "b:enter".
    std::string label = "r";
    void Rec(const char* what, Animator& a, const StateInfo& info, int layer) {
        if (gCalls) gCalls->push_back({label + ":" + what, &a, info, layer});
    }
    void OnStateEnter(Animator& a, const StateInfo& info, int layer) override {
        Rec("enter", a, info, layer);
    }
    void OnStateUpdate(Animator& a, const StateInfo& info, int layer) override {
        Rec("update", a, info, layer);
    }
    void OnStateExit(Animator& a, const StateInfo& info, int layer) override { Rec("exit", a, info, layer); }
};
// Makes the type usable by name in a state's "behaviours" and its label readable from there. A
// field not listed here is a load error, as the case with "labl" below shows.
GAME_REGISTER_STATE_BEHAVIOUR(RecordState) {
    t.Field("label", &RecordState::label);
}

// What the fade overlay's own behaviour does: leaving the fade clears its parameter.
class ClearFadeOnExit : public StateMachineBehaviour {
public:
    // Without this the parameter would still be true back in Idle, and the transition on IsFade
    // would start the fade again.
    void OnStateExit(Animator& animator, const StateInfo&, int) override {
        animator.SetBool("IsFade", false);
    }
};
GAME_REGISTER_STATE_BEHAVIOUR(ClearFadeOnExit) {}

// Pins the right hand in the IK pass, like a rider's limb component.
class PinHand : public Behaviour {
public:
    int passes = 0;
    // The weights 2 and -1 lie outside the range on purpose, so the test can see them clamped to 1
    // and 0. The pass count shows how often the controller calls in.
    void OnAnimatorIK(int layer) override {
        ++passes;
        auto* a = GetComponent<Animator>();
        a->SetIKPositionWeight(AvatarIKGoal::RightHand, 2.0f);
        a->SetIKRotationWeight(AvatarIKGoal::RightHand, -1.0f);
        a->SetIKPosition(AvatarIKGoal::RightHand, {1, 2, 3});
        a->SetIKRotation(AvatarIKGoal::RightHand, glm::angleAxis(1.0f, glm::vec3(0, 1, 0)));
    }
};
GAME_REGISTER_COMPONENT(PinHand) {}

// Both arguments are pasted in as raw JSON. The controller becomes a field of the Animator, and
// extra follows that component inside the same array, so it has to begin with a comma. The
// object's name is the one Anim() looks up.
std::string Scene(const std::string& controller, const std::string& extra = "") {
    return R"({"objects": [{"name": "Fading", "components": [{"type": "Animator", "controller": )" +
           controller + "}" + extra + "]}]}";
}

// Idle and Fade form a loop: the parameter leads in and time leads out. An exitTime of 1.0 is a
// share of the state's length, here the whole of its 1 s.
const char* kFade = R"({"parameters": {"IsFade": false}, "default": "Idle",
    "states": [{"name": "Idle"},
               {"name": "Fade", "length": 1.0, "behaviours": [{"type": "ClearFadeOnExit"}]}],
    "transitions": [{"from": "Idle", "to": "Fade", "when": {"IsFade": true}},
                    {"from": "Fade", "to": "Idle", "exitTime": 1.0}]})";

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override { gCalls = &calls; }
    // Cleared before the fixture's members are destroyed, so no behaviour can write into the list
    // while the engine is being taken down.
    void TearDown() override { gCalls = nullptr; }
    // Looked up on each call, so the helper always refers to the scene loaded last.
    Animator* Anim() { return t.Get<Animator>("/Fading"); }
    std::string State() { return Anim()->GetCurrentAnimatorStateInfo(0).name; }
    std::vector<Call> calls;
    TestEngine t;
};

TEST_F(AnimatorTest, StateExitBehaviourGetsTheControllerTheStateInfoAndTheLayer) {
    t.Load(Scene(R"({"parameters": {"Go": false},
        "states": [{"name": "Idle"},
                   {"name": "Walk", "length": 2.0, "behaviours": [{"type": "RecordState", "label": "walk"}]}],
        "transitions": [{"from": "Idle", "to": "Walk", "when": {"Go": true}},
                        {"from": "Walk", "to": "Idle", "when": {"Go": false}}]})"));
    t.Frames(2);
    EXPECT_EQ(State(), "Idle") << "the first state is the default";
    Anim()->SetBool("Go", true);
    t.Frames(1);
    EXPECT_EQ(State(), "Walk");
    t.Frames(30);
    Anim()->SetBool("Go", false);
    t.Frames(1);
    EXPECT_EQ(State(), "Idle");

    // One enter, 30 updates and one exit. Idle has no recorder and adds nothing, and neither the
    // frame that enters nor the one that leaves makes an update call as well.
    ASSERT_EQ(calls.size(), 32u);
    EXPECT_EQ(calls.front().what, "walk:enter");
    EXPECT_FLOAT_EQ(calls.front().info.normalizedTime, 0.0f);
    // Skips the first and the last call, which are the enter and the exit.
    for (size_t i = 1; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].what, "walk:update");
    const Call& exit = calls.back();
    EXPECT_EQ(exit.what, "walk:exit");
    EXPECT_EQ(exit.animator, Anim());
    EXPECT_EQ(exit.layer, 0);
    EXPECT_EQ(exit.info.name, "Walk");
    EXPECT_FLOAT_EQ(exit.info.length, 2.0f);
    // The frame that leaves the state still adds its time before the exit call: 31/60 s of 2 s is
    // about 0.258, not the 0.25 of the last update.
    EXPECT_NEAR(exit.info.normalizedTime, 31.0f / 60.0f / 2.0f, 1e-4f)
        << "31 frames of 1/60 s in a 2 s state";
}

TEST_F(AnimatorTest, FadeEnteredOnIsFadeLeavesAfterItsLengthAndClearsIsFade) {
    t.Load(Scene(kFade));
    t.Frames(1);
    Anim()->SetBool("IsFade", true);
    t.Frames(1);
    ASSERT_EQ(State(), "Fade");
    int frames = 0;
    // The limit of 200 keeps a fade that never ends from hanging the test. The frame that entered
    // the state is not counted, as it starts at time 0.
    while (State() == "Fade" && frames < 200) {
        t.Frames(1);
        ++frames;
    }
    EXPECT_EQ(frames, 60) << "a one-second fade at 60 frames a second";
    EXPECT_FALSE(Anim()->GetBool("IsFade")) << "leaving the fade clears its parameter";
    t.Frames(30);
    EXPECT_EQ(State(), "Idle") << "with IsFade cleared the fade does not play again";

    // The fade runs on scaled time: a paused game holds it.
    Anim()->SetBool("IsFade", true);
    // One frame to enter and 30 to play, which is half of the fade. After the pause 30 more must
    // finish it, so the 120 paused frames may add nothing.
    t.Frames(31);
    t.engine().Clock().SetTimeScale(0.0f);
    t.Frames(120);
    EXPECT_EQ(State(), "Fade");
    EXPECT_TRUE(Anim()->GetBool("IsFade"));
    t.engine().Clock().SetTimeScale(1.0f);
    t.Frames(30);
    EXPECT_EQ(State(), "Idle");
    EXPECT_FALSE(Anim()->GetBool("IsFade"));
}

TEST_F(AnimatorTest, SwitchedOffOrHiddenItStandsStillAndRestartsInItsDefaultState) {
    t.Load(Scene(kFade));
    t.Frames(1);
    Anim()->SetBool("IsFade", true);
    t.Frames(10);
    ASSERT_EQ(State(), "Fade");

    Anim()->SetEnabled(false);
    // Twice the length of the fade, so a controller that was still running would have left it.
    t.Frames(120);
    EXPECT_EQ(State(), "Fade") << "a switched-off controller does not move on";
    Anim()->SetEnabled(true);
    EXPECT_EQ(State(), "Idle") << "switched on again it starts over";
    // The value also shows that the restart does not run the exit behaviour of Fade, which would
    // have cleared it.
    EXPECT_TRUE(Anim()->GetBool("IsFade")) << "parameters keep their values";
    t.Frames(2);
    EXPECT_EQ(State(), "Fade");

    t.Obj("/Fading")->SetActive(false);
    t.Frames(120);
    // Hiding the object freezes the state just as switching the component off does, and the state
    // can still be read meanwhile.
    EXPECT_EQ(State(), "Fade");
}

TEST_F(AnimatorTest, CrossFadeEntersAtItsStartAndLeavesAtItsEnd) {
    t.Load(Scene(R"({"parameters": {"Go": false, "Reset": false},
        "states": [{"name": "A", "behaviours": [{"type": "RecordState", "label": "a"}]},
                   {"name": "B", "behaviours": [{"type": "RecordState", "label": "b"}]}],
        "transitions": [{"from": "A", "to": "B", "when": {"Go": true}, "duration": 0.5},
                        {"from": "*", "to": "A", "when": {"Reset": true}}]})"));
    t.Frames(1);
    // Drops what A recorded on its way in, so the list starts with the cross-fade.
    calls.clear();
    Anim()->SetBool("Go", true);
    t.Frames(1);
    // Only B's enter: on the frame that starts the fade A gets no update call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "b:enter");
    EXPECT_TRUE(Anim()->IsInTransition(0));
    EXPECT_EQ(State(), "A") << "the source stays current while it fades out";
    EXPECT_EQ(Anim()->GetNextAnimatorStateInfo(0).name, "B");
    // The fade of 0.5 s lasts 30 frames: after 29 it is still going on, and the next one ends it.
    t.Frames(29);
    EXPECT_TRUE(Anim()->IsInTransition(0));
    t.Frames(1);
    EXPECT_FALSE(Anim()->IsInTransition(0));
    EXPECT_EQ(State(), "B");
    EXPECT_EQ(calls.back().what, "a:exit") << "the source is left when the fade ends";
    // B's own time has run since the fade began, so after 0.5 s it is halfway through a state
    // whose length was not given.
    EXPECT_NEAR(Anim()->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-4f);

    // Any-state transitions reach the destination from anywhere, and not again once there.
    calls.clear();
    // Go has to be cleared first, or A would lead straight back to B.
    Anim()->SetBool("Go", false);
    Anim()->SetBool("Reset", true);
    t.Frames(3);
    EXPECT_EQ(State(), "A");
    std::vector<std::string> what;
    for (auto& c : calls) what.push_back(c.what);
    // With no duration the exit comes before the enter, both in one frame; a cross-fade has them
    // the other way round. Reset stays true for the two frames after that, yet A is only updated
    // and not entered again.
    EXPECT_EQ(what, (std::vector<std::string>{"b:exit", "a:enter", "a:update", "a:update"}));
}

TEST_F(AnimatorTest, IKPassCallsTheObjectsBehavioursAndKeepsTheirGoals) {
    t.Load(Scene(kFade, R"(, {"type": "PinHand"})"));
    t.Frames(3);
    auto* pin = t.Get<PinHand>("/Fading");
    // One pass a frame, for the single layer of this controller.
    EXPECT_EQ(pin->passes, 3);
    Animator* a = Anim();
    EXPECT_EQ(a->GetIKPositionWeight(AvatarIKGoal::RightHand), 1.0f) << "weights are clamped to 0..1";
    EXPECT_EQ(a->GetIKRotationWeight(AvatarIKGoal::RightHand), 0.0f);
    EXPECT_EQ(a->GetIKPosition(AvatarIKGoal::RightHand), glm::vec3(1, 2, 3));
    // The angle is compared and not the quaternion, as a small rounding error is allowed here.
    EXPECT_NEAR(glm::angle(a->GetIKRotation(AvatarIKGoal::RightHand)), 1.0f, 1e-5f);
    EXPECT_EQ(a->GetIKPositionWeight(AvatarIKGoal::LeftFoot), 0.0f) << "untouched goals keep their values";

    a->SetEnabled(false);
    t.Frames(3);
    EXPECT_EQ(pin->passes, 3) << "no pass while the controller is switched off";
}

TEST_F(AnimatorTest, UnknownParametersLogAnErrorAndReadFalse) {
    t.Load(Scene(kFade));
    // Opened after the load, so it holds only what the calls below write.
    LogCapture log;
    Anim()->SetBool("IsFadee", true);
    EXPECT_FALSE(Anim()->GetBool("IsFadee"));
    EXPECT_TRUE(log.Contains("parameter 'IsFadee' does not exist"));
    EXPECT_TRUE(log.Contains("/Fading"));
    // The misspelt name must not have reached the real parameter.
    EXPECT_FALSE(Anim()->GetBool("IsFade"));
}

TEST_F(AnimatorTest, BadControllerDescriptionsAreLoadErrorsWithTheirPlace) {
    // The place is where in the controller the error must point, and the reason is a part of its
    // message.
    struct Case {
        const char* controller;
        const char* place;
        const char* reason;
    };
    const Case cases[] = {
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "Gone", "exitTime": 1}]})",
         "/controller/transitions/0/to", "unknown state 'Gone'"},
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "Nope", "to": "A", "exitTime": 1}]})",
         "/controller/transitions/0/from", "unknown state 'Nope'"},
        {R"({"states": [{"name": "A", "behaviours": [{"type": "NoSuchBehaviour"}]}]})",
         "/controller/states/0/behaviours/0/type", "unknown state behaviour type 'NoSuchBehaviour'"},
        {R"({"states": [{"name": "A", "behaviours": [{"type": "RecordState", "labl": "x"}]}]})",
         "/controller/states/0/behaviours/0/labl", "unknown field 'labl'"},
        {R"({"parameters": {"Go": false}, "states": [{"name": "A"}, {"name": "B"}],
             "transitions": [{"from": "A", "to": "B", "when": {"Run": true}}]})",
         "/controller/transitions/0/when/Run", "unknown parameter 'Run'"},
        {R"({"states": [{"name": "A"}, {"name": "B"}], "transitions": [{"from": "A", "to": "B"}]})",
         "/controller/transitions/0", "needs a condition ('when') or an 'exitTime'"},
        {R"({"states": [{"name": "A"}, {"name": "A"}]})", "/controller/states/1/name",
         "a second state named 'A'"},
        {R"({"states": []})", "/controller/states", "at least one state"},
        {R"({"states": [{"name": "A"}], "default": "B"})", "/controller/default", "unknown state 'B'"},
        {R"({"states": [{"name": "A", "length": 0}]})", "/controller/states/0/length", "must be above"},
        {R"({"parameters": {"IsFade": 1}, "states": [{"name": "A"}]})", "/controller/parameters/IsFade",
         "expected true or false"},
        {R"({"states": [{"name": "A"}], "transition": []})", "/controller/transition", "unknown key"},
        {R"({"parameters": {}})", "/controller", "missing required field 'states'"},
        {R"("Fade")", "/controller", "an animation controller is an object"},
    };
    // The cases can share one engine because a failed load leaves no object behind, which the last
    // check of each round confirms.
    for (const Case& c : cases) {
        const std::string err = t.engine().LoadSceneFromText(Scene(c.controller), "Bad");
        // The Animator is the first component of the first object, which gives the fixed part of
        // the path. The colon at the end makes the place match in full: "/controller" alone would
        // otherwise also be found in "/controller/states".
        EXPECT_NE(err.find(std::string("Bad.json: at /objects/0/components/0") + c.place + ":"),
                  std::string::npos)
            << c.controller << "\n -> " << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.controller << "\n -> " << err;
        EXPECT_EQ(t.Obj("/Fading"), nullptr) << "a broken scene does not load";
    }
}

}  // namespace
