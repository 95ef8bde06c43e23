// Uploads of meshes and textures, and their release once their source is gone.
#include "platform/render/GpuResources.h"

#include <epoxy/gl.h>

#include <glm/geometric.hpp>

#include "core/Collider.h"
#include "platform/render/GlState.h"
#include "platform/render/InstanceData.h"
#include "platform/render/PrimitiveGeometry.h"

namespace {
// Uploads meshes and textures to GL and hands out the stored copy on later calls. The caches are
// keyed by the source object's address, and each entry also holds a reference that tells whether
// that object still lives, since an address can be reused. Init creates the instance buffer before
// the first Upload, because each vertex array records that buffer's name here. Uploads and
// releases call GL directly, so they tell GlState to forget the bindings they disturb. Purge drops
// entries whose source is gone, and the destructor frees the rest.
void BindInstanceAttributes(GLuint instanceVbo) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    // A mat4 attribute takes one location per column, so the model matrix fills 3 to 6, with
    // column c at 16 * c bytes past its start. Divisor 1 moves on once per copy instead of once
    // per vertex.
    for (GLuint c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(3 + c);
        glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                              reinterpret_cast<void*>(offsetof(InstanceData, model) + sizeof(glm::vec4) * c));
        glVertexAttribDivisor(3 + c, 1);
    }
    const std::pair<GLuint, size_t> rest[] = {{7, offsetof(InstanceData, color)},
                                              {8, offsetof(InstanceData, emission)},
                                              {9, offsetof(InstanceData, uvTransform)},
                                              {10, offsetof(InstanceData, surface)}};
    for (auto [loc, off] : rest) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData), reinterpret_cast<void*>(off));
        glVertexAttribDivisor(loc, 1);
    }
}
}  // namespace

// Release reports to state_, so the GlState must outlive this object.
GpuResources::~GpuResources() {
    // The context may already be gone when a window closes first; deleting names then is harmless.
    for (GpuMesh& m : primitives_) Release(m);
    for (auto& [key, entry] : colliderMeshes_) Release(entry.second);
    for (auto& [key, t] : textures_) glDeleteTextures(1, &t.id);
    glDeleteBuffers(1, &instanceVbo_);
    glDeleteTextures(1, &white_);
    glDeleteTextures(1, &flatNormal_);
}

void GpuResources::Init() {
    glGenBuffers(1, &instanceVbo_);
    for (int i = 0; i < 6; ++i)
        primitives_[i] = Upload(PrimitiveGeometry::Build(static_cast<PrimitiveMesh>(i)));
    // Nearest filtering matters here: GL's default minifying filter expects mipmaps, and without
    // them the texture would be incomplete.
    const auto onePixel = [](unsigned& id, const uint8_t(&rgba)[4]) {
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    };
    onePixel(white_, {255, 255, 255, 255});
    // By the usual decoding of value / 255 * 2 - 1, 128 gives about 0.004 and 255 gives 1, so the
    // normal points straight along z.
    onePixel(flatNormal_, {128, 128, 255, 255});
    // onePixel binds without the tracker, so what it remembers for unit 0 no longer holds.
    state_.ForgetTextureUnit(0);
}

GpuMesh GpuResources::Upload(const MeshData& data) {
    GpuMesh m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    // The index buffer binding is stored in the vertex array, so this has to happen while m.vao is
    // bound. The array buffer binding is not; each glVertexAttribPointer call captures it instead.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
    glEnableVertexAttribArray(11);
    glVertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, tangent)));
    BindInstanceAttributes(instanceVbo_);
    glBindVertexArray(0);
    state_.ForgetAllVaos();
    m.indexCount = static_cast<int>(data.indices.size());
    // A mesh without vertices keeps centre and radius at zero.
    if (!data.vertices.empty()) {
        glm::vec3 lo = data.vertices[0].position, hi = lo;
        for (const MeshVertex& v : data.vertices) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
        }
        m.centre = (lo + hi) * 0.5f;
        // Half the box's diagonal, so the sphere holds the whole box: corners (-1,-1,-1) and
        // (1,1,1) give a radius of about 1.73.
        m.radius = glm::length(hi - lo) * 0.5f;
    }
    return m;
}

// Forgets the vertex array first, as GL may hand the same name out again and the tracker would
// then skip a bind it needs. The reset to zero names makes a second Release harmless, because GL
// ignores deleting name 0.
void GpuResources::Release(GpuMesh& m) {
    state_.ForgetVao(m.vao);
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
    m = GpuMesh{};
}

// Sources with no pixels, or fewer than 4 bytes per pixel, share white_, so callers can compare
// the result with white() to learn that there is no usable texture. A 2 by 2 image needs at least
// 16 bytes.
unsigned GpuResources::TextureFor(const std::shared_ptr<Texture>& texture) {
    if (!texture || texture->width <= 0 || texture->height <= 0 ||
        texture->rgba.size() < static_cast<size_t>(texture->width) * static_cast<size_t>(texture->height) * 4)
        return white_;
    auto it = textures_.find(texture.get());
    // A matching address is not enough: the weak pointer must still lead to this very texture.
    if (it != textures_.end() && it->second.source.lock() == texture) return it->second.id;
    if (it != textures_.end()) {
        // The address was reused by a new texture: the old upload is stale.
        state_.ForgetTexture(it->second.id);
        glDeleteTextures(1, &it->second.id);
        textures_.erase(it);
    }
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    state_.ForgetTextureUnit(0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture->rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Scrolling textures move by their offset, so they wrap.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // The mesh shader drops pixels whose alpha is at most 0.003: 0 in 8 bits.
    bool holes = false;
    // Looks at the alpha bytes 3, 7, 11 and so on, and stops at the first 0. An alpha of 1 is
    // about 0.0039, just above the shader's limit, so only 0 counts.
    for (size_t i = 3; i < texture->rgba.size() && !holes; i += 4) holes = texture->rgba[i] == 0;
    textures_[texture.get()] = {texture, id, holes};
    return id;
}

// TextureFor runs first so that the entry exists before it is read; this call may therefore upload
// the texture.
bool GpuResources::HasHoles(const std::shared_ptr<Texture>& texture) {
    if (TextureFor(texture) == white_) return false;
    return textures_[texture.get()].holes;
}

void GpuResources::Purge() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.source.expired()) {
            state_.ForgetTexture(it->second.id);
            glDeleteTextures(1, &it->second.id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = colliderMeshes_.begin(); it != colliderMeshes_.end();) {
        if (!it->second.first) {
            Release(it->second.second);
            it = colliderMeshes_.erase(it);
        } else {
            ++it;
        }
    }
}

// The returned pointer survives later insertions, since unordered_map does not move its elements,
// but not the removal of this entry by Purge or by a stale match here.
const GpuMesh* GpuResources::MeshFor(const MeshCollider& collider) {
    auto it = colliderMeshes_.find(&collider);
    if (it != colliderMeshes_.end() && it->second.first.Get() == &collider) return &it->second.second;
    if (it != colliderMeshes_.end()) {
        Release(it->second.second);
        colliderMeshes_.erase(it);
    }
    auto& slot = colliderMeshes_[&collider];
    slot = {Ref<MeshCollider>(const_cast<MeshCollider*>(&collider)),
            Upload(PrimitiveGeometry::FromTriangles(collider.vertices, collider.triangles))};
    return &slot.second;
}
