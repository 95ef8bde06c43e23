// Reflection: one registration beside each component class names its type,
// its fields and its callable operations. The scene loader, template copies,
// button bindings, delayed calls by name, the scenario runner and debug dumps
// all read this one description.
#pragma once
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "core/Ref.h"

class Component;
class Engine;
class Behaviour;
class GameObject;
class Transform;
struct TypeInfo;
struct LoadContext;
using Json = nlohmann::json;

// ---- values seen through reflection -------------------------------------

// Where a path through reflection currently points: a plain value, an object,
// a component, a record, or a list.
struct Cursor {
    enum class Kind { Invalid, Value, Object, Component, Record, List };
    Kind kind = Kind::Invalid;
    Json value;                      // Value
    GameObject* object = nullptr;    // Object (null: unset or destroyed)
    Component* component = nullptr;  // Component (null: unset or destroyed)
    void* record = nullptr;          // Record
    const TypeInfo* recordType = nullptr;
    std::function<size_t()> size;      // List
    std::function<Cursor(size_t)> at;  // List
    // Writes a value; returns an error text, empty on success. Null: read-only.
    std::function<std::string(const Json&)> set;

    static Cursor Invalid() { return {}; }
    static Cursor OfValue(Json v) {
        Cursor c;
        c.kind = Kind::Value;
        c.value = std::move(v);
        return c;
    }
    static Cursor OfObject(GameObject* o) {
        Cursor c;
        c.kind = Kind::Object;
        c.object = o;
        return c;
    }
    static Cursor OfComponent(Component* comp) {
        Cursor c;
        c.kind = Kind::Component;
        c.component = comp;
        return c;
    }
};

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

// ---- calls bound in scene data -------------------------------------------

// One bound call: an operation of a component type on a target object, with
// an optional fixed argument (a level number, a paging distance, a name).
// A bound call. Scene files write one of three forms:
//   {"target": "/Path", "type": "T", "op": "Op", "arg": ...}   an operation of a component there
//   {"target": "@T", "op": "Op", "arg": ...}                    of T's live instance, found when it runs
//                                                               (a manager kept alive from an earlier scene)
//   {"target": "/Path", "op": "SetActive", "arg": true|false}   the object's own activation
struct CallBinding {
    Ref<GameObject> target;
    std::string typeName;
    std::string operation;
    Json argument;  // null: no fixed argument
    bool hasArgument = false;
    bool liveInstance = false;  // target is "@typeName"
    Engine* engine = nullptr;   // where a live instance is looked for: the engine the binding loaded in
    bool activation = false;    // SetActive on the target object itself
};

// A list of bound calls plus listeners added in code (button clicks,
// slider value changes).
class CallList {
public:
    std::vector<CallBinding> bindings;
    void AddListener(std::function<void(const Json&)> listener) { listeners_.push_back(std::move(listener)); }
    void AddListener(std::function<void()> listener) {
        listeners_.push_back([l = std::move(listener)](const Json&) { l(); });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    // Runs every binding (a binding without a fixed argument gets dynamicArg)
    // then every listener.
    void Invoke(const Json& dynamicArg = nullptr) const;
    size_t ListenerCount() const { return listeners_.size(); }

private:
    std::vector<std::function<void(const Json&)>> listeners_;
};

// A template object tree from scene data that components copy into the scene.
struct TemplateAsset {
    std::string name;
    std::string file;
    Json tree;
};
using TemplateRef = std::shared_ptr<const TemplateAsset>;

// ---- the loading context --------------------------------------------------

struct LoadContext {
    std::string file;
    // The engine the load is for: its asset loaders read the clips and images a file names.
    // Null outside a scene load; the current engine's loaders are used then.
    Engine* engine = nullptr;
    std::vector<std::string> pointer;  // JSON pointer segments of the current place
    std::string error;                 // the first error, with its place
    std::function<TemplateRef(const std::string&)> findTemplate;
    // Reference fix-ups run once the whole tree exists: (place, path, assign).
    struct Deferred {
        std::string place;
        std::string path;
        std::function<std::string(GameObject*)> assign;
    };
    std::vector<Deferred> deferred;
    // Work a scene section leaves for the moment its scene has replaced the old
    // one and is awake (a nav mesh built from the new level, not the old one).
    // A load that fails, and a validation, never run it.
    std::vector<std::function<void()>> whenLive;
    // Pixels of the sprites this load made or took from files, each texture once,
    // held to a budget so that one file cannot ask for gigabytes of them.
    size_t spritePixels = 0;
    std::vector<const void*> countedTextures;

    bool Failed() const { return !error.empty(); }
    std::string Place() const;
    void Fail(const std::string& reason);
    void FailAt(const std::string& place, const std::string& reason);
    void Push(std::string segment) { pointer.push_back(std::move(segment)); }
    void Pop() { pointer.pop_back(); }
    void DeferRef(const std::string& path, std::function<std::string(GameObject*)> assign) {
        deferred.push_back({Place(), path, std::move(assign)});
    }
};

struct PlaceGuard {
    LoadContext& ctx;
    PlaceGuard(LoadContext& c, std::string segment) : ctx(c) { ctx.Push(std::move(segment)); }
    ~PlaceGuard() { ctx.Pop(); }
};

std::string JsonTypeName(const Json& j);
// One segment of a JSON pointer: "~" becomes "~0" and "/" becomes "~1".
std::string EscapeJsonPointerSegment(const std::string& segment);

// ---- codecs: how each field type loads, dumps and is navigated ------------

// Anything else is a record: a plain struct registered with its fields.
template <class T, class Enable = void>
struct FieldCodec {
    static void Load(T& v, const Json& j, LoadContext& ctx);
    static Json Dump(const T& v);
    static Cursor Navigate(T& v);
};

namespace reflect_detail {
std::string ExpectBool(const Json& j, bool& out);
std::string ExpectInt(const Json& j, int& out);
std::string ExpectFloat(const Json& j, float& out);
std::string ExpectString(const Json& j, std::string& out);
std::string ExpectFloats(const Json& j, float* out, size_t count, size_t minCount);
void LoadRecord(void* record, const TypeInfo& type, const Json& j, LoadContext& ctx);
Json DumpRecord(const void* record, const TypeInfo& type);
const TypeInfo* RequireRecordType(std::type_index type, LoadContext* ctx);
std::string ResolveComponentRef(GameObject* go, std::type_index type, const char* typeName, Component*& out);
Json PathOf(const GameObject* go);
GameObject* OwnerOf(Component* c);
}  // namespace reflect_detail

template <class T>
Cursor ValueCursor(T& v) {
    Cursor c = Cursor::OfValue(FieldCodec<T>::Dump(v));
    c.set = [&v](const Json& j) -> std::string {
        LoadContext ctx;
        FieldCodec<T>::Load(v, j, ctx);
        return ctx.error;
    };
    return c;
}

#define GAME_SIMPLE_CODEC(TYPE, EXPECT)                                         \
    template <>                                                                 \
    struct FieldCodec<TYPE> {                                                   \
        static void Load(TYPE& v, const Json& j, LoadContext& ctx) {            \
            if (auto e = reflect_detail::EXPECT(j, v); !e.empty()) ctx.Fail(e); \
        }                                                                       \
        static Json Dump(const TYPE& v) { return v; }                           \
        static Cursor Navigate(TYPE& v) { return ValueCursor(v); }              \
    };
GAME_SIMPLE_CODEC(bool, ExpectBool)
GAME_SIMPLE_CODEC(int, ExpectInt)
GAME_SIMPLE_CODEC(float, ExpectFloat)
GAME_SIMPLE_CODEC(std::string, ExpectString)
#undef GAME_SIMPLE_CODEC

template <int N>
struct FieldCodec<glm::vec<N, float, glm::defaultp>> {
    using V = glm::vec<N, float, glm::defaultp>;
    static void Load(V& v, const Json& j, LoadContext& ctx) {
        // Colours may leave out alpha, which then stays as it was.
        if (auto e = reflect_detail::ExpectFloats(j, &v[0], N, N == 4 ? 3 : N); !e.empty()) ctx.Fail(e);
    }
    static Json Dump(const V& v) {
        Json a = Json::array();
        for (int i = 0; i < N; ++i) a.push_back(v[i]);
        return a;
    }
    static Cursor Navigate(V& v) { return ValueCursor(v); }
};

// Rotations are written as Euler angles in degrees.
template <>
struct FieldCodec<glm::quat> {
    static void Load(glm::quat& v, const Json& j, LoadContext& ctx);
    static Json Dump(const glm::quat& v);
    static Cursor Navigate(glm::quat& v) { return ValueCursor(v); }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void Load(E& v, const Json& j, LoadContext& ctx) {
        const EnumInfo* info = TypeRegistry::FindEnum(typeid(E));
        int n = 0;
        if (!info) {
            ctx.Fail("enumeration is not registered");
        } else if (!info->Parse(j, n)) {
            ctx.Fail("'" + j.dump() + "' is not a value of " + info->name);
        } else {
            v = static_cast<E>(n);
        }
    }
    static Json Dump(const E& v) {
        const EnumInfo* info = TypeRegistry::FindEnum(typeid(E));
        return info ? Json(info->NameOf(static_cast<int>(v))) : Json(static_cast<int>(v));
    }
    static Cursor Navigate(E& v) { return ValueCursor(v); }
};

template <class T>
struct FieldCodec<Ref<T>> {
    static void Load(Ref<T>& v, const Json& j, LoadContext& ctx) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        if (!j.is_string()) {
            ctx.Fail("expected an object path (text) or null, got " + JsonTypeName(j));
            return;
        }
        ctx.DeferRef(j.get<std::string>(), [&v](GameObject* go) -> std::string {
            if constexpr (std::is_same_v<T, GameObject>) {
                v = go;
                return {};
            } else {
                Component* c = nullptr;
                auto err = reflect_detail::ResolveComponentRef(go, typeid(T), typeid(T).name(), c);
                if (err.empty()) v = static_cast<T*>(c);
                return err;
            }
        });
    }
    static Json Dump(const Ref<T>& v) {
        if constexpr (std::is_same_v<T, GameObject>) {
            return reflect_detail::PathOf(v.Get());
        } else {
            return v ? reflect_detail::PathOf(reflect_detail::OwnerOf(v.Get())) : Json(nullptr);
        }
    }
    static Cursor Navigate(Ref<T>& v) {
        if constexpr (std::is_same_v<T, GameObject>) {
            return Cursor::OfObject(v.Get());
        } else {
            return Cursor::OfComponent(v.Get());
        }
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static void Load(std::vector<T>& v, const Json& j, LoadContext& ctx) {
        if (!j.is_array()) {
            ctx.Fail("expected a list, got " + JsonTypeName(j));
            return;
        }
        v.clear();
        v.resize(j.size());
        for (size_t i = 0; i < j.size() && !ctx.Failed(); ++i) {
            PlaceGuard g(ctx, std::to_string(i));
            FieldCodec<T>::Load(v[i], j[i], ctx);
        }
    }
    static Json Dump(const std::vector<T>& v) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(FieldCodec<T>::Dump(e));
        return a;
    }
    static Cursor Navigate(std::vector<T>& v) {
        Cursor c;
        c.kind = Cursor::Kind::List;
        c.size = [&v] { return v.size(); };
        c.at = [&v](size_t i) { return FieldCodec<T>::Navigate(v[i]); };
        c.value = Dump(v);
        return c;
    }
};

template <>
struct FieldCodec<CallList> {
    static void Load(CallList& v, const Json& j, LoadContext& ctx);
    static Json Dump(const CallList& v);
    static Cursor Navigate(CallList& v) { return Cursor::OfValue(Dump(v)); }
};

template <>
struct FieldCodec<TemplateRef> {
    static void Load(TemplateRef& v, const Json& j, LoadContext& ctx);
    static Json Dump(const TemplateRef& v) { return v ? Json(v->name) : Json(nullptr); }
    static Cursor Navigate(TemplateRef& v) { return Cursor::OfValue(Dump(v)); }
};

template <class T, class E>
void FieldCodec<T, E>::Load(T& v, const Json& j, LoadContext& ctx) {
    const TypeInfo* type = reflect_detail::RequireRecordType(typeid(T), &ctx);
    if (type) reflect_detail::LoadRecord(&v, *type, j, ctx);
}
template <class T, class E>
Json FieldCodec<T, E>::Dump(const T& v) {
    const TypeInfo* type = reflect_detail::RequireRecordType(typeid(T), nullptr);
    return type ? reflect_detail::DumpRecord(&v, *type) : Json(nullptr);
}
template <class T, class E>
Cursor FieldCodec<T, E>::Navigate(T& v) {
    Cursor c;
    c.kind = Cursor::Kind::Record;
    c.record = &v;
    c.recordType = reflect_detail::RequireRecordType(typeid(T), nullptr);
    c.value = Dump(v);
    return c;
}

// ---- registration ---------------------------------------------------------

template <class T>
constexpr uint32_t PhasesOf();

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
template <class A>
std::decay_t<A> ArgFromJson(const Json& j) {
    using D = std::decay_t<A>;
    if constexpr (std::is_same_v<D, std::string>)
        return j.is_string() ? j.get<std::string>() : std::string();
    else if constexpr (std::is_enum_v<D>) {
        int n = 0;
        if (const EnumInfo* info = TypeRegistry::FindEnum(typeid(D))) info->Parse(j, n);
        return static_cast<D>(n);
    } else if constexpr (std::is_same_v<D, bool>)
        return j.is_boolean() ? j.get<bool>() : false;
    else
        return j.is_number() ? j.get<D>() : D{};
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
    // paths, refused in scene files.
    template <class R, class C>
    TypeBuilder& Property(const char* name, R (C::*getter)() const) {
        static_assert(std::is_base_of_v<C, T>);
        using V = std::decay_t<R>;
        FieldInfo f;
        f.name = name;
        f.load = [n = std::string(name)](void*, const Json&, LoadContext& ctx) {
            ctx.Fail("'" + n + "' is read-only");
        };
        f.dump = [getter](const void* self) {
            return FieldCodec<V>::Dump((static_cast<const T*>(self)->*getter)());
        };
        f.cursor = [getter](void* self) {
            return Cursor::OfValue(FieldCodec<V>::Dump((static_cast<const T*>(self)->*getter)()));
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }
    // A value read and written through the class's own accessors, for values the
    // class keeps in bounds (a fill amount within 0..1, a slider's value in its range).
    template <class F, class C, class S>
    TypeBuilder& Property(const char* name, F (C::*get)() const, void (C::*set)(S)) {
        static_assert(std::is_base_of_v<C, T>);
        using V = std::decay_t<F>;
        FieldInfo f;
        f.name = name;
        f.load = [get, set](void* self, const Json& j, LoadContext& ctx) {
            T* obj = static_cast<T*>(self);
            V v = (obj->*get)();
            FieldCodec<V>::Load(v, j, ctx);
            if (!ctx.Failed()) (obj->*set)(v);
        };
        f.dump = [get](const void* self) {
            return FieldCodec<V>::Dump((static_cast<const T*>(self)->*get)());
        };
        f.cursor = [get, set](void* self) {
            T* obj = static_cast<T*>(self);
            Cursor c = Cursor::OfValue(FieldCodec<V>::Dump((obj->*get)()));
            c.set = [obj, get, set](const Json& j) -> std::string {
                LoadContext ctx;
                V v = (obj->*get)();
                FieldCodec<V>::Load(v, j, ctx);
                if (ctx.error.empty()) (obj->*set)(v);
                return ctx.error;
            };
            return c;
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }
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

#include "core/Component.h"

template <class T>
constexpr uint32_t PhasesOf() {
    if constexpr (!std::is_base_of_v<Behaviour, T>) {
        return 0;
    } else {
        uint32_t m = 0;
        if constexpr (!std::is_same_v<decltype(&T::Update), decltype(&Behaviour::Update)>) m |= kPhaseUpdate;
        if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), decltype(&Behaviour::FixedUpdate)>)
            m |= kPhaseFixedUpdate;
        if constexpr (!std::is_same_v<decltype(&T::LateUpdate), decltype(&Behaviour::LateUpdate)>)
            m |= kPhaseLateUpdate;
        if constexpr (!std::is_same_v<decltype(&T::OnGUI), decltype(&Behaviour::OnGUI)>) m |= kPhaseGui;
        return m;
    }
}
