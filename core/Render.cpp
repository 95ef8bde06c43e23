// Render data: material properties, renderer visibility, camera projections, the
// scene's render settings and the "render" scene section.
#include "core/Render.h"

#include <algorithm>
#include <cmath>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/LiveList.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/Transform.h"

namespace {
// Reads materials and the scene's look from JSON, works out which renderers a camera can see, and
// converts between world and screen points. For visibility, a renderer's local box becomes eight
// world corners, which the live cameras test against their view volumes. Renderers, lights and
// cameras put themselves in per-engine live lists when enabled and leave them when disabled, and
// those lists are what the camera lookups read. A "render" section is parsed into a separate look
// and applied once its scene goes live; this has to happen before the scene-loaded listener runs,
// or the listener puts the defaults back.
constexpr const char* kMainColor = "_Color";
constexpr const char* kSkyRotation = "_Rotation";
}  // namespace

// ---------------------------------------------------------------- materials

void Material::SetColor(const std::string& property, const glm::vec4& value) {
    // The main colour lives in the public field and never in the map, so code that writes `color`
    // directly and code that goes by property name see the same value.
    if (property == kMainColor) {
        color = value;
    } else {
        colors_[property] = value;
    }
}

glm::vec4 Material::GetColor(const std::string& property) const {
    if (property == kMainColor) return color;
    auto it = colors_.find(property);
    // Looking up with find keeps a read from adding the property, which would make HasProperty
    // answer true afterwards.
    return it == colors_.end() ? glm::vec4(0, 0, 0, 1) : it->second;
}

void Material::SetFloat(const std::string& property, float value) {
    floats_[property] = value;
}

float Material::GetFloat(const std::string& property) const {
    auto it = floats_.find(property);
    return it == floats_.end() ? 0.0f : it->second;
}

bool Material::HasProperty(const std::string& property) const {
    // The main colour always counts as present because it is a field with a default, even if
    // nobody set it.
    return property == kMainColor || colors_.count(property) > 0 || floats_.count(property) > 0;
}

// Fills a new material and hands it over at the end, so a failed load leaves `v` as it was. JSON
// null is valid and clears the pointer. Keys left out keep the defaults of Material.
void FieldCodec<std::shared_ptr<Material>>::Load(std::shared_ptr<Material>& v, const Json& j,
                                                 LoadContext& ctx) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (!j.is_object()) {
        ctx.Fail("expected a material {color, colors, floats, ...}, got " + JsonTypeName(j));
        return;
    }
    auto m = std::make_shared<Material>();
    for (auto it = j.begin(); it != j.end() && !ctx.Failed(); ++it) {
        PlaceGuard g(ctx, it.key());
        const std::string& key = it.key();
        const Json& value = it.value();
        if (key == "name") {
            FieldCodec<std::string>::Load(m->name, value, ctx);
        } else if (key == "color") {
            FieldCodec<glm::vec4>::Load(m->color, value, ctx);
        } else if (key == "mainTextureOffset") {
            FieldCodec<glm::vec2>::Load(m->mainTextureOffset, value, ctx);
        } else if (key == "mainTextureScale") {
            FieldCodec<glm::vec2>::Load(m->mainTextureScale, value, ctx);
        } else if (key == "mainTexture") {
            // The texture is written in the form of a sprite, but just the sprite's texture is
            // kept; a null sprite leaves the material without one.
            std::shared_ptr<Sprite> s;
            FieldCodec<std::shared_ptr<Sprite>>::Load(s, value, ctx);
            m->mainTexture = s ? s->texture : nullptr;
        } else if (key == "colors" || key == "floats") {
            if (!value.is_object()) {
                ctx.Fail("expected an object of named properties, got " + JsonTypeName(value));
                // Leaves the loop over the material's keys; the failure already recorded keeps the
                // half-filled material from reaching `v`.
                break;
            }
            for (auto p = value.begin(); p != value.end() && !ctx.Failed(); ++p) {
                PlaceGuard gp(ctx, p.key());
                if (key == "colors") {
                    glm::vec4 c(0, 0, 0, 1);
                    FieldCodec<glm::vec4>::Load(c, p.value(), ctx);
                    // Going through SetColor sends a "_Color" entry to the `color` field, the same
                    // one the "color" key fills, so whichever of the two is visited later wins.
                    m->SetColor(p.key(), c);
                } else {
                    float f = 0.0f;
                    FieldCodec<float>::Load(f, p.value(), ctx);
                    m->SetFloat(p.key(), f);
                }
            }
        } else {
            ctx.Fail("unknown key '" + key + "' in a material");
        }
    }
    if (!ctx.Failed()) v = std::move(m);
}

// A null material is written as null, which Load reads back as null. The main colour comes out
// once, under "color", because SetColor never lets "_Color" into the map.
Json FieldCodec<std::shared_ptr<Material>>::Dump(const std::shared_ptr<Material>& v) {
    if (!v) return nullptr;
    Json colors = Json::object(), floats = Json::object();
    for (auto& [k, c] : v->colors()) colors[k] = FieldCodec<glm::vec4>::Dump(c);
    for (auto& [k, f] : v->floats()) floats[k] = f;
    Json o = {{"name", v->name},
              {"color", FieldCodec<glm::vec4>::Dump(v->color)},
              {"mainTextureOffset", FieldCodec<glm::vec2>::Dump(v->mainTextureOffset)},
              {"mainTextureScale", FieldCodec<glm::vec2>::Dump(v->mainTextureScale)},
              {"colors", colors},
              {"floats", floats}};
    return o;
}

// ---------------------------------------------------------------- renderers

std::shared_ptr<Material> Renderer::material() {
    // Still ours while nobody handed the renderer another shared material since.
    if (!own_ || own_ != sharedMaterial) {
        // Runs on the first access and again after somebody assigned a different sharedMaterial.
        // The copy starts from whatever is shared at that moment, so changes made to an earlier
        // own material are not carried over.
        own_ = sharedMaterial ? std::make_shared<Material>(*sharedMaterial) : std::make_shared<Material>();
        // "Road" becomes "Road (own)"; copying another renderer's own material gives "Road (own)
        // (own)". An unnamed material stays unnamed.
        if (!own_->name.empty()) own_->name += " (own)";
        // The copy takes the shared slot too, so readers of sharedMaterial see the changes, and
        // the next call finds both pointers equal and copies nothing.
        sharedMaterial = own_;
    }
    return own_;
}

// The result of LocalBounds is not checked here: when there is nothing to draw, lo and hi stay
// zero and all eight corners fall on the object's pivot. Callers that care must ask first, as
// isVisible does.
std::array<glm::vec3, 8> Renderer::WorldCorners() const {
    glm::vec3 lo(0.0f), hi(0.0f);
    LocalBounds(lo, hi);
    const glm::mat4 m = transform()->LocalToWorld();
    std::array<glm::vec3, 8> out;
    for (int i = 0; i < 8; ++i) {
        // The three bits of i choose low or high per axis: i = 5 is binary 101 and gives hi.x,
        // lo.y, hi.z.
        const glm::vec3 local((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        out[static_cast<size_t>(i)] = glm::vec3(m * glm::vec4(local, 1.0f));
    }
    return out;
}

bool Renderer::isVisible() const {
    if (!isActiveAndEnabled()) return false;
    glm::vec3 lo, hi;
    // Asked for its answer alone; WorldCorners fetches the box again. Without this test an empty
    // renderer would count as visible whenever its pivot is in view.
    if (!LocalBounds(lo, hi)) return false;
    // The corners do not depend on the camera, so they are worked out once for all of them.
    const auto corners = WorldCorners();
    for (Camera* cam : Camera::Live(gameObject()->engine()))
        if (cam->CanSee(corners)) return true;
    return false;
}

namespace {
// Sizes are in the object's own units, before its scale. Plane and quad are flat, with one axis at
// zero, which the corner test in CanSee handles like any other box.
bool PrimitiveBounds(PrimitiveMesh mesh, glm::vec3& min, glm::vec3& max) {
    switch (mesh) {
        case PrimitiveMesh::Box:
        case PrimitiveMesh::Sphere:
            min = glm::vec3(-0.5f), max = glm::vec3(0.5f);
            break;
        case PrimitiveMesh::Cylinder:
        case PrimitiveMesh::Capsule:
            min = {-0.5f, -1.0f, -0.5f}, max = {0.5f, 1.0f, 0.5f};
            break;
        case PrimitiveMesh::Plane:
            min = {-5.0f, 0.0f, -5.0f}, max = {5.0f, 0.0f, 5.0f};
            break;
        case PrimitiveMesh::Quad:
            min = {-0.5f, -0.5f, 0.0f}, max = {0.5f, 0.5f, 0.0f};
            break;
    }
    return true;
}
}  // namespace

namespace {
// The box around a model's meshes from `node` down (every root when empty), in the
// space of that node's pivot.
bool ModelBounds(const Model& model, const std::string& node, glm::vec3& min, glm::vec3& max) {
    // Stays the identity for a whole model, so the box is then in the model's own space.
    glm::mat4 toPivot(1.0f);
    bool any = false;
    // Runs for every model renderer each drawn frame: no list is built on the way.
    const auto addSubtree = [&](int top) {
        for (int n : model.Subtree(top)) {
            const ModelNode& mn = model.nodes[static_cast<size_t>(n)];
            // A negative index marks a node without a mesh, so it must be skipped before the index
            // is used.
            if (mn.mesh < 0) continue;
            const glm::mat4 m = toPivot * model.NodeMatrix(n);
            for (const ModelPrimitive& p : model.meshes[static_cast<size_t>(mn.mesh)].primitives) {
                if (p.positions.empty()) continue;
                // All eight corners have to be transformed, because under a rotation the old min
                // and max corners need not be the extremes any more.
                for (int c = 0; c < 8; ++c) {
                    const glm::vec3 corner((c & 1) ? p.max.x : p.min.x, (c & 2) ? p.max.y : p.min.y,
                                           (c & 4) ? p.max.z : p.min.z);
                    const glm::vec3 w(m * glm::vec4(corner, 1.0f));
                    // The first corner replaces what the caller passed in: WorldCorners passes
                    // zeros, which would otherwise stretch the box to the origin, and isVisible
                    // passes vectors it never set.
                    min = any ? glm::min(min, w) : w;
                    max = any ? glm::max(max, w) : w;
                    any = true;
                }
            }
        }
    };
    if (node.empty()) {
        for (int root : model.roots) addSubtree(root);
    } else {
        const int top = model.FindNode(node);
        // An unknown node name means nothing to draw; it does not fall back to the whole model.
        if (top < 0) return false;
        // Undoes the node's own placement so that its pivot lands on the object. With the node at
        // x = 3 and a child at x = 5, both unrotated and unscaled, the child ends up at x = 2.
        toPivot = glm::inverse(model.NodeMatrix(top));
        addSubtree(top);
    }
    // False when no primitive had positions; min and max are then still the caller's values.
    return any;
}
}  // namespace
// The lists hold plain pointers, so the Add and Remove pairs in these methods must stay matched: a
// component that stayed listed after its end would leave a dangling pointer for whoever walks the
// list.
void MeshRenderer::OnEnable() {
    LiveList<MeshRenderer>::Add(engine(), this);
}
void MeshRenderer::OnDisable() {
    LiveList<MeshRenderer>::Remove(engine(), this);
}
void SkinnedMeshRenderer::OnEnable() {
    LiveList<SkinnedMeshRenderer>::Add(engine(), this);
}
void SkinnedMeshRenderer::OnDisable() {
    LiveList<SkinnedMeshRenderer>::Remove(engine(), this);
}
void SpriteRenderer::OnEnable() {
    LiveList<SpriteRenderer>::Add(engine(), this);
}
void SpriteRenderer::OnDisable() {
    LiveList<SpriteRenderer>::Remove(engine(), this);
}
void Light::OnEnable() {
    LiveList<Light>::Add(engine(), this);
}
void Light::OnDisable() {
    LiveList<Light>::Remove(engine(), this);
}

bool MeshRenderer::LocalBounds(glm::vec3& min, glm::vec3& max) const {
    // A model decides alone: if it has no geometry or lacks the named node, the primitive is not
    // used instead.
    if (model) return ModelBounds(*model, node, min, max);
    return PrimitiveBounds(mesh, min, max);
}

bool SkinnedMeshRenderer::LocalBounds(glm::vec3& min, glm::vec3& max) const {
    // A bent mesh leaves its rest box; half a body more on every side keeps it in view.
    if (model && ModelBounds(*model, {}, min, max)) {
        // The padding is a quarter of the box's diagonal, the same on all three axes. A box of 1 x
        // 2 x 1 has a diagonal of about 2.45, so each side moves out by 0.61 and the box grows to
        // about 2.22 x 3.22 x 2.22.
        const glm::vec3 pad(0.5f * glm::length(max - min) * 0.5f);
        min -= pad;
        max += pad;
        return true;
    }
    // Unlike MeshRenderer, a model without geometry falls back to the primitive here, and that box
    // gets no padding.
    return PrimitiveBounds(mesh, min, max);
}

bool SpriteRenderer::LocalBounds(glm::vec3& min, glm::vec3& max) const {
    // Zero or negative pixels per unit would divide by zero or turn the box inside out, so such a
    // sprite counts as nothing to draw.
    if (!sprite || sprite->pixelsPerUnit <= 0.0f) return false;
    // A sprite of 200 x 100 pixels at 100 pixels per unit gives halves of 1 and 0.5. The box is
    // centred, so flipping the sprite does not change it.
    const glm::vec3 half(sprite->width / sprite->pixelsPerUnit * 0.5f,
                         sprite->height / sprite->pixelsPerUnit * 0.5f, 0.0f);
    min = -half;
    max = half;
    return true;
}

// ---------------------------------------------------------------- cameras

Camera* Camera::MainOf(const Engine& engine) {
    // Disabled cameras have left the list, so the tag is the one thing to check. With several
    // tagged cameras the order of the list decides.
    for (Camera* c : Live(engine))
        if (c->gameObject()->tag() == "MainCamera") return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras(const Engine& engine) {
    // Returns a copy that stays as it is while cameras are enabled or disabled; Live hands out a
    // reference to the list itself.
    return Live(engine);
}

const std::vector<Camera*>& Camera::Live(const Engine& engine) {
    return LiveList<Camera>::Of(engine);
}

void Camera::OnEnable() {
    LiveList<Camera>::Add(engine(), this);
}
void Camera::OnDisable() {
    LiveList<Camera>::Remove(engine(), this);
}

glm::vec3 Camera::forward() const {
    return transform()->forward();
}

glm::vec2 Camera::pixelSize() const {
    // Every camera is measured against the whole screen. The first call on an engine may create
    // its settings.
    const glm::ivec2 s = RenderSettings::Of(gameObject()->engine()).screenSize();
    return glm::vec2(s);
}

float Camera::aspect() const {
    const glm::vec2 s = pixelSize();
    return s.y > 0.0f ? s.x / s.y : 1.0f;
}

namespace {
// Half the view's width and height at a distance z in front of the camera.
glm::vec2 HalfExtentAt(const Camera& cam, float z) {
    // An orthographic view has the same size at any distance; a perspective one grows with z. With
    // a 60 degree field of view and z = 10, half the height is 10 * tan(30) = 5.77, and on a 16:9
    // screen half the width is 10.26. A negative z gives negative extents.
    const float halfHeight =
        cam.orthographic ? cam.orthographicSize : z * std::tan(cam.fieldOfView * 0.5f * MathUtil::Deg2Rad);
    return {halfHeight * cam.aspect(), halfHeight};
}
}  // namespace

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    const Transform* t = transform();
    // Only rotation and position are undone, not scale, so z stays a distance in world units even
    // when the camera's object is scaled.
    const glm::vec3 local = glm::inverse(t->rotation()) * (world - t->position());
    const glm::vec2 half = HalfExtentAt(*this, local.z);
    const glm::vec2 size = pixelSize();
    // Behind a perspective camera the point has no place on the screen; keep it finite.
    const glm::vec2 ndc(half.x != 0.0f ? local.x / half.x : 0.0f, half.y != 0.0f ? local.y / half.y : 0.0f);
    // Maps -1..1 to 0..size, so the centre of a 1280 pixel wide screen is x = 640. Nothing is
    // clamped: points out of view land outside that range, and behind a perspective camera x and y
    // come out mirrored. Callers have to check that z is positive.
    return {(ndc.x + 1.0f) * 0.5f * size.x, (ndc.y + 1.0f) * 0.5f * size.y, local.z};
}

// Reverses WorldToScreenPoint by using the same half extents. Pixel x = 960 of 1280 is 0.5 of the
// half width, so at z = 10 with a half width of 10.26 the point lies 5.13 to the camera's right.
// At z = 0 every pixel of a perspective camera gives the camera's position.
glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
    const glm::vec2 size = pixelSize();
    const glm::vec2 ndc(size.x > 0 ? screen.x / size.x * 2.0f - 1.0f : 0.0f,
                        size.y > 0 ? screen.y / size.y * 2.0f - 1.0f : 0.0f);
    const glm::vec2 half = HalfExtentAt(*this, screen.z);
    const glm::vec3 local(ndc.x * half.x, ndc.y * half.y, screen.z);
    const Transform* t = transform();
    return t->position() + t->rotation() * local;
}

// A box is rejected when a single side of the view volume has all its corners beyond it. True
// means that no one side rules the box out, so a large box around the camera passes although none
// of its corners is in view.
bool Camera::CanSee(const std::array<glm::vec3, 8>& corners) const {
    const Transform* t = transform();
    const glm::quat toLocal = glm::inverse(t->rotation());
    const glm::vec3 eye = t->position();
    std::array<glm::vec3, 8> local;
    for (size_t i = 0; i < 8; ++i) local[i] = toLocal * (corners[i] - eye);
    // Outside when every corner lies beyond the same side of the view volume.
    auto allBeyond = [&](auto&& beyond) {
        return std::all_of(local.begin(), local.end(), [&](const glm::vec3& p) { return beyond(p); });
    };
    if (allBeyond([&](const glm::vec3& p) { return p.z < nearClipPlane; })) return false;
    if (allBeyond([&](const glm::vec3& p) { return p.z > farClipPlane; })) return false;
    const float tanHalf = std::tan(fieldOfView * 0.5f * MathUtil::Deg2Rad);
    const float a = aspect();
    // The limit is taken at the corner's own depth. Multiplying by z instead of dividing by it
    // keeps each side one flat plane through the eye, so corners behind the camera need no special
    // case.
    auto halfH = [&](const glm::vec3& p) { return orthographic ? orthographicSize : p.z * tanHalf; };
    if (allBeyond([&](const glm::vec3& p) { return p.x > halfH(p) * a; })) return false;
    if (allBeyond([&](const glm::vec3& p) { return p.x < -halfH(p) * a; })) return false;
    if (allBeyond([&](const glm::vec3& p) { return p.y > halfH(p); })) return false;
    if (allBeyond([&](const glm::vec3& p) { return p.y < -halfH(p); })) return false;
    return true;
}

// ---------------------------------------------------------------- render settings

RenderSettings::RenderSettings() {
    // Guarantees a sky from the start. It also overwrites the initial values of the fog and
    // ambient members, so the defaults that count are those in SceneLook.
    Apply(SceneLook{});
}

RenderSettings& RenderSettings::Of(Engine& engine) {
    if (auto* s = engine.GetService<RenderSettings>()) return *s;
    auto settings = std::make_shared<RenderSettings>();
    // A strong pointer in the listener would keep the settings alive for as long as the listener
    // exists; with the weak one it does nothing once they are gone.
    std::weak_ptr<RenderSettings> weak = settings;
    engine.AddSceneLoadedListener([weak](const std::string&) {
        if (auto s = weak.lock()) s->OnSceneLoaded();
    });
    // The engine must hold the settings from here on, since the local pointer ends with this call
    // and the caller gets a bare reference.
    engine.SetService<RenderSettings>(settings);
    return *settings;
}

void RenderSettings::SetScreenSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        Log::Error("render settings: a screen of " + std::to_string(width) + "x" + std::to_string(height) +
                   " pixels is refused; it stays " + std::to_string(screenSize_.x) + "x" +
                   std::to_string(screenSize_.y));
        return;
    }
    screenSize_ = {width, height};
}

// Replaces the whole look, so nothing of the previous scene's sky, fog or ambient light survives.
// The screen size is not part of it.
void RenderSettings::Apply(const SceneLook& look) {
    // A fresh sky each time, so a sky some old component still holds turns nothing.
    skybox = std::make_shared<Material>();
    skybox->name = "Skybox";
    // Set before the look's own floats so that a "_Rotation" from the scene file wins, while a sky
    // without one still has the property at 0.
    skybox->SetFloat(kSkyRotation, 0.0f);
    for (auto& [k, f] : look.skyFloats) skybox->SetFloat(k, f);
    for (auto& [k, c] : look.skyColors) skybox->SetColor(k, c);
    fog = look.fog;
    fogColor = look.fogColor;
    fogStart = look.fogStart;
    fogEnd = look.fogEnd;
    ambientLight = look.ambientLight;
}

void RenderSettings::OnSceneLoaded() {
    // The flag tells a scene that brought its own section from one that did not. It is cleared
    // afterwards, so the next scene has to set it again to keep its look.
    if (!sectionApplied_) Apply(SceneLook{});
    sectionApplied_ = false;
}

// Has to stay outside the unnamed namespace: RenderSettings names this struct as its friend, which
// is what lets it set sectionApplied_.
struct RenderSection {
    static void Load(Engine& engine, const Json& j, LoadContext& ctx) {
        if (!j.is_object()) {
            ctx.Fail("expected an object {skybox, fog, fogColor, fogStart, fogEnd, ambient}, got " +
                     JsonTypeName(j));
            return;
        }
        // Starts from the defaults, not from the current settings: a section of just {"fog": true}
        // gets fog from 0 to 300 whatever the last scene used.
        auto look = std::make_unique<RenderSettings::SceneLook>();
        for (auto it = j.begin(); it != j.end() && !ctx.Failed(); ++it) {
            PlaceGuard g(ctx, it.key());
            const std::string& key = it.key();
            if (key == "skybox") {
                LoadSky(it.value(), ctx, *look);
            } else if (key == "fog") {
                FieldCodec<bool>::Load(look->fog, it.value(), ctx);
            } else if (key == "fogColor") {
                FieldCodec<glm::vec4>::Load(look->fogColor, it.value(), ctx);
            } else if (key == "fogStart") {
                FieldCodec<float>::Load(look->fogStart, it.value(), ctx);
            } else if (key == "fogEnd") {
                FieldCodec<float>::Load(look->fogEnd, it.value(), ctx);
            } else if (key == "ambient") {
                FieldCodec<glm::vec4>::Load(look->ambientLight, it.value(), ctx);
            } else {
                ctx.Fail("unknown key '" + key + "' in the render settings");
            }
        }
        // After a failure nothing is queued, so the current look stays.
        if (ctx.Failed()) return;
        // The section is read beside the old scene, which keeps its look until the new one is in.
        Engine* raw = &engine;
        // Sharing the look lets the callback be copied and keeps the data alive after Load
        // returns. The engine is held by plain pointer and must outlive the queued callback.
        ctx.whenLive.push_back([raw, look = std::shared_ptr<RenderSettings::SceneLook>(std::move(look))] {
            RenderSettings& settings = RenderSettings::Of(*raw);
            settings.Apply(*look);
            settings.sectionApplied_ = true;
        });
    }

    // The JSON shape chooses the kind: a list such as "_Tint": [0.5, 0.5, 0.5] becomes a colour,
    // anything else such as "_Exposure": 1.3 goes to the float codec. A value stored after a
    // failed read does no harm, because Load then drops the whole look.
    static void LoadSky(const Json& j, LoadContext& ctx, RenderSettings::SceneLook& look) {
        if (!j.is_object()) {
            ctx.Fail("expected an object of sky properties, got " + JsonTypeName(j));
            return;
        }
        for (auto it = j.begin(); it != j.end() && !ctx.Failed(); ++it) {
            PlaceGuard g(ctx, it.key());
            if (it.value().is_array()) {
                glm::vec4 c(0, 0, 0, 1);
                FieldCodec<glm::vec4>::Load(c, it.value(), ctx);
                look.skyColors[it.key()] = c;
            } else {
                float f = 0.0f;
                FieldCodec<float>::Load(f, it.value(), ctx);
                look.skyFloats[it.key()] = f;
            }
        }
    }
};

// The section is registered while statics are initialised, before main. The comma expression turns
// the call into a value for the constant, which nothing reads.
[[maybe_unused]] static const bool kRenderSectionRegistered =
    (Engine::RegisterSceneSection("render", &RenderSection::Load), true);

// ---------------------------------------------------------------- registration

GAME_REGISTER_ENUM(PrimitiveMesh,
                   {{"Box", 0}, {"Plane", 1}, {"Sphere", 2}, {"Cylinder", 3}, {"Capsule", 4}, {"Quad", 5}});
// The numbers in both enum tables repeat the enumerators' implicit values, so reordering or
// inserting an enumerator means changing its table too.
GAME_REGISTER_ENUM(LightType, {{"Directional", 0}, {"Point", 1}, {"Spot", 2}});

// The file's "material" fills the shared slot; a private copy is made when code first calls
// material().
GAME_REGISTER_COMPONENT(Renderer) {
    t.Field("material", &Renderer::sharedMaterial);
}

GAME_REGISTER_COMPONENT(MeshRenderer) {
    t.Base<Renderer>()
        .Field("mesh", &MeshRenderer::mesh)
        .Field("model", &MeshRenderer::model)
        .Field("node", &MeshRenderer::node);
}

GAME_REGISTER_COMPONENT(SkinnedMeshRenderer) {
    t.Base<Renderer>()
        .Field("mesh", &SkinnedMeshRenderer::mesh)
        .Field("rootBone", &SkinnedMeshRenderer::rootBone)
        .Field("model", &SkinnedMeshRenderer::model)
        .Field("clip", &SkinnedMeshRenderer::clip);
}

GAME_REGISTER_COMPONENT(SpriteRenderer) {
    t.Base<Renderer>()
        .Field("sprite", &SpriteRenderer::sprite)
        .Field("color", &SpriteRenderer::color)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY)
        .Field("sortingOrder", &SpriteRenderer::sortingOrder);
}

GAME_REGISTER_COMPONENT(Light) {
    // Scene files name the component by "type", so they give the light's kind as "lightType".
    t.Field("type", &Light::type)
        .Field("lightType", &Light::type)
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("range", &Light::range)
        .Field("spotAngle", &Light::spotAngle);
}

// The aspect ratio is not a field, because it follows from the screen size.
GAME_REGISTER_COMPONENT(Camera) {
    t.Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("depth", &Camera::depth)
        .Field("backgroundColor", &Camera::backgroundColor);
}

Cursor FieldCodec<std::shared_ptr<Material>>::Navigate(std::shared_ptr<Material>& v) {
    return ValueCursor(v);
}
