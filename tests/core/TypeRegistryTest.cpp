// Registering reflected types: a name taken twice, and an operation registered before the
// enumeration it takes.
#include <gtest/gtest.h>

#include "core/Component.h"
#include "core/FieldCodec.h"
#include "core/Log.h"
#include "core/TypeRegistry.h"

namespace {

// The two holders have differently named fields, so looking up a field shows which registration a
// type info came from.
struct FirstHolder : Behaviour {
    int value = 0;
};
struct SecondHolder : Behaviour {
    int other = 0;
};

TEST(TypeRegistry, ASecondTypeUnderATakenNameIsRefusedAndTheFirstStays) {
    // The capture has to exist before the second registration, whose message is checked below.
    LogCapture log;
    RegisterComponentType<FirstHolder>(
        "RegistryTwiceProbe", [](TypeBuilder<FirstHolder>& t) { t.Field("value", &FirstHolder::value); });
    RegisterComponentType<SecondHolder>(
        "RegistryTwiceProbe", [](TypeBuilder<SecondHolder>& t) { t.Field("other", &SecondHolder::other); });

    EXPECT_TRUE(log.Contains("the type name 'RegistryTwiceProbe' is registered twice"));
    EXPECT_TRUE(log.Contains("FirstHolder")) << "the message names the first type";
    EXPECT_TRUE(log.Contains("SecondHolder")) << "and the second";

    const TypeInfo* byName = TypeRegistry::Find("RegistryTwiceProbe");
    ASSERT_NE(byName, nullptr);
    // Both lookups must lead to the same object: the name still belongs to the first type, and the
    // refused one cannot be found by its C++ type either.
    EXPECT_EQ(byName, TypeRegistry::Find(typeid(FirstHolder)));
    EXPECT_EQ(TypeRegistry::Find(typeid(SecondHolder)), nullptr);
    // The first registration is whole and still usable: its field is there, the other's is not.
    EXPECT_NE(byName->FindField("value"), nullptr);
    EXPECT_EQ(byName->FindField("other"), nullptr);
}

// Angry is 3 although it is second in the list, so a mix-up of a value with its position, 1, would
// show.
enum class LateMood { Calm = 0, Angry = 3 };
struct LateEnumHolder : Behaviour {
    LateMood mood = LateMood::Calm;
    void SetMood(LateMood m) { mood = m; }
};

TEST(TypeRegistry, AnOperationRegisteredBeforeItsEnumerationTakesItsValues) {
    // LateMood has no registered names yet at this point, so the argument check can only know them
    // if it picks up the registration that follows.
    RegisterComponentType<LateEnumHolder>(
        "LateEnumHolder", [](TypeBuilder<LateEnumHolder>& t) { t.Op("SetMood", &LateEnumHolder::SetMood); });
    RegisterEnumType<LateMood>("LateMood", {{"Calm", 0}, {"Angry", 3}});

    const TypeInfo* type = TypeRegistry::Find("LateEnumHolder");
    ASSERT_NE(type, nullptr);
    const OpInfo* op = type->FindOp("SetMood");
    ASSERT_NE(op, nullptr);
    const Json angry = "Angry", three = 3, unknown = "Sleepy";
    // An empty string means the argument is accepted; the enumeration's value can be given by name
    // or by number.
    EXPECT_EQ(op->CheckArgument(&angry), "");
    EXPECT_EQ(op->CheckArgument(&three), "");
    EXPECT_NE(op->CheckArgument(&unknown).find("is not a value of LateMood"), std::string::npos)
        << op->CheckArgument(&unknown);

    LateEnumHolder holder;
    // The holder starts out Calm, so only a call that turns the name into the value 3 and passes
    // it on gives Angry.
    op->call(&holder, angry);
    EXPECT_EQ(holder.mood, LateMood::Angry);
}

}  // namespace
