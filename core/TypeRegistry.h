// Reflection: one registration beside each component class names its type,
// its fields and its callable operations. The scene loader, template copies,
// button bindings, delayed calls by name, the scenario runner and debug dumps
// all read this one description.
// Declarations only: a unit that registers fields also includes core/FieldCodec.h,
// where each field type says how it loads, dumps and is navigated (and which brings
// the JSON library), so that merely seeing a component costs no JSON.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "core/Component.h"
#include "core/JsonFwd.h"

class Component;
class Engine;
class Behaviour;
class GameObject;
class Transform;
struct TypeInfo;
struct LoadContext;
struct Cursor;

// A template object tree from scene data that components copy into the scene
// (core/FieldCodec.h holds its contents).
struct TemplateAsset;
using TemplateRef = std::shared_ptr<const TemplateAsset>;

enum class ArgKind { None, Int, Float, Text, Enum, Bool };

struct EnumInfo {
    std::string name;
    std::vector<std::pair<std::string, int>> values;
    bool Parse(const Json& j, int& out) const;  // a name or an int that is a member
    std::string NameOf(int value) const;
};

struct FieldInfo {
    std::string name;
    bool required = false;
    // A class-wide static: readable without an object (its cursor ignores self).
    bool isStatic = false;
    std::function<void(void* self, const Json& value, LoadContext& ctx)> load;
    std::function<Json(const void* self)> dump;
    std::function<Cursor(void* self)> cursor;
};

struct OpInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    // The enumeration of an enum argument, looked up when first needed: the operation may be
    // registered before its enumeration, in another file.
    std::type_index enumTypeId = typeid(void);
    const EnumInfo* EnumType() const;
    std::function<void(void* self, const Json& arg)> call;
    // Checks an argument's JSON type against the operation; empty when it fits.
    std::string CheckArgument(const Json* arg) const;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::type_index baseType = typeid(void);
    bool isComponent = false;
    uint32_t phases = 0;
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;

    const TypeInfo* Base() const;
    const FieldInfo* FindField(std::string_view name) const;
    const OpInfo* FindOp(std::string_view name) const;
    bool IsA(const TypeInfo& other) const;
    // Fields of this type and its registered bases, base first.
    std::vector<const FieldInfo*> AllFields() const;
};

class TypeRegistry {
public:
    static TypeInfo& Add(std::string name, std::type_index type);
    static const TypeInfo* Find(std::string_view name);
    static const TypeInfo* Find(std::type_index type);
    static void AddEnum(EnumInfo info, std::type_index type);
    static const EnumInfo* FindEnum(std::type_index type);
    static std::vector<const TypeInfo*> All();
};

// ---- class-wide state reset ---------------------------------------------

// Class-wide statics of game classes (singleton slots, flags, counters) add a
// reset here so that a test or a fresh run in the same process starts clean.
class StaticResets {
public:
    static void Add(std::function<void()> reset);
    static void RunAll();
};

// ---- codecs -----------------------------------------------------------------

// How a field type loads, dumps and is navigated: defined in core/FieldCodec.h, and
// specialised next to a field type of its own (a clip, a sprite) in that type's header.
template <class T, class Enable = void>
struct FieldCodec;

// ---- registration ---------------------------------------------------------

namespace reflect_detail {
template <class A>
constexpr ArgKind ArgKindOf() {
    using D = std::decay_t<A>;
    if constexpr (std::is_same_v<D, int>)
        return ArgKind::Int;
    else if constexpr (std::is_same_v<D, float>)
        return ArgKind::Float;
    else if constexpr (std::is_same_v<D, bool>)
        return ArgKind::Bool;
    else if constexpr (std::is_same_v<D, std::string>)
        return ArgKind::Text;
    else if constexpr (std::is_enum_v<D>)
        return ArgKind::Enum;
    else
        static_assert(sizeof(A) == 0,
                      "operations take no argument, or one int, float, bool, text or enumeration");
}
// An operation's argument from its JSON value; a value of another kind gives the
// type's zero (an enum: a name or number that is no member gives 0).
int IntArg(const Json& j);
float FloatArg(const Json& j);
bool BoolArg(const Json& j);
std::string TextArg(const Json& j);
int EnumArg(const Json& j, std::type_index type);

template <class A>
std::decay_t<A> ArgFromJson(const Json& j) {
    using D = std::decay_t<A>;
    if constexpr (std::is_same_v<D, std::string>)
        return TextArg(j);
    else if constexpr (std::is_enum_v<D>)
        return static_cast<D>(EnumArg(j, typeid(D)));
    else if constexpr (std::is_same_v<D, bool>)
        return BoolArg(j);
    else if constexpr (std::is_same_v<D, int>)
        return IntArg(j);
    else
        return FloatArg(j);
}
}  // namespace reflect_detail

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class B>
    TypeBuilder& Base() {
        static_assert(std::is_base_of_v<B, T>);
        info_.baseType = typeid(B);
        return *this;
    }
    template <class F, class C>
    TypeBuilder& Field(const char* name, F C::*member, bool required = false) {
        static_assert(std::is_base_of_v<C, T>);
        FieldInfo f;
        f.name = name;
        f.required = required;
        f.load = [member](void* self, const Json& j, LoadContext& ctx) {
            FieldCodec<F>::Load(static_cast<T*>(self)->*member, j, ctx);
        };
        f.dump = [member](const void* self) {
            return FieldCodec<F>::Dump(static_cast<const T*>(self)->*member);
        };
        f.cursor = [member](void* self) { return FieldCodec<F>::Navigate(static_cast<T*>(self)->*member); };
        info_.fields.push_back(std::move(f));
        return *this;
    }
    // A class-wide static shown through reflection (read and written like a field).
    template <class F>
    TypeBuilder& Static(const char* name, F* variable) {
        FieldInfo f;
        f.name = name;
        f.isStatic = true;
        f.load = [variable](void*, const Json& j, LoadContext& ctx) {
            FieldCodec<F>::Load(*variable, j, ctx);
        };
        f.dump = [variable](const void*) { return FieldCodec<F>::Dump(*variable); };
        f.cursor = [variable](void*) { return FieldCodec<F>::Navigate(*variable); };
        info_.fields.push_back(std::move(f));
        return *this;
    }
    // A read-only value the component computes (isPlaying): seen in dumps and scenario
    // paths, refused in scene files. Defined in core/FieldCodec.h.
    template <class R, class C>
    TypeBuilder& Property(const char* name, R (C::*getter)() const);
    // A value read and written through the class's own accessors, for values the
    // class keeps in bounds (a fill amount within 0..1, a slider's value in its range).
    // Defined in core/FieldCodec.h.
    template <class F, class C, class S>
    TypeBuilder& Property(const char* name, F (C::*get)() const, void (C::*set)(S));
    template <class C>
    TypeBuilder& Op(const char* name, void (C::*fn)()) {
        OpInfo op;
        op.name = name;
        op.call = [fn](void* self, const Json&) { (static_cast<T*>(self)->*fn)(); };
        info_.ops.push_back(std::move(op));
        return *this;
    }
    template <class C, class A>
    TypeBuilder& Op(const char* name, void (C::*fn)(A)) {
        OpInfo op;
        op.name = name;
        op.arg = reflect_detail::ArgKindOf<A>();
        if constexpr (std::is_enum_v<std::decay_t<A>>) op.enumTypeId = typeid(std::decay_t<A>);
        op.call = [fn](void* self, const Json& j) {
            (static_cast<T*>(self)->*fn)(reflect_detail::ArgFromJson<A>(j));
        };
        info_.ops.push_back(std::move(op));
        return *this;
    }

private:
    TypeInfo& info_;
};

template <class T>
bool RegisterComponentType(const char* name, void (*describe)(TypeBuilder<T>&)) {
    TypeInfo& info = TypeRegistry::Add(name, typeid(T));
    info.isComponent = true;
    info.phases = PhasesOf<T>();
    if constexpr (!std::is_abstract_v<T>) info.create = [] { return std::unique_ptr<Component>(new T()); };
    TypeBuilder<T> b(info);
    describe(b);
    return true;
}

template <class T>
bool RegisterRecordType(const char* name, void (*describe)(TypeBuilder<T>&)) {
    TypeInfo& info = TypeRegistry::Add(name, typeid(T));
    TypeBuilder<T> b(info);
    describe(b);
    return true;
}

template <class E>
bool RegisterEnumType(const char* name, std::vector<std::pair<std::string, int>> values) {
    TypeRegistry::AddEnum(EnumInfo{name, std::move(values)}, typeid(E));
    return true;
}

#define GAME_CONCAT_INNER(a, b) a##b
#define GAME_CONCAT(a, b) GAME_CONCAT_INNER(a, b)
// Beside a component class, in its .cpp:
//   GAME_REGISTER_COMPONENT(gameManager) { t.Field("gameTime", &gameManager::gameTime).Op("Pause",
//   &gameManager::Pause); }
#define GAME_REGISTER_COMPONENT(T)                                   \
    static void GAME_CONCAT(Describe_, T)(TypeBuilder<T> & t);       \
    [[maybe_unused]] static const bool GAME_CONCAT(registered_, T) = \
        RegisterComponentType<T>(#T, &GAME_CONCAT(Describe_, T));    \
    static void GAME_CONCAT(Describe_, T)(TypeBuilder<T> & t)
#define GAME_REGISTER_RECORD(T, NAME)                                             \
    static void GAME_CONCAT(DescribeRecord_, __LINE__)(TypeBuilder<T> & t);       \
    [[maybe_unused]] static const bool GAME_CONCAT(registeredRecord_, __LINE__) = \
        RegisterRecordType<T>(NAME, &GAME_CONCAT(DescribeRecord_, __LINE__));     \
    static void GAME_CONCAT(DescribeRecord_, __LINE__)(TypeBuilder<T> & t)
#define GAME_REGISTER_ENUM(E, ...)                                              \
    [[maybe_unused]] static const bool GAME_CONCAT(registeredEnum_, __LINE__) = \
        RegisterEnumType<E>(#E, __VA_ARGS__)

// Class-wide statics: GAME_STATIC_RESET([] { gameManager::instance = nullptr; });
#define GAME_STATIC_RESET(fn) \
    [[maybe_unused]] static const bool GAME_CONCAT(staticReset_, __LINE__) = (StaticResets::Add(fn), true)
