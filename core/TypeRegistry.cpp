// The registry of reflected types and the codecs that are not templates.
#include "core/TypeRegistry.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/Transform.h"

namespace {
// Keeps one process-wide table of reflected types and enumerations and drives loading, dumping and
// bound calls from it. Types enter through TypeRegistry::Add and are looked up by name or C++ type
// id; bases and enumerations are resolved at each lookup, so they may be registered later than the
// types that use them. LoadRecord and the codecs walk JSON with a LoadContext, which keeps the
// first error and its place, and object references are filled in by callbacks handed to DeferRef.
// CallList stores operations by name, and Invoke finds the component and operation again at each
// run.
struct Registry {
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName;
    std::unordered_map<std::type_index, TypeInfo*> byType;
    std::unordered_map<std::type_index, EnumInfo> enums;
    // Registrations refused for a name already taken: kept so their describe code has a target.
    std::vector<std::unique_ptr<TypeInfo>> refused;
};
// A function-local static is built at first use, so a registration that runs during static
// initialisation finds the registry ready, whatever the order of the source files.
Registry& Reg() {
    static Registry r;
    return r;
}
std::vector<std::function<void()>>& Resets() {
    static std::vector<std::function<void()>> r;
    return r;
}

}  // namespace

namespace {
// The C++ name of a type, for messages about registrations.
std::string CodeTypeName(std::type_index type) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer that the caller must free, or null on failure; then
    // the raw type name is used, and free accepts the null.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return out;
}
}  // namespace

// Returns a TypeInfo to describe in either case. A refused one sits in neither map, so what is
// later written to it is not seen by any lookup.
TypeInfo& TypeRegistry::Add(std::string name, std::type_index type) {
    auto& r = Reg();
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->type = type;
    TypeInfo* raw = info.get();
    if (auto it = r.byName.find(name); it != r.byName.end()) {
        // Replacing the first would free a TypeInfo the by-type map and live components still use.
        Log::Error("the type name '" + name + "' is registered twice, by " + CodeTypeName(it->second->type) +
                   " and by " + CodeTypeName(type) + "; the second registration is refused");
        r.refused.push_back(std::move(info));
        return *raw;
    }
    r.byName[name] = std::move(info);
    r.byType[type] = raw;
    return *raw;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
    auto& r = Reg();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::Find(std::type_index type) {
    auto& r = Reg();
    auto it = r.byType.find(type);
    return it == r.byType.end() ? nullptr : it->second;
}

void TypeRegistry::AddEnum(EnumInfo info, std::type_index type) {
    Reg().enums[type] = std::move(info);
}

const EnumInfo* OpInfo::EnumType() const {
    return enumTypeId == typeid(void) ? nullptr : TypeRegistry::FindEnum(enumTypeId);
}

const EnumInfo* TypeRegistry::FindEnum(std::type_index type) {
    auto& e = Reg().enums;
    auto it = e.find(type);
    return it == e.end() ? nullptr : &it->second;
}

std::vector<const TypeInfo*> TypeRegistry::All() {
    std::vector<const TypeInfo*> out;
    // In name order, since the map is sorted; refused registrations are left out.
    for (auto& [name, info] : Reg().byName) out.push_back(info.get());
    return out;
}

void StaticResets::Add(std::function<void()> reset) {
    Resets().push_back(std::move(reset));
}
void StaticResets::RunAll() {
    // Runs in the order added. A reset must not call Add here, as growing the vector would
    // invalidate this loop.
    for (auto& r : Resets()) r();
}

// ---- type info

const TypeInfo* TypeInfo::Base() const {
    return baseType == typeid(void) ? nullptr : TypeRegistry::Find(baseType);
}

// Searches from this type up through its bases, so a derived field hides a base field of the same
// name. The pointer refers into the fields vector and lasts until that vector changes.
const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->Base())
        for (auto& f : t->fields)
            if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::FindOp(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->Base())
        for (auto& o : t->ops)
            if (o.name == n) return &o;
    return nullptr;
}

bool TypeInfo::IsA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->Base())
        if (t == &other) return true;
    return false;
}

// Bases come first: the chain is gathered from derived to base and then read backwards. With field
// a in the base and b in the derived type, the result is a, b.
std::vector<const FieldInfo*> TypeInfo::AllFields() const {
    std::vector<const TypeInfo*> chain;
    for (const TypeInfo* t = this; t; t = t->Base()) chain.push_back(t);
    std::vector<const FieldInfo*> out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (auto& f : (*it)->fields) out.push_back(&f);
    return out;
}

// Accepts an exact, case-sensitive name or a whole number that is one of the values; 2.0 is not a
// whole number here. On failure out is left as it was, which EnumArg relies on for its 0.
bool EnumInfo::Parse(const Json& j, int& out) const {
    if (j.is_string()) {
        for (auto& [n, v] : values)
            if (n == j.get<std::string>()) {
                out = v;
                return true;
            }
        return false;
    }
    if (j.is_number_integer()) {
        const int n = j.get<int>();
        for (auto& [name, v] : values)
            if (v == n) {
                out = n;
                return true;
            }
    }
    return false;
}

// A value without a name comes out as its digits, such as "7"; if two names share a value, the
// first wins.
std::string EnumInfo::NameOf(int value) const {
    for (auto& [n, v] : values)
        if (v == value) return n;
    return std::to_string(value);
}

// An empty result means the argument fits. A null pointer and a JSON null both count as no
// argument, so null is fine for ArgKind::None and refused for the other kinds.
std::string OpInfo::CheckArgument(const Json* arg) const {
    if (arg == nullptr || arg->is_null()) {
        return this->arg == ArgKind::None ? std::string() : "operation '" + name + "' needs an argument";
    }
    switch (this->arg) {
        case ArgKind::None:
            return "operation '" + name + "' takes no argument";
        case ArgKind::Int:
            return arg->is_number_integer() ? "" : "operation '" + name + "' takes a whole number";
        case ArgKind::Float:
            return arg->is_number() ? "" : "operation '" + name + "' takes a number";
        case ArgKind::Bool:
            return arg->is_boolean() ? "" : "operation '" + name + "' takes true or false";
        case ArgKind::Text:
            return arg->is_string() ? "" : "operation '" + name + "' takes a text";
        case ArgKind::Enum: {
            int n = 0;
            const EnumInfo* enumType = EnumType();
            if (enumType && enumType->Parse(*arg, n)) return "";
            return "'" + arg->dump() + "' is not a value of " +
                   (enumType ? enumType->name : "the enumeration");
        }
    }
    return {};
}

// ---- calls

void CallList::Invoke(const Json& dynamicArg) const {
    for (const CallBinding& b : bindings) {
        // The argument stored with the binding wins over the one the event passes. A stored null
        // still counts as stored.
        const Json& arg = b.hasArgument ? b.argument : dynamicArg;
        // Activation bindings have no component type, so they must be handled before the type
        // lookup, which would skip them. A target that is gone or an argument that is not true or
        // false does nothing.
        if (b.activation) {
            if (GameObject* go = b.target.Get(); go && arg.is_boolean()) go->SetActive(arg.get<bool>());
            continue;
        }
        const TypeInfo* type = TypeRegistry::Find(b.typeName);
        const OpInfo* op = type ? type->FindOp(b.operation) : nullptr;
        if (!op) continue;
        Component* c = nullptr;
        if (b.liveInstance) {
            // The live one is whichever is active now: later copies of a kept-alive manager
            // remove themselves before they could be clicked.
            c = b.engine ? b.engine->FindComponentByType(*type) : nullptr;
        } else if (GameObject* go = b.target.Get()) {
            c = go->GetComponentByTypeName(b.typeName);
        }
        if (!c) continue;  // target destroyed or none live: a silent skip, as game code expects
        op->call(c, arg);
    }
    // Listeners may add listeners; run the ones present now.
    const auto listeners = listeners_;
    for (auto& l : listeners) l(dynamicArg);
}

// ---- load context

std::string LoadContext::Place() const {
    // Builds a JSON Pointer from the keys entered so far: objects, 0 and a/b give
    // "/objects/0/a~1b".
    std::string p;
    for (auto& s : pointer) {
        p += '/';
        p += EscapeJsonPointerSegment(s);
    }
    return p.empty() ? "/" : p;
}

void LoadContext::Fail(const std::string& reason) {
    FailAt(Place(), reason);
}

void LoadContext::FailAt(const std::string& place, const std::string& reason) {
    // The first failure stays and later calls change nothing, so code may call Fail again without
    // hiding the cause.
    if (!error.empty()) return;
    error = (file.empty() ? std::string("value") : file) + ": at " + place + ": " + reason;
}

// Goes through the text once, so the '~' of an escape it has just written is not escaped again:
// "a/b~c" becomes "a~1b~0c".
std::string EscapeJsonPointerSegment(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

std::string JsonTypeName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "true/false";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "a whole number";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string:
            return "a text";
        case Json::value_t::array:
            return "a list";
        case Json::value_t::object:
            return "an object";
        default:
            return "an unknown value";
    }
}

namespace reflect_detail {
// These argument readers have no way to report an error: a value of the wrong type becomes 0,
// false or an empty text. A fraction is cut here, so 2.9 gives 2.
int IntArg(const Json& j) {
    return j.is_number() ? j.get<int>() : 0;
}
float FloatArg(const Json& j) {
    return j.is_number() ? j.get<float>() : 0.0f;
}
bool BoolArg(const Json& j) {
    return j.is_boolean() ? j.get<bool>() : false;
}
std::string TextArg(const Json& j) {
    return j.is_string() ? j.get<std::string>() : std::string();
}
int EnumArg(const Json& j, std::type_index type) {
    // Parse leaves n alone on failure, so an unknown name or an unregistered enumeration gives 0,
    // whether or not 0 is one of its values.
    int n = 0;
    if (const EnumInfo* info = TypeRegistry::FindEnum(type)) info->Parse(j, n);
    return n;
}
}  // namespace reflect_detail

namespace reflect_detail {
// The Expect readers return an empty text on success and the error otherwise; those for a single
// value write out on success alone.
std::string ExpectBool(const Json& j, bool& out) {
    if (!j.is_boolean()) return "expected true or false, got " + JsonTypeName(j);
    out = j.get<bool>();
    return {};
}
std::string ExpectInt(const Json& j, int& out) {
    if (!j.is_number_integer()) return "expected a whole number, got " + JsonTypeName(j);
    // Read at 64 bits first so the range can be tested before narrowing: 2147483648 is refused
    // instead of turning negative.
    const auto v = j.get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return "number out of range for a 32-bit int";
    out = static_cast<int>(v);
    return {};
}
std::string ExpectFloat(const Json& j, float& out) {
    if (!j.is_number()) return "expected a number, got " + JsonTypeName(j);
    out = j.get<float>();
    return {};
}
std::string ExpectString(const Json& j, std::string& out) {
    if (!j.is_string()) return "expected a text, got " + JsonTypeName(j);
    out = j.get<std::string>();
    return {};
}
// Takes minCount to count numbers. A shorter list leaves the tail of out as it was: with count 4
// and minCount 3, three numbers keep the caller's out[3]. A bad entry returns after the earlier
// ones were written, so out may be half filled on error.
std::string ExpectFloats(const Json& j, float* out, size_t count, size_t minCount) {
    if (!j.is_array() || j.size() < minCount || j.size() > count)
        return "expected a list of " + std::to_string(count) + " numbers, got " + JsonTypeName(j);
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return "expected numbers in the list, got " + JsonTypeName(j[i]);
        out[i] = j[i].get<float>();
    }
    return {};
}

// Driven by the keys of the JSON, so an absent field keeps the value the record already has.
// Fields load straight into the record, and those before a failure stay changed.
void LoadRecord(void* record, const TypeInfo& type, const Json& j, LoadContext& ctx) {
    if (!j.is_object()) {
        ctx.Fail("expected an object (" + type.name + "), got " + JsonTypeName(j));
        return;
    }
    for (auto it = j.begin(); it != j.end() && !ctx.Failed(); ++it) {
        PlaceGuard g(ctx, it.key());
        const FieldInfo* f = type.FindField(it.key());
        if (!f) {
            ctx.Fail("unknown field '" + it.key() + "' of " + type.name);
            return;
        }
        f->load(record, it.value(), ctx);
    }
    // Checked once the present keys have loaded; ctx keeps the first missing field, reported at
    // the record's own place.
    for (const FieldInfo* f : type.AllFields())
        if (f->required && !j.contains(f->name) && !ctx.Failed())
            ctx.Fail("missing required field '" + f->name + "'");
}

Json DumpRecord(const void* record, const TypeInfo& type) {
    Json o = Json::object();
    // Where a derived field has the name of a base field, the derived one comes later and
    // overwrites it, matching what FindField picks when loading.
    for (const FieldInfo* f : type.AllFields()) o[f->name] = f->dump(record);
    return o;
}

const TypeInfo* RequireRecordType(std::type_index t, LoadContext* ctx) {
    const TypeInfo* info = TypeRegistry::Find(t);
    if (!info && ctx) ctx->Fail(std::string("record type is not registered (") + t.name() + ")");
    return info;
}

// Two passes, so an exact type match wins over a derived component that stands earlier on the
// object. Dead components are passed over in both. An empty result means success, and out is set
// in that case alone.
std::string ResolveComponentRef(GameObject* go, std::type_index type, const char* typeName, Component*& out) {
    for (auto& c : go->components()) {
        if (!c->IsAlive()) continue;
        if (std::type_index(typeid(*c)) == type) {
            out = c.get();
            return {};
        }
    }
    // A derived component also fills a field of its base type.
    const TypeInfo* wanted = TypeRegistry::Find(type);
    for (auto& c : go->components()) {
        if (!c->IsAlive() || !c->Type()) continue;
        if (wanted && c->Type()->IsA(*wanted)) {
            out = c.get();
            return {};
        }
    }
    return "object '" + go->Path() + "' has no " + (wanted ? wanted->name : std::string(typeName)) +
           " component";
}

Json PathOf(const GameObject* go) {
    return go && go->IsAlive() ? Json(go->Path()) : Json(nullptr);
}
GameObject* OwnerOf(Component* c) {
    return c ? c->gameObject() : nullptr;
}
}  // namespace reflect_detail

// ---- codecs

void FieldCodec<glm::quat>::Load(glm::quat& v, const Json& j, LoadContext& ctx) {
    // Read into a local, so v keeps its rotation when the list is bad.
    glm::vec3 e(0.0f);
    if (auto err = reflect_detail::ExpectFloats(j, &e[0], 3, 3); !err.empty()) {
        ctx.Fail(err + " (Euler angles in degrees)");
        return;
    }
    v = MathUtil::QuatFromEuler(e);
}

Json FieldCodec<glm::quat>::Dump(const glm::quat& v) {
    // The angles are computed from the quaternion, so they may differ from the authored ones while
    // giving the same rotation; 370 degrees turns an object just as 10 does.
    const glm::vec3 e = MathUtil::EulerFromQuat(v);
    return Json::array({e.x, e.y, e.z});
}

void FieldCodec<CallList>::Load(CallList& v, const Json& j, LoadContext& ctx) {
    if (!j.is_array()) {
        ctx.Fail("expected a list of bound calls, got " + JsonTypeName(j));
        return;
    }
    v.bindings.clear();
    // The final size is set before the loop because the deferred callbacks hold references to
    // elements, and growing the vector later would leave them dangling. For the same reason the
    // list must stay in place and keep its size until those callbacks have run.
    v.bindings.resize(j.size());
    for (size_t i = 0; i < j.size() && !ctx.Failed(); ++i) {
        PlaceGuard g(ctx, std::to_string(i));
        const Json& b = j[i];
        if (!b.is_object()) {
            ctx.Fail("expected a bound call {target, type, op, arg}, got " + JsonTypeName(b));
            return;
        }
        for (auto it = b.begin(); it != b.end(); ++it)
            if (it.key() != "target" && it.key() != "type" && it.key() != "op" && it.key() != "arg") {
                ctx.Fail("unknown key '" + it.key() + "' in a bound call");
                return;
            }
        for (const char* key : {"target", "op"})
            if (!b.contains(key) || !b[key].is_string()) {
                ctx.Fail(std::string("missing required field '") + key + "' (text)");
                return;
            }
        CallBinding& cb = v.bindings[i];
        const std::string target = b["target"].get<std::string>();
        cb.operation = b["op"].get<std::string>();
        cb.hasArgument = b.contains("arg");
        if (cb.hasArgument) cb.argument = b["arg"];
        // A target such as "@Score" names a type instead of an object: typeName becomes "Score"
        // and Invoke looks for an instance at each call.
        cb.liveInstance = !target.empty() && target[0] == '@';
        if (b.contains("type") && !b["type"].is_string()) {
            PlaceGuard gt(ctx, "type");
            ctx.Fail("expected a component type name (text), got " + JsonTypeName(b["type"]));
            return;
        }
        if (cb.liveInstance && b.contains("type") && b["type"].get<std::string>() != target.substr(1)) {
            PlaceGuard gt(ctx, "type");
            ctx.Fail("a live-instance binding names its type in the target ('" + target + "') only");
            return;
        }
        cb.typeName = cb.liveInstance ? target.substr(1) : b.value("type", std::string());
        if (cb.typeName.empty()) {
            // No component: the object's own activation.
            if (cb.operation != "SetActive") {
                ctx.Fail(
                    "missing required field 'type' (text): only \"SetActive\" binds without a component");
                return;
            }
            // A stored argument is optional; without one, Invoke uses the boolean the event
            // passes.
            if (cb.hasArgument && !cb.argument.is_boolean()) {
                PlaceGuard ga(ctx, "arg");
                ctx.Fail("SetActive takes true or false, got " + JsonTypeName(cb.argument));
                return;
            }
            cb.activation = true;
            PlaceGuard gtarget(ctx, "target");
            ctx.DeferRef(target, [&cb](GameObject* go) -> std::string {
                cb.target = go;
                return {};
            });
            continue;
        }
        const TypeInfo* type = TypeRegistry::Find(cb.typeName);
        if (!type || !type->isComponent) {
            PlaceGuard gt(ctx, cb.liveInstance ? "target" : "type");
            ctx.Fail("unknown component type '" + cb.typeName + "'");
            return;
        }
        const OpInfo* op = type->FindOp(cb.operation);
        if (!op) {
            PlaceGuard go(ctx, "op");
            ctx.Fail("unknown operation '" + cb.operation + "' of " + cb.typeName);
            return;
        }
        if (cb.hasArgument) {
            // Catches a wrong stored argument at load time. Without one nothing is checked here,
            // since the argument arrives with the call.
            if (auto err = op->CheckArgument(&cb.argument); !err.empty()) {
                PlaceGuard ga(ctx, "arg");
                ctx.Fail(err);
                return;
            }
        }
        if (cb.liveInstance) {
            cb.engine = ctx.engine;  // resolved in it each time it runs
            continue;
        }
        const std::string typeName = cb.typeName;
        PlaceGuard gtarget(ctx, "target");
        // The component can be looked for once the object is known, so the check sits in the
        // callback. The binding keeps the object, and Invoke fetches the component by name again.
        ctx.DeferRef(target, [&cb, typeName](GameObject* go) -> std::string {
            if (!go->GetComponentByTypeName(typeName))
                return "object '" + go->Path() + "' has no " + typeName + " component";
            cb.target = go;
            return {};
        });
    }
}

// Follows the forms Load tells apart: a live binding puts its type in the target, an activation
// has no type key, and arg appears when one was stored, even a null.
Json FieldCodec<CallList>::Dump(const CallList& v) {
    Json a = Json::array();
    for (auto& b : v.bindings) {
        Json o = {{"target",
                   b.liveInstance ? Json("@" + b.typeName) : Json(reflect_detail::PathOf(b.target.Get()))},
                  {"op", b.operation}};
        if (!b.liveInstance && !b.activation) o["type"] = b.typeName;
        if (b.hasArgument) o["arg"] = b.argument;
        a.push_back(o);
    }
    return a;
}

void FieldCodec<TemplateRef>::Load(TemplateRef& v, const Json& j, LoadContext& ctx) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (!j.is_string()) {
        ctx.Fail("expected a template name (text), got " + JsonTypeName(j));
        return;
    }
    const std::string name = j.get<std::string>();
    // Without a findTemplate function the name fails like an unknown one, and v is null in both
    // cases.
    v = ctx.findTemplate ? ctx.findTemplate(name) : nullptr;
    if (!v) ctx.Fail("no template named '" + name + "'");
}

// The placement is a component like any other, but scenes give it through the
// object's position, rotation and scale.
GAME_REGISTER_COMPONENT(Transform) {}
