// Scene and template loading through the reflection registry.
#include "core/SceneLoader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "core/AudioSource.h"
#include "core/CheckedFile.h"
#include "core/Engine.h"
#include "core/JsonText.h"
#include "core/Log.h"
#include "core/Model.h"
#include "core/Texture.h"
#include "core/Transform.h"

namespace {

// Turns scene and prefab JSON into sleeping object trees. Build handles a whole document and
// BuildTemplate one copy of a template; both use a TreeBuilder, which creates the objects, fills
// their components through the type registry and goes down into the children. One LoadContext per
// build carries the current place and the error. References by path wait in its deferred list
// until the tree is complete. Objects are made between BeginBuild and EndBuild, and a failed build
// discards its roots after EndBuild.
const char* kObjectKeys[] = {"name",     "tag",   "layer",      "active",  "position",
                             "rotation", "scale", "components", "children"};

// Matches exactly, case included. A new key read by BuildObject has to join the list too, or files
// using it fail.
bool IsObjectKey(const std::string& k) {
    for (const char* key : kObjectKeys)
        if (k == key) return true;
    return false;
}

// Holds references only, so the engine, context and key must outlive it. Whether a build worked is
// told by ctx.Failed(), not by the returned pointer: BuildObject hands back a half-built object
// too.
struct TreeBuilder {
    Engine& engine;
    LoadContext& ctx;
    const SceneBuildKey& buildKey;

    // A missing key leaves out as it was, so the caller puts the default there first.
    void LoadVec3(const Json& obj, const char* key, glm::vec3& out) {
        if (!obj.contains(key)) return;
        PlaceGuard g(ctx, key);
        FieldCodec<glm::vec3>::Load(out, obj[key], ctx);
    }

    // depth counts object levels from the root of the tree being built (1), and is
    // checked before going further down: transforms and destroys recurse too.
    GameObject* BuildObject(const Json& j, Transform* parent, int depth = 1) {
        if (depth > SceneLoader::kMaxObjectDepth) {
            ctx.Fail("objects nest deeper than " + std::to_string(SceneLoader::kMaxObjectDepth) + " levels");
            return nullptr;
        }
        if (!j.is_object()) {
            ctx.Fail("expected an object, got " + JsonTypeName(j));
            return nullptr;
        }
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!IsObjectKey(it.key())) {
                ctx.Fail("unknown key '" + it.key() + "' on an object");
                return nullptr;
            }
        if (!j.contains("name")) {
            ctx.Fail("missing required field 'name'");
            return nullptr;
        }
        std::string name;
        {
            PlaceGuard g(ctx, "name");
            FieldCodec<std::string>::Load(name, j["name"], ctx);
            if (ctx.Failed()) return nullptr;
        }
        // From here on the object exists, so failures return it instead of null. Build and
        // BuildTemplate need the root's pointer to discard what was made; a null would leave the
        // half-built tree in the engine.
        GameObject* go = engine.CreateGameObject(name, parent);
        if (j.contains("tag")) {
            PlaceGuard g(ctx, "tag");
            std::string tag;
            FieldCodec<std::string>::Load(tag, j["tag"], ctx);
            go->SetTag(tag);
        }
        if (j.contains("layer")) {
            PlaceGuard g(ctx, "layer");
            FieldCodec<int>::Load(go->layer, j["layer"], ctx);
        }
        if (j.contains("active")) {
            PlaceGuard g(ctx, "active");
            bool active = true;
            FieldCodec<bool>::Load(active, j["active"], ctx);
            go->SetActiveAsleep(buildKey, active);
        }
        Transform* t = go->transform();
        glm::vec3 position = t->localPosition();
        glm::quat rotation = t->localRotation();
        glm::vec3 scale = t->localScale();
        LoadVec3(j, "position", position);
        if (j.contains("rotation")) {
            PlaceGuard g(ctx, "rotation");
            FieldCodec<glm::quat>::Load(rotation, j["rotation"], ctx);
        }
        LoadVec3(j, "scale", scale);
        t->SetLocalPositionAndRotation(position, rotation);
        t->SetLocalScale(scale);
        if (ctx.Failed()) return go;

        if (j.contains("components")) {
            PlaceGuard g(ctx, "components");
            const Json& comps = j["components"];
            if (!comps.is_array()) {
                ctx.Fail("expected a list of components, got " + JsonTypeName(comps));
                return go;
            }
            // One slot per list entry, nulls included, so index i in the second loop gives the
            // error the same place the component has in the file.
            std::vector<Component*> built;
            for (size_t i = 0; i < comps.size() && !ctx.Failed(); ++i) {
                PlaceGuard gi(ctx, std::to_string(i));
                built.push_back(BuildComponent(go, comps[i]));
            }
            // Checks across fields and siblings run once the whole object has its components.
            for (size_t i = 0; i < built.size() && !ctx.Failed(); ++i) {
                if (!built[i]) continue;
                if (std::string err = built[i]->Validate(); !err.empty()) {
                    PlaceGuard gi(ctx, std::to_string(i));
                    ctx.Fail(err);
                }
            }
        }
        // Children come after the object's own components have been built and validated, so
        // Validate cannot count on finding them.
        if (j.contains("children") && !ctx.Failed()) {
            PlaceGuard g(ctx, "children");
            const Json& ch = j["children"];
            if (!ch.is_array()) {
                ctx.Fail("expected a list of children, got " + JsonTypeName(ch));
                return go;
            }
            for (size_t i = 0; i < ch.size() && !ctx.Failed(); ++i) {
                PlaceGuard gi(ctx, std::to_string(i));
                BuildObject(ch[i], t, depth + 1);
            }
        }
        return go;
    }

    // The type checks come before AddComponent, so a wrong type adds nothing. A null returned
    // later leaves the component on the object; that works because the context has failed by then
    // and the whole tree is discarded.
    Component* BuildComponent(GameObject* go, const Json& j) {
        if (!j.is_object()) {
            ctx.Fail("expected a component object, got " + JsonTypeName(j));
            return nullptr;
        }
        if (!j.contains("type") || !j["type"].is_string()) {
            ctx.Fail("missing required field 'type' (text)");
            return nullptr;
        }
        const std::string typeName = j["type"].get<std::string>();
        const TypeInfo* type = TypeRegistry::Find(typeName);
        if (!type || !type->isComponent) {
            PlaceGuard g(ctx, "type");
            ctx.Fail("unknown component type '" + typeName + "'");
            return nullptr;
        }
        if (!type->create) {
            PlaceGuard g(ctx, "type");
            ctx.Fail("component type '" + typeName + "' cannot be placed in a scene");
            return nullptr;
        }
        if (typeName == "Transform") {
            PlaceGuard g(ctx, "type");
            ctx.Fail("the placement is given by position, rotation and scale on the object");
            return nullptr;
        }
        Component* c = go->AddComponent(*type);
        // Fields load one by one as the document yields them, so a loader cannot rely on another
        // field being there already.
        for (auto it = j.begin(); it != j.end() && !ctx.Failed(); ++it) {
            const std::string& key = it.key();
            if (key == "type") continue;
            PlaceGuard g(ctx, key);
            // Taken before the field lookup, so it needs no registered field. On a component that
            // is no Behaviour the value is read but sets nothing.
            if (key == "enabled") {
                auto* b = dynamic_cast<Behaviour*>(c);
                bool enabled = true;
                FieldCodec<bool>::Load(enabled, it.value(), ctx);
                if (b && !ctx.Failed()) b->SetEnabledAsleep(buildKey, enabled);
                continue;
            }
            const FieldInfo* field = type->FindField(key);
            if (!field) {
                ctx.Fail("unknown field '" + key + "' of " + typeName);
                return nullptr;
            }
            field->load(c, it.value(), ctx);
        }
        if (ctx.Failed()) return nullptr;
        // Presence in the file counts, not the value: a required field written out with its
        // default passes.
        for (const FieldInfo* f : type->AllFields())
            if (f->required && !j.contains(f->name)) {
                ctx.Fail("missing required field '" + f->name + "' of " + typeName);
                return nullptr;
            }
        return c;
    }
};

// The roots of the tree being loaded by name, in order: a scene can hold thousands of roots,
// and scanning them for every path made loading it quadratic.
using RootsByName = std::unordered_map<std::string_view, std::vector<GameObject*>>;

// Resolves "/A/B" among the roots of the tree being loaded.
GameObject* ResolveInTree(const RootsByName& roots, std::string_view path) {
    // Example: "/A/B/C" loses its first slash, then each root named A is asked in turn to find
    // "B/C" below it, and the first that has it wins. Plain "/A" gives the first root of that
    // name.
    if (path.empty() || path.front() != '/') return nullptr;
    path.remove_prefix(1);
    const size_t slash = path.find('/');
    auto named = roots.find(path.substr(0, slash));
    if (named == roots.end()) return nullptr;
    for (GameObject* r : named->second) {
        if (slash == std::string_view::npos) return r;
        if (Transform* t = r->transform()->Find(path.substr(slash + 1))) return t->gameObject();
    }
    return nullptr;
}

// Runs after all roots are built, so a path may point at an object further down the file. The
// first entry that fails ends the work and is reported at the place stored with it, since the walk
// has moved on.
bool ResolveDeferred(LoadContext& ctx, const std::vector<GameObject*>& rootList) {
    if (ctx.deferred.empty()) return true;
    RootsByName roots;
    // The keys are views of the objects' own names, so no root may be renamed or destroyed while
    // the map is in use.
    for (GameObject* r : rootList) roots[r->name].push_back(r);
    for (auto& d : ctx.deferred) {
        GameObject* go = ResolveInTree(roots, d.path);
        if (!go) {
            ctx.FailAt(d.place, "path '" + d.path + "' does not resolve");
            return false;
        }
        if (auto err = d.assign(go); !err.empty()) {
            ctx.FailAt(d.place, err);
            return false;
        }
    }
    ctx.deferred.clear();
    return true;
}

}  // namespace

// Writes error only on failure, so pass it in empty. The returned document is no sign of success;
// callers test the error text.
Json SceneLoader::ParseText(const std::string& text, const std::string& file, std::string& error) {
    Json doc;
    JsonText::Error e;
    if (!JsonText::Parse(text, doc, e)) error = file + ": at " + e.Place() + ": " + e.reason;
    return doc;
}

Json SceneLoader::ParseFile(const std::string& path, std::string& error) {
    std::string text;
    if (!CheckedFile::ReadText(path, CheckedFile::kSceneBytes, text, error)) return nullptr;
    return ParseText(text, path, error);
}

// Works in phases, and once one fails the later ones are skipped while control still reaches
// EndBuild at the bottom. The two early returns come before BeginBuild, so they have nothing to
// end or discard.
SceneLoader::Built SceneLoader::Build(Engine& engine, const Json& doc, const std::string& file) {
    Built out;
    LoadContext ctx;
    ctx.file = file;
    ctx.engine = &engine;
    if (!doc.is_object()) {
        ctx.Fail("a scene file holds an object with \"objects\"");
        out.error = ctx.error;
        return out;
    }
    if (std::string place, reason; !CheckAuthoredSpritePixels(doc, place, reason)) {
        ctx.FailAt(place, reason);
        out.error = ctx.error;
        return out;
    }
    // Templates first, so that fields naming them resolve during the build.
    if (doc.contains("templates")) {
        PlaceGuard g(ctx, "templates");
        const Json& t = doc["templates"];
        if (!t.is_object()) {
            ctx.Fail("expected an object of named templates, got " + JsonTypeName(t));
        } else {
            for (auto it = t.begin(); it != t.end() && !ctx.Failed(); ++it) {
                // Example: an entry "Foe": "Goblin" loads prefabs/Goblin.json and files it under
                // Foe, the name that fields in this document use, while the asset keeps the name
                // Goblin.
                if (it.value().is_string()) {
                    // The template is a prefab, kept in its own file under its own name.
                    PlaceGuard gi(ctx, it.key());
                    std::string err;
                    TemplateRef prefab = LoadPrefab(engine.AssetsDir(), it.value().get<std::string>(), err);
                    if (!prefab) {
                        ctx.Fail(err);
                        break;
                    }
                    out.templates[it.key()] = prefab;
                    continue;
                }
                auto asset = std::make_shared<TemplateAsset>();
                asset->name = it.key();
                asset->file = file;
                asset->tree = it.value();
                out.templates[it.key()] = asset;
            }
        }
    }
    // Looks in this document's templates and not in the engine's, since the new ones are still
    // held in out alone. It captures out by reference, so it may only be used during this call.
    ctx.findTemplate = [&out](const std::string& name) -> TemplateRef {
        auto it = out.templates.find(name);
        return it == out.templates.end() ? nullptr : it->second;
    };
    // Section names are checked before any object is made, though their handlers run last. A new
    // top-level key needs a registered section or a place among these exceptions.
    for (auto it = doc.begin(); it != doc.end() && !ctx.Failed(); ++it) {
        const std::string& key = it.key();
        if (key == "objects" || key == "templates" || key == "name") continue;
        if (!Engine::FindSceneSection(key)) {
            PlaceGuard g(ctx, key);
            ctx.Fail("unknown scene section '" + key + "'");
        }
    }
    const SceneBuildKey key;
    TreeBuilder builder{engine, ctx, key};
    // Objects are built asleep: no calls until the whole file has loaded.
    engine.BeginBuild(key);
    if (!ctx.Failed()) {
        if (!doc.contains("objects") || !doc["objects"].is_array()) {
            ctx.Fail("missing required field 'objects' (a list)");
        } else {
            PlaceGuard g(ctx, "objects");
            const Json& objs = doc["objects"];
            for (size_t i = 0; i < objs.size() && !ctx.Failed(); ++i) {
                PlaceGuard gi(ctx, std::to_string(i));
                if (GameObject* root = builder.BuildObject(objs[i], nullptr)) out.roots.push_back(root);
            }
        }
    }
    if (!ctx.Failed()) {
        // Template references are checked in the template's own tree only when copied;
        // here every template must at least be an object tree.
        for (auto& [name, asset] : out.templates)
            if (!asset->tree.is_object()) {
                ctx.FailAt("/templates/" + name, "a template is one object tree");
                break;
            }
    }
    if (!ctx.Failed()) ResolveDeferred(ctx, out.roots);
    if (!ctx.Failed()) {
        // Handlers see the finished objects with their paths resolved, before EndBuild. The
        // whenLive calls are handed on only if all handlers succeed.
        for (auto it = doc.begin(); it != doc.end() && !ctx.Failed(); ++it) {
            if (const auto* handler = Engine::FindSceneSection(it.key())) {
                PlaceGuard g(ctx, it.key());
                (*handler)(engine, it.value(), ctx);
            }
        }
    }
    engine.EndBuild(key);
    if (ctx.Failed()) {
        engine.DiscardSilently(key, out.roots);
        out.roots.clear();
        out.templates.clear();
        out.error = ctx.error;
    } else {
        out.whenLive = std::move(ctx.whenLive);
    }
    return out;
}

TemplateRef SceneLoader::LoadPrefab(const std::string& assetsDir, const std::string& name,
                                    std::string& error) {
    // A name, never a path: prefabs live in the one folder.
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        // isalnum is undefined for most negative values, and a plain char can be negative, hence
        // the cast. "Goblin-2" passes; "../x" fails at its first dot.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
    if (!plain) {
        error = "'" + name + "' is not a prefab name (letters, digits, '_' and '-')";
        return nullptr;
    }
    const std::string path = assetsDir + "/prefabs/" + name + ".json";
    Json tree = ParseFile(path, error);
    if (!error.empty()) return nullptr;
    if (!tree.is_object()) {
        error = path + ": a prefab is one object tree";
        return nullptr;
    }
    auto asset = std::make_shared<TemplateAsset>();
    asset->name = name;
    // This path becomes ctx.file in BuildTemplate, so errors in a copy name the prefab's file and
    // not the scene that uses it.
    asset->file = path;
    asset->tree = std::move(tree);
    return asset;
}

// Builds one copy under parent. The two pushes make error places begin with the templates section
// and this template's name. Templates named inside the tree are looked up in the engine's current
// list, unlike in Build.
GameObject* SceneLoader::BuildTemplate(Engine& engine, const TemplateAsset& asset, Transform* parent,
                                       std::string& error) {
    LoadContext ctx;
    ctx.file = asset.file;
    ctx.engine = &engine;
    ctx.Push("templates");
    ctx.Push(asset.name);
    ctx.findTemplate = [&engine](const std::string& name) { return engine.FindTemplate(name); };
    const SceneBuildKey key;
    TreeBuilder builder{engine, ctx, key};
    engine.BeginBuild(key);
    GameObject* root = builder.BuildObject(asset.tree, parent);
    // Paths resolve within the copy alone: "/A/B" needs the copy's root to be named A, and neither
    // the parent nor the rest of the scene is searched.
    if (!ctx.Failed() && root) ResolveDeferred(ctx, {root});
    engine.EndBuild(key);
    if (ctx.Failed() || !root) {
        if (root) engine.DiscardSilently(key, {root});
        error = ctx.error.empty() ? asset.file + ": template '" + asset.name + "' did not build" : ctx.error;
        return nullptr;
    }
    return root;
}

// Builds the document for real in an engine of its own, so the objects of the asking engine stay
// as they are. Build merely checks that a template is an object; its components are first read
// when the loop copies it, so mistakes inside a template show up there.
std::string SceneLoader::ValidateFile(Engine& asking, const std::string& path) {
    std::string err;
    Json doc = ParseFile(path, err);
    if (!err.empty()) return err;
    // Fields that load assets (clips) look in the assets folder of the engine that asks.
    Engine scratch;
    scratch.SetAssetsDir(asking.AssetsDir());
    AudioClips::ShareLoader(asking, scratch);
    SpriteFiles::ShareLoader(asking, scratch);
    ModelFiles::ShareLoader(asking, scratch);
    Built built = Build(scratch, doc, path);
    if (!built.error.empty()) return built.error;
    // Every template must build on its own too.
    for (auto& [name, asset] : built.templates) {
        std::string terr;
        GameObject* go = BuildTemplate(scratch, *asset, nullptr, terr);
        if (!go) return terr;
    }
    scratch.DiscardSilently(SceneBuildKey(), std::vector<GameObject*>(scratch.Roots()));
    return {};
}
