// How each field type loads from scene data, dumps and is navigated through
// reflection, and the loading context those calls share. The units that register
// fields or load scene data include this; it brings the JSON library.
#pragma once
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/CallList.h"
#include "core/Json.h"
#include "core/Ref.h"
#include "core/TypeRegistry.h"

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

// A template object tree from scene data that components copy into the scene.
struct TemplateAsset {
    std::string name;
    std::string file;
    Json tree;
};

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
template <class T, class Enable>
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

// ---- fields the registration reads through accessors ----------------------

template <class T>
template <class R, class C>
TypeBuilder<T>& TypeBuilder<T>::Property(const char* name, R (C::*getter)() const) {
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
template <class T>
template <class F, class C, class S>
TypeBuilder<T>& TypeBuilder<T>::Property(const char* name, F (C::*get)() const, void (C::*set)(S)) {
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
    f.dump = [get](const void* self) { return FieldCodec<V>::Dump((static_cast<const T*>(self)->*get)()); };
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
