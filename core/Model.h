// A loaded 3D model as plain data (meshes, metal-rough materials, the node tree, skins and
// animation clips, all in the game's axes), and the per-engine store of model files.
#pragma once
#include <cstdint>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <vector>

#include "core/Texture.h"
#include "core/TypeRegistry.h"

class Engine;

struct ModelMaterial {
    std::string name;
    glm::vec4 baseColor{1.0f};
    float metallic = 1.0f;
    float roughness = 1.0f;
    glm::vec3 emissive{0.0f};
    float normalScale = 1.0f;
    bool blend = false;  // drawn see-through, after the solid meshes
    bool doubleSided = false;
    std::shared_ptr<Texture> baseColorTexture;
    std::shared_ptr<Texture> metallicRoughnessTexture;  // roughness in green, metallic in blue
    std::shared_ptr<Texture> normalTexture;
    std::shared_ptr<Texture> emissiveTexture;
};

// One draw: triangles of one material. Every list but positions and indices may be
// empty; joints and weights come together, one entry per position.
struct ModelPrimitive {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec4> tangents;
    std::vector<glm::vec2> uvs;
    std::vector<glm::u16vec4> joints;  // indices into the skin's joint list
    std::vector<glm::vec4> weights;
    std::vector<uint32_t> indices;  // triangles, counter-clockwise seen from outside
    int material = -1;              // -1: the default material
    glm::vec3 min{0.0f}, max{0.0f};
};

struct ModelMesh {
    std::string name;
    std::vector<ModelPrimitive> primitives;
};

struct ModelNode {
    std::string name;
    int parent = -1;
    std::vector<int> children;
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    int mesh = -1;
    int skin = -1;
    glm::mat4 LocalMatrix() const;
};

struct ModelSkin {
    std::string name;
    std::vector<int> joints;                     // node indices
    std::vector<glm::mat4> inverseBindMatrices;  // one per joint
};

struct ModelChannel {
    enum class Path { Translation, Rotation, Scale };
    enum class Interpolation { Step, Linear };
    int node = -1;
    Path path = Path::Translation;
    Interpolation interpolation = Interpolation::Linear;
    std::vector<float> times;       // rising
    std::vector<glm::vec4> values;  // xyz, or a quaternion as xyzw; one per time
};

struct ModelClip {
    std::string name;
    float duration = 0.0f;
    std::vector<ModelChannel> channels;
};

// Axes are the game's: +y up, +z forward, +x right (the file's glTF axes mirrored on x).
struct Model {
    std::string name;
    std::vector<ModelMaterial> materials;
    std::vector<ModelMesh> meshes;
    std::vector<ModelNode> nodes;
    std::vector<int> roots;  // nodes without a parent, in the file's scene order
    std::vector<ModelSkin> skins;
    std::vector<ModelClip> clips;

    int FindNode(const std::string& nodeName) const;  // -1 when absent
    int FindClip(const std::string& clipName) const;
    int FindMaterial(const std::string& materialName) const;
    // The node's matrix in the model's space (the product of its ancestors' local ones).
    glm::mat4 NodeMatrix(int node) const;
    // The node and every node below it, parents first. Read every frame by the renderer, so the
    // lists are made once, on first use, and kept (a loaded model's nodes never change).
    const std::vector<int>& Subtree(int node) const;
    // Sets the poses of the clip's nodes at `time` (seconds, wrapped when `loop`) into
    // `translations`, `rotations` and `scales`, one entry per node, which start as the rest pose.
    void SampleClip(int clip, float time, bool loop, std::vector<glm::vec3>& translations,
                    std::vector<glm::quat>& rotations, std::vector<glm::vec3>& scales) const;

private:
    mutable std::vector<std::vector<int>> subtrees_;
};

// Model files named in scene data are read by a loader the app sets up (it knows the
// assets folder and the checked glTF reader); loaded models are kept by name and shared.
struct ModelFiles {
    using Loader = std::function<std::shared_ptr<const Model>(const std::string& name, std::string& error)>;
    static void SetLoader(Engine& engine, Loader loader);
    static void ShareLoader(Engine& from, Engine& to);
    static std::shared_ptr<const Model> Load(Engine& engine, const std::string& name, std::string& error);
};

// Models in scene files: "models/vehicle_sedan.glb", a binary glTF file inside the assets
// folder, or null for none.
template <>
struct FieldCodec<std::shared_ptr<const Model>> {
    static void Load(std::shared_ptr<const Model>& v, const Json& j, LoadContext& ctx);
    static Json Dump(const std::shared_ptr<const Model>& v);
    static Cursor Navigate(std::shared_ptr<const Model>& v);
};
