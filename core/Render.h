// What the renderer draws, as plain data: materials, mesh and sprite renderers,
// lights, cameras and the scene's render settings (sky, fog, ambient light, screen size).
#pragma once
#include <array>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/Model.h"
#include "core/Texture.h"
#include "core/TypeRegistry.h"

class Engine;

// Colours, floats and the main texture's placement, by property name. The main
// colour is the property "_Color".
class Material {
public:
    std::string name;
    glm::vec4 color{1.0f};
    std::shared_ptr<Texture> mainTexture;
    glm::vec2 mainTextureOffset{0.0f};
    glm::vec2 mainTextureScale{1.0f};

    void SetColor(const std::string& property, const glm::vec4& value);
    glm::vec4 GetColor(const std::string& property) const;  // unset: black
    void SetFloat(const std::string& property, float value);
    float GetFloat(const std::string& property) const;  // unset: 0
    bool HasProperty(const std::string& property) const;
    const std::map<std::string, glm::vec4>& colors() const { return colors_; }
    const std::map<std::string, float>& floats() const { return floats_; }

private:
    std::map<std::string, glm::vec4> colors_;
    std::map<std::string, float> floats_;
};

// Materials in scene files are written out in full for each renderer:
//   {"name": "Road", "color": [r,g,b,a], "colors": {"_EmissionColor": [...]},
//    "floats": {"_Glossiness": 0.5}, "mainTexture": <a sprite, see core/Texture.h>,
//    "mainTextureOffset": [x, y], "mainTextureScale": [x, y]}
// Renderers share one material only when code hands them the same sharedMaterial.
template <>
struct FieldCodec<std::shared_ptr<Material>> {
    static void Load(std::shared_ptr<Material>& v, const Json& j, LoadContext& ctx);
    static Json Dump(const std::shared_ptr<Material>& v);
    static Cursor Navigate(std::shared_ptr<Material>& v);
};

class Camera;

// Anything drawn with a material. Visibility is worked out when asked: enabled,
// shown, with something to draw, and inside the view of at least one camera.
class Renderer : public Behaviour {
public:
    // Shared with whoever else holds it; changing it changes them all.
    std::shared_ptr<Material> sharedMaterial;
    // This renderer's own material: the first access copies the shared one (or a
    // default) so that effects never change other objects sharing it.
    std::shared_ptr<Material> material();

    bool isVisible() const;
    // The eight corners of what is drawn, in world space.
    std::array<glm::vec3, 8> WorldCorners() const;

protected:
    // The drawn box in the object's own space; false when there is nothing to draw.
    virtual bool LocalBounds(glm::vec3& min, glm::vec3& max) const = 0;

private:
    std::shared_ptr<Material> own_;
};

enum class PrimitiveMesh { Box, Plane, Sphere, Cylinder, Capsule, Quad };

// A built-in mesh: box, sphere (1 across), cylinder and capsule (1 across, 2 high),
// plane (10 by 10 on x/z), quad (1 by 1 on x/y, facing -z); or, when `model` is set, that
// model's meshes with their own materials. `node` names the part of the model drawn (it
// and everything below it, its pivot on this object); empty draws the whole model. A
// material on the renderer tints the model's colours, and its "_EmissionColor", when set,
// replaces their glow (brake lights). On an object with a light, the model glows only while
// that light is on (a light bar's flashing lamps).
// Each drawable, light and camera type keeps the list of its live ones (core/LiveList.h):
// the renderer reads those lists every frame and never walks the scene.
class MeshRenderer : public Renderer {
public:
    PrimitiveMesh mesh = PrimitiveMesh::Box;
    std::shared_ptr<const Model> model;
    std::string node;
    void OnEnable() final;
    void OnDisable() final;

protected:
    bool LocalBounds(glm::vec3& min, glm::vec3& max) const override;
};

// A mesh bent by a character rig's bones. `mesh` is what is drawn around the rig's
// bones when there is no model; the enabled flag is what gameplay reads to tell
// whether the character is on show.
class SkinnedMeshRenderer : public Renderer {
public:
    PrimitiveMesh mesh = PrimitiveMesh::Capsule;
    Ref<Transform> rootBone;  // the rig's top bone (the hips); none: the object itself
    // A skinned model drawn in place of `mesh`. Its joints follow the bones below
    // `rootBone` of the same names; joints without a bone play `clip` (the model's own,
    // looping) or rest.
    std::shared_ptr<const Model> model;
    std::string clip;
    void OnEnable() final;
    void OnDisable() final;

protected:
    bool LocalBounds(glm::vec3& min, glm::vec3& max) const override;
};

// A sprite on the x/y plane, centred on the object, sprite pixels / pixelsPerUnit across.
class SpriteRenderer : public Renderer {
public:
    std::shared_ptr<Sprite> sprite;  // none: draws nothing and is never visible
    glm::vec4 color{1.0f};
    bool flipX = false;
    bool flipY = false;
    int sortingOrder = 0;
    void OnEnable() final;
    void OnDisable() final;

protected:
    bool LocalBounds(glm::vec3& min, glm::vec3& max) const override;
};

enum class LightType { Directional, Point, Spot };

class Light : public Behaviour {
public:
    LightType type = LightType::Point;
    glm::vec4 color{1.0f};
    float intensity = 1.0f;
    float range = 10.0f;      // point and spot lights, world units
    float spotAngle = 30.0f;  // degrees
    void OnEnable() final;
    void OnDisable() final;
};

// A view into the scene along the object's forward axis (+z). Screen points are
// pixels from the bottom-left corner, with z the distance in world units in front
// of the camera.
class Camera : public Behaviour {
public:
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view's height in world units
    float fieldOfView = 60.0f;      // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    int depth = 0;  // cameras draw in rising depth
    glm::vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};

    // The first enabled camera on a shown object tagged "MainCamera", or null.
    static Camera* MainOf(const Engine& engine);
    // Every enabled camera on a shown object.
    static std::vector<Camera*> allCameras(const Engine& engine);
    // The same, without a copy: the engine's list of live cameras.
    static const std::vector<Camera*>& Live(const Engine& engine);
    void OnEnable() final;
    void OnDisable() final;

    glm::vec3 forward() const;
    float aspect() const;  // screen width / height
    glm::vec2 pixelSize() const;
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
    // Whether any part of the box with these corners lies inside the view.
    bool CanSee(const std::array<glm::vec3, 8>& worldCorners) const;
};

// The scene's look: the sky material, distance fog and ambient light, from the scene
// file's "render" section and back to these defaults at every load of a scene without
// one; and the screen size, which the window (or a headless run) sets and which stays.
//
//   "render": {"skybox": {"_Rotation": 0, "_Exposure": 1.3, "_Tint": [0.5, 0.5, 0.5]},
//              "fog": true, "fogColor": [0.6, 0.7, 0.8], "fogStart": 20, "fogEnd": 300,
//              "ambient": [0.3, 0.3, 0.3]}
// Sky numbers are float properties, lists colour properties; "_Rotation" (degrees) is always there.
class RenderSettings {
public:
    std::shared_ptr<Material> skybox;  // the scene's one shared sky
    bool fog = false;
    glm::vec4 fogColor{0.5f, 0.5f, 0.5f, 1.0f};
    float fogStart = 0.0f;  // linear distance fog, world units from the camera
    float fogEnd = 300.0f;
    glm::vec4 ambientLight{0.21f, 0.23f, 0.26f, 1.0f};

    RenderSettings();
    // The engine's settings, set up on first use.
    static RenderSettings& Of(Engine& engine);

    glm::ivec2 screenSize() const { return screenSize_; }
    void SetScreenSize(int width, int height);

    // What a "render" section gives; applied when its scene comes in.
    struct SceneLook {
        std::map<std::string, float> skyFloats;
        std::map<std::string, glm::vec4> skyColors;
        bool fog = false;
        glm::vec4 fogColor{0.5f, 0.5f, 0.5f, 1.0f};
        float fogStart = 0.0f;
        float fogEnd = 300.0f;
        glm::vec4 ambientLight{0.21f, 0.23f, 0.26f, 1.0f};
    };
    void Apply(const SceneLook& look);

private:
    friend struct RenderSection;
    void OnSceneLoaded();
    glm::ivec2 screenSize_{1280, 720};
    // Set when the scene that just came in brought its own section; a scene without
    // one goes back to the defaults.
    bool sectionApplied_ = false;
};
