// Model queries (nodes, clips, poses) and the scene-file form of model files.
#include "core/Model.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "core/AssetStore.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"

// Answers lookups and transform queries on a node tree linked by integer indices, samples
// animation clips into per-node arrays, and lets scene fields refer to models by file name.
// LocalMatrix scales first, then rotates, then translates, and NodeMatrix chains these matrices up
// through the parents. For a scene field, the codec checks the JSON value, ModelFiles passes the
// name to the engine's asset store, and Dump writes the model's name back.
glm::mat4 ModelNode::LocalMatrix() const {
    return glm::translate(glm::mat4(1.0f), translation) * glm::mat4_cast(rotation) *
           glm::scale(glm::mat4(1.0f), scale);
}

namespace {
template <class List>
int FindByName(const List& list, const std::string& name) {
    // With duplicate names the lowest index wins.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return static_cast<int>(i);
    return -1;
}

// The keys either side of `t` and how far between them it lies.
void Bracket(const std::vector<float>& times, float t, size_t& a, size_t& b, float& f) {
    // Finds the first key strictly after t, so times must be ascending and not empty. For keys 0,
    // 1, 3 and t = 2 it finds index 2, giving a = 1, b = 2 and f = 0.5.
    auto it = std::upper_bound(times.begin(), times.end(), t);
    if (it == times.begin()) {
        a = b = 0;
        f = 0.0f;
        return;
    }
    if (it == times.end()) {
        // At or past the last key the last value holds; nothing is extrapolated.
        a = b = times.size() - 1;
        f = 0.0f;
        return;
    }
    b = static_cast<size_t>(it - times.begin());
    a = b - 1;
    const float span = times[b] - times[a];
    f = span > 0.0f ? (t - times[a]) / span : 0.0f;
}
}  // namespace

int Model::FindNode(const std::string& nodeName) const {
    return FindByName(nodes, nodeName);
}
int Model::FindClip(const std::string& clipName) const {
    return FindByName(clips, clipName);
}
int Model::FindMaterial(const std::string& materialName) const {
    return FindByName(materials, materialName);
}

glm::mat4 Model::NodeMatrix(int node) const {
    glm::mat4 m(1.0f);
    // The loader refuses cycles, so the walk up ends; the bound keeps a hand-built model safe.
    for (size_t steps = 0; node >= 0 && node < static_cast<int>(nodes.size()) && steps <= nodes.size();
         ++steps) {
        // The parent goes on the left, so a point passes through the child's transform first. A
        // negative parent index ends the walk.
        m = nodes[node].LocalMatrix() * m;
        node = nodes[node].parent;
    }
    return m;
}

std::vector<int> Model::Subtree(int node) const {
    std::vector<int> out;
    if (node < 0 || node >= static_cast<int>(nodes.size())) return out;
    out.push_back(node);
    // out is both the result and the work queue: each entry appends its children, breadth first.
    // The size check ends the loop if the children form a cycle.
    for (size_t i = 0; i < out.size() && out.size() <= nodes.size(); ++i)
        for (int child : nodes[out[i]].children) out.push_back(child);
    return out;
}

void Model::SampleClip(int clip, float time, bool loop, std::vector<glm::vec3>& translations,
                       std::vector<glm::quat>& rotations, std::vector<glm::vec3>& scales) const {
    // The three arrays are updated in place. Nodes without a channel, and all nodes when the clip
    // index is invalid, keep the caller's values, so fill them with the fallback pose first.
    if (clip < 0 || clip >= static_cast<int>(clips.size())) return;
    const ModelClip& c = clips[clip];
    if (loop && c.duration > 0.0f) {
        // With a duration of 2, time 5 becomes 1 and time -0.5 becomes 1.5. Without looping,
        // Bracket holds the end keys instead.
        time = std::fmod(time, c.duration);
        if (time < 0.0f) time += c.duration;
    }
    for (const ModelChannel& ch : c.channels) {
        // Equal counts matter because Bracket's indices come from times but are also used on
        // values.
        if (ch.node < 0 || ch.times.empty() || ch.values.size() != ch.times.size()) continue;
        const auto n = static_cast<size_t>(ch.node);
        size_t a = 0, b = 0;
        float f = 0.0f;
        Bracket(ch.times, time, a, b, f);
        // Holds key a's value until the next key's time is reached.
        if (ch.interpolation == ModelChannel::Interpolation::Step) f = 0.0f;
        const glm::vec4 va = ch.values[a], vb = ch.values[b];
        switch (ch.path) {
            case ModelChannel::Path::Translation:
                if (n < translations.size()) translations[n] = glm::mix(glm::vec3(va), glm::vec3(vb), f);
                break;
            case ModelChannel::Path::Scale:
                if (n < scales.size()) scales[n] = glm::mix(glm::vec3(va), glm::vec3(vb), f);
                break;
            case ModelChannel::Path::Rotation:
                if (n < rotations.size()) {
                    // The keys store x, y, z, w, while this constructor takes w first.
                    const glm::quat qa(va.w, va.x, va.y, va.z), qb(vb.w, vb.x, vb.y, vb.z);
                    rotations[n] = glm::normalize(glm::slerp(qa, qb, f));
                }
                break;
        }
    }
}

namespace {
using ModelFileStore = AssetStore<const Model>;
bool NamesModelFile(const std::string& name) {
    // Without this, size() - 4 would wrap around on a short name and substr would throw.
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    // The unsigned char parameter matters: tolower is undefined for negative char values, which
    // non-ASCII names can contain.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".glb";
}
}  // namespace

void ModelFiles::SetLoader(Engine& engine, Loader loader) {
    ModelFileStore::Of(engine).SetLoader(std::move(loader));
}

void ModelFiles::ShareLoader(Engine& from, Engine& to) {
    SetLoader(to, ModelFileStore::Of(from).loader());
}

std::shared_ptr<const Model> ModelFiles::Load(Engine& engine, const std::string& name, std::string& error) {
    return ModelFileStore::Of(engine).Load(name, error, "model");
}

void FieldCodec<std::shared_ptr<const Model>>::Load(std::shared_ptr<const Model>& v, const Json& j,
                                                    LoadContext& ctx) {
    // null is a valid value that clears the field, not a failure.
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (!j.is_string()) {
        ctx.Fail("expected a model file name (\"models/....glb\") or null, got " + JsonTypeName(j));
        return;
    }
    const std::string name = j.get<std::string>();
    if (!NamesModelFile(name)) {
        ctx.Fail("'" + name + "' is not a model file (a .glb inside the assets folder)");
        return;
    }
    Engine* engine = ctx.engine;
    if (!engine) {
        ctx.Fail("no engine to load the model '" + name + "' for");
        return;
    }
    std::string error;
    // Assigned before the check, so a failed load leaves v null, while the failures above leave it
    // as it was.
    v = ModelFiles::Load(*engine, name, error);
    if (!v) ctx.Fail(error);
}

Json FieldCodec<std::shared_ptr<const Model>>::Dump(const std::shared_ptr<const Model>& v) {
    // Written as JSON null, which Load turns back into an empty pointer.
    if (!v) return nullptr;
    return v->name;
}

Cursor FieldCodec<std::shared_ptr<const Model>>::Navigate(std::shared_ptr<const Model>& v) {
    return ValueCursor(v);
}
