// Frame order and lifecycle calls as a recorder component sees them.
#include <gtest/gtest.h>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "support/TestEngine.h"

namespace {
// The running test's call list, shared by all recorders; null outside a test.
std::vector<std::string>* gCalls = nullptr;

class Recorder : public Behaviour {
public:
    std::string label = "r";
    // Adds an entry such as "a:Awake". The null check drops calls that come after TearDown, when
    // the fixture's engine is destroyed.
    void Rec(const char* what) {
        if (gCalls) gCalls->push_back(label + ":" + what);
    }
    void Awake() override { Rec("Awake"); }
    void OnEnable() override { Rec("OnEnable"); }
    void OnDisable() override { Rec("OnDisable"); }
    void Start() override { Rec("Start"); }
    void FixedUpdate() override { Rec("FixedUpdate"); }
    void Update() override { Rec("Update"); }
    void LateUpdate() override { Rec("LateUpdate"); }
    void OnGUI() override { Rec("OnGUI"); }
    void OnDestroy() override { Rec("OnDestroy"); }
    void Ping() { Rec("Ping"); }
};
// Registering label lets the scene text set it. It has to be set before Awake, or the first entry
// would read "r:Awake".
GAME_REGISTER_COMPONENT(Recorder) {
    t.Field("label", &Recorder::label).Op("Ping", &Recorder::Ping);
}

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { gCalls = &calls; }
    void TearDown() override { gCalls = nullptr; }
    std::vector<std::string> calls;
    TestEngine t;
};

// A and its child start active, B starts hidden; the expected lists below depend on this order.
const char* kTwoObjects = R"({"objects": [
  {"name": "A", "components": [{"type": "Recorder", "label": "a"}],
   "children": [{"name": "A1", "components": [{"type": "Recorder", "label": "a1"}]}]},
  {"name": "B", "active": false, "components": [{"type": "Recorder", "label": "b"}]}
]})";

TEST_F(LifecycleTest, CreationAndEnableInHierarchyOrderThenFrameOrder) {
    t.Load(kTwoObjects);
    // Each object gets Awake and OnEnable together, before its child gets either. B is hidden and
    // gets nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:Awake", "a:OnEnable", "a1:Awake", "a1:OnEnable"}));
    calls.clear();
    t.engine().Step(0.02f);  // exactly one fixed step
    EXPECT_EQ(calls, (std::vector<std::string>{"a:Start", "a1:Start", "a:FixedUpdate", "a1:FixedUpdate",
                                               "a:Update", "a1:Update", "a:LateUpdate", "a1:LateUpdate",
                                               "a:OnGUI", "a1:OnGUI"}));
    calls.clear();
    t.engine().Step(0.02f);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "a:Start"), 0) << "Start runs once";
}

TEST_F(LifecycleTest, HiddenObjectsGetNothingUntilShown) {
    t.Load(kTwoObjects);
    t.Frames(3);
    // rfind with position 0 matches only at the start of the text, so this says that no entry
    // begins with "b:".
    for (auto& c : calls) EXPECT_NE(c.rfind("b:", 0), 0u) << c;
    calls.clear();
    t.Obj("/B")->SetActive(true);
    // Awake and OnEnable run inside SetActive itself; Start waits for the next frame, as checked
    // below.
    EXPECT_EQ(calls, (std::vector<std::string>{"b:Awake", "b:OnEnable"}));
    calls.clear();
    t.Obj("/A")->SetActive(false);
    // Hiding the parent also disables its child, parent first.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:OnDisable", "a1:OnDisable"}));
    calls.clear();
    t.Frames(1);
    EXPECT_EQ(calls.front(), "b:Start");
    for (auto& c : calls) EXPECT_EQ(c.rfind("a", 0), std::string::npos) << c;
}

TEST_F(LifecycleTest, DestroyIsDeferredButRefsDieAtOnce) {
    t.Load(kTwoObjects);
    // The raw pointer is kept beside the Ref so that the object can still be read once the Ref has
    // gone empty.
    GameObject* a = t.Obj("/A");
    Ref<GameObject> ref = a;
    Ref<Recorder> child = t.Get<Recorder>("/A/A1");
    t.engine().Destroy(a);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(child);
    EXPECT_EQ(a->name, "A") << "memory lives to the end of the frame";
    // Drops whatever Destroy itself called. The prefix "a" covers both a and a1, so neither may
    // get any call in the frames that follow, OnDestroy included.
    calls.clear();
    t.Frames(2);
    for (auto& c : calls) EXPECT_EQ(c.rfind("a", 0), std::string::npos) << c;
    EXPECT_EQ(t.Obj("/A"), nullptr);
}
}  // namespace
