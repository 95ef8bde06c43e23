// The checked glTF reader: our own look at the binary container, tinygltf for the JSON,
// then every accessor, index and reference checked before it becomes part of a Model.
#include "platform/model/GltfLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <limits>
#include <map>

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

namespace {
namespace tg = tinygltf;

// Turns the bytes of a binary glTF file into a Model, or into an error naming the place and the
// reason. GltfLoader::Load runs the stages in order: CheckContainer walks the header and chunks,
// tinygltf parses with file access shut off and pictures left encoded, and Reader copies the
// parsed data into the Model. A failed check calls Refuse, whose exception ends the read and is
// caught in Load. Reader mirrors x, so geometry, node placements, bind matrices and animation keys
// have to change together if that convention changes.
constexpr uint32_t kMagic = 0x46546C67;      // "glTF"
constexpr uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr uint32_t kBinChunk = 0x004E4942;   // "BIN\0"

// Thrown inside the reader only, caught at its door: the place in the file and the reason.
struct Refusal {
    std::string place;
    std::string reason;
    // True when one of the caller's limits stopped the read rather than a malformed file; Load
    // passes it on as limitHit.
    bool limit = false;
};

[[noreturn]] void Refuse(std::string place, std::string reason, bool limit = false) {
    throw Refusal{std::move(place), std::move(reason), limit};
}

std::string At(const std::string& list, size_t i) {
    return list + "[" + std::to_string(i) + "]";
}

// The caller makes sure four bytes follow at. The copy works at unaligned offsets and takes the
// machine's byte order, which on a little-endian machine matches the file's.
uint32_t ReadU32(std::span<const uint8_t> b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The container's header and chunks, before any parser sees them.
void CheckContainer(std::span<const uint8_t> bytes, const ModelLoadLimits& limits) {
    if (bytes.size() > limits.maxBytes)
        Refuse("file",
               std::to_string(bytes.size()) + " bytes, more than the limit of " +
                   std::to_string(limits.maxBytes),
               true);
    // 12 bytes of file header and 8 of chunk header: past this check the three reads below stay
    // inside, and the loop sees at least one chunk.
    if (bytes.size() < 20)
        Refuse("header", "the file is " + std::to_string(bytes.size()) +
                             " bytes, too short for a binary glTF header and chunk");
    if (ReadU32(bytes, 0) != kMagic) Refuse("header", "not a binary glTF file (no 'glTF' magic)");
    if (ReadU32(bytes, 4) != 2)
        Refuse("header", "version " + std::to_string(ReadU32(bytes, 4)) + "; only version 2 is read");
    // Equality with a 32-bit field also means the size fits the unsigned int that Load hands to
    // the parser.
    if (ReadU32(bytes, 8) != bytes.size())
        Refuse("header", "says the file is " + std::to_string(ReadU32(bytes, 8)) + " bytes but it is " +
                             std::to_string(bytes.size()));
    size_t at = 12;
    // at stays at or below the size, since a chunk is measured against what is left before it is
    // stepped over; the subtractions below therefore cannot wrap.
    for (int chunk = 0; at < bytes.size(); ++chunk) {
        const std::string place = "chunk " + std::to_string(chunk);
        if (bytes.size() - at < 8) Refuse(place, "cut off inside its 8-byte header");
        const uint64_t length = ReadU32(bytes, at);
        const uint32_t type = ReadU32(bytes, at + 4);
        // Compared with what is left, not by adding to at: in a 100-byte file the first chunk
        // starts at 12 and may hold 80 bytes, while 81 is refused.
        if (length > bytes.size() - at - 8)
            Refuse(place, "says " + std::to_string(length) + " bytes but only " +
                              std::to_string(bytes.size() - at - 8) + " follow");
        if (chunk == 0 && type != kJsonChunk) Refuse(place, "the first chunk is not JSON");
        if (chunk == 1 && type != kBinChunk) Refuse(place, "the second chunk is not binary data");
        at += 8 + length;
    }
}

// Takes the place of tinygltf's own decoding. Returning true lets the parse go on with the still
// encoded bytes in the image, which ReadTexture later gives to ImageDecoder. A negative size
// counts as empty.
bool RefuseImageInline(tg::Image* image, const int, std::string*, std::string*, int, int,
                       const unsigned char* bytes, int size, void*) {
    // Keep the encoded bytes; our own checked decoder reads them later.
    image->image.assign(bytes, bytes + std::max(size, 0));
    image->width = image->height = -1;
    return true;
}

// With this and the three callbacks after it, the parser's file requests end here instead of on
// disk.
bool NoFileExists(const std::string&, void*) {
    return false;
}
std::string SamePath(const std::string& path, void*) {
    return path;
}
bool NoFileRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
    if (err) *err += "outside file '" + path + "' is not read";
    return false;
}
bool NoFileWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "files are not written";
    return false;
}

// Numbers per element. The types that callers of ReadFloats ask for are the five listed, so the 0
// stays out of its size arithmetic.
size_t ComponentCount(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR:
            return 1;
        case TINYGLTF_TYPE_VEC2:
            return 2;
        case TINYGLTF_TYPE_VEC3:
            return 3;
        case TINYGLTF_TYPE_VEC4:
            return 4;
        case TINYGLTF_TYPE_MAT4:
            return 16;
        default:
            return 0;
    }
}

size_t ComponentSize(int componentType) {
    switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
            return 4;
        default:
            return 0;
    }
}

// Tangents for a primitive whose file brings none: each triangle's direction of growing u
// (and of growing v, for the handedness) summed at its corners and made square to the normal.
// Computed in the game's axes, after the mirroring, so they agree with the drawn triangles.
void ComputeTangents(ModelPrimitive& p) {
    // Needs normals and uvs as long as positions, and indices already checked against that length,
    // because nothing is range-checked in here.
    const size_t n = p.positions.size();
    std::vector<glm::vec3> along(n, glm::vec3(0.0f)), across(n, glm::vec3(0.0f));
    for (size_t k = 0; k + 2 < p.indices.size(); k += 3) {
        const uint32_t a = p.indices[k], b = p.indices[k + 1], c = p.indices[k + 2];
        const glm::vec3 e1 = p.positions[b] - p.positions[a], e2 = p.positions[c] - p.positions[a];
        const glm::vec2 d1 = p.uvs[b] - p.uvs[a], d2 = p.uvs[c] - p.uvs[a];
        // Solves e1 = d1.x * t + d1.y * s and the same for e2. With e1 = (2,0,0), e2 = (0,2,0), d1
        // = (1,0) and d2 = (0,1), det is 1, t is (2,0,0) and s is (0,2,0).
        const float det = d1.x * d2.y - d2.x * d1.y;
        // Written as a negated greater-than so that a NaN determinant is skipped along with the
        // tiny ones.
        if (!(std::fabs(det) > 1e-12f)) continue;  // no texture stretched over it
        const glm::vec3 t = (e1 * d2.y - e2 * d1.y) / det;
        const glm::vec3 s = (e2 * d1.x - e1 * d2.x) / det;
        for (uint32_t v : {a, b, c}) {
            along[v] += t;
            across[v] += s;
        }
    }
    p.tangents.resize(n);
    for (size_t v = 0; v < n; ++v) {
        const glm::vec3 nrm = p.normals[v];
        // Takes out the part along the normal, which is expected to have unit length: normal
        // (0,1,0) and sum (3,4,0) leave (3,0,0).
        glm::vec3 t = along[v] - nrm * glm::dot(nrm, along[v]);
        // Happens at a vertex that no textured triangle uses, or where the summed directions
        // cancel or run along the normal; normalising such a vector would divide by about zero.
        if (glm::dot(t, t) < 1e-20f) {
            // Any direction square to the normal will do where the texture gives none.
            t = glm::cross(nrm, std::fabs(nrm.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0));
            // Still zero when the normal itself is zero, so a fixed axis keeps normalize from
            // producing NaN.
            if (glm::dot(t, t) < 1e-20f) t = glm::vec3(1, 0, 0);
        }
        t = glm::normalize(t);
        // The sign tells which way v grows against the cross product: where that is (0,1,0), a sum
        // of (0,2,0) gives 1 and (0,-2,0) gives -1. A sum of zero gives 1.
        const float w = glm::dot(glm::cross(nrm, t), across[v]) < 0.0f ? -1.0f : 1.0f;
        p.tangents[v] = glm::vec4(t, w);
    }
}

// Copies one parsed file into a Model. It keeps references to the parse and the limits, so both
// must outlive it, and its totals are not reset, so a Reader serves a single Read.
class Reader {
public:
    Reader(const tg::Model& m, const ModelLoadLimits& limits) : m_(m), limits_(limits) {}

    std::shared_ptr<Model> Read(const std::string& name) {
        auto out = std::make_shared<Model>();
        out->name = name;
        CheckCount("nodes", m_.nodes.size(), limits_.maxNodes);
        CheckCount("materials", m_.materials.size(), limits_.maxMaterials);
        CheckCount("images", m_.images.size(), limits_.maxImages);
        for (size_t i = 0; i < m_.materials.size(); ++i) out->materials.push_back(ReadMaterial(i));
        for (size_t i = 0; i < m_.meshes.size(); ++i) out->meshes.push_back(ReadMesh(i));
        ReadNodes(*out);
        for (size_t i = 0; i < m_.skins.size(); ++i) out->skins.push_back(ReadSkin(i));
        // Has to follow the meshes, nodes and skins: it looks joint numbers up across the three.
        CheckSkinnedMeshes(*out);
        for (size_t i = 0; i < m_.animations.size(); ++i) out->clips.push_back(ReadClip(i));
        return out;
    }

private:
    const tg::Model& m_;
    const ModelLoadLimits& limits_;
    // Running totals over the whole model: with a limit of 1000 vertices, two primitives of 600
    // fail at the second.
    size_t vertices_ = 0, indices_ = 0, keys_ = 0;
    // Keyed by image, not texture, so a picture used by several materials is decoded once and
    // shared.
    std::map<int, std::shared_ptr<Texture>> decoded_;

    static void CheckCount(const std::string& place, size_t count, size_t limit) {
        if (count > limit)
            Refuse(place, std::to_string(count) + " of them, more than the limit of " + std::to_string(limit),
                   true);
    }

    // Also catches a required reference that the file left out, which tinygltf gives as -1.
    static void CheckIndex(const std::string& place, int index, size_t size, const std::string& what) {
        if (index < 0 || static_cast<size_t>(index) >= size)
            Refuse(place, what + " " + std::to_string(index) + " does not exist (there are " +
                              std::to_string(size) + ")");
    }

    // Reads an accessor as floats (`components` per element), whatever its storage, once
    // its byte range is known to lie inside its view and buffer.
    std::vector<float> ReadFloats(const std::string& place, int index, int type,
                                  std::initializer_list<int> componentTypes, size_t expectCount = SIZE_MAX) {
        CheckIndex(place, index, m_.accessors.size(), "accessor");
        const tg::Accessor& a = m_.accessors[static_cast<size_t>(index)];
        const std::string here = At("accessors", static_cast<size_t>(index));
        // The replacement values of a sparse accessor would be missed by the plain copy below.
        if (a.sparse.isSparse) Refuse(here, "sparse accessors are not read");
        if (a.type != type) Refuse(here, "has the wrong element type for " + place);
        if (std::find(componentTypes.begin(), componentTypes.end(), a.componentType) == componentTypes.end())
            Refuse(here, "has the wrong component type for " + place);
        // SIZE_MAX means the caller takes whatever count there is. Otherwise the exact match lets
        // callers index the result by their own vertex, joint or key number.
        if (expectCount != SIZE_MAX && a.count != expectCount)
            Refuse(here, "holds " + std::to_string(a.count) + " elements where " + place + " needs " +
                             std::to_string(expectCount));
        const size_t comps = ComponentCount(a.type);
        const size_t csize = ComponentSize(a.componentType);
        const size_t elem = comps * csize;
        std::vector<float> out;
        // An empty accessor needs no buffer view. Leaving here also means count - 1 below cannot
        // wrap.
        if (a.count == 0) return out;
        CheckIndex(here, a.bufferView, m_.bufferViews.size(), "buffer view");
        const tg::BufferView& v = m_.bufferViews[static_cast<size_t>(a.bufferView)];
        const std::string viewPlace = At("bufferViews", static_cast<size_t>(a.bufferView));
        CheckIndex(viewPlace, v.buffer, m_.buffers.size(), "buffer");
        const std::vector<unsigned char>& data = m_.buffers[static_cast<size_t>(v.buffer)].data;
        // Subtracting instead of adding avoids overflow: with 100 bytes in the buffer and offset
        // 90, a length of 20 is compared with the 10 left.
        if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset)
            Refuse(viewPlace, "bytes " + std::to_string(v.byteOffset) + " to " +
                                  std::to_string(v.byteOffset + v.byteLength) +
                                  " lie outside its buffer of " + std::to_string(data.size()));
        const size_t stride = v.byteStride ? v.byteStride : elem;
        // Elements may have gaps but not overlap; 252 is the largest stride glTF allows.
        if (stride < elem || stride > 252)
            Refuse(viewPlace, "a stride of " + std::to_string(stride) + " bytes does not fit elements of " +
                                  std::to_string(elem));
        // The last element's end, in 64 bits: count is at most the view's bytes here.
        if (a.count > v.byteLength || a.byteOffset > v.byteLength)
            Refuse(here, "reads past the end of " + viewPlace);
        // The last element is counted without its padding: 3 elements of 12 bytes, stride 16,
        // offset 4, end at 4 + 2 * 16 + 12 = 48.
        const uint64_t end = a.byteOffset + (static_cast<uint64_t>(a.count) - 1) * stride + elem;
        if (end > v.byteLength)
            Refuse(here,
                   "reads " + std::to_string(end - v.byteLength) + " bytes past the end of " + viewPlace);
        // Bounds the memory before it is reserved, counted in floats: 16 for each vertex allowed,
        // since the largest element read, a matrix, has 16.
        if (a.count * comps > limits_.maxVertices * 16)
            Refuse(here, std::to_string(a.count) + " elements, more than a model may hold", true);
        out.resize(a.count * comps);
        const unsigned char* base = data.data() + v.byteOffset + a.byteOffset;
        for (size_t i = 0; i < a.count; ++i)
            for (size_t c = 0; c < comps; ++c)
                out[i * comps + c] = Component(base + i * stride + c * csize, a.componentType, a.normalized);
        // Float storage can hold NaN or infinity; stopping them here means the callers start from
        // finite numbers.
        for (float f : out)
            if (!std::isfinite(f)) Refuse(here, "holds a number that is not finite");
        return out;
    }

    // Copies through memcpy where a component is wider than a byte, because the address need not
    // be aligned. Normalized 8-bit and 16-bit integers become fractions of their full range; other
    // values are kept.
    static float Component(const unsigned char* p, int type, bool normalized) {
        switch (type) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float f;
                std::memcpy(&f, p, 4);
                return f;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                return normalized ? p[0] / 255.0f : p[0];
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                const auto s = static_cast<int8_t>(p[0]);
                // -128 / 127 is about -1.008, so the lower end is held at -1.
                return normalized ? std::max(s / 127.0f, -1.0f) : s;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t u;
                std::memcpy(&u, p, 2);
                return normalized ? u / 65535.0f : u;
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                int16_t s;
                std::memcpy(&s, p, 2);
                return normalized ? std::max(s / 32767.0f, -1.0f) : s;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                uint32_t u;
                std::memcpy(&u, p, 4);
                return static_cast<float>(u);
            }
            default:
                return 0.0f;
        }
    }

    // Goes through ReadFloats to share its range checks, then turns the floats back into integers.
    std::vector<uint32_t> ReadIndices(const std::string& place, int index) {
        CheckIndex(place, index, m_.accessors.size(), "accessor");
        const tg::Accessor& a = m_.accessors[static_cast<size_t>(index)];
        // Floats hold every 24-bit index exactly; larger ones are past any vertex limit anyway.
        std::vector<float> f =
            ReadFloats(place, index, TINYGLTF_TYPE_SCALAR,
                       {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT});
        (void)a;
        std::vector<uint32_t> out(f.size());
        // 16777217 would already have been rounded as a float. Values above 16777215 become
        // 0xFFFFFFFF instead, which ReadPrimitive's check against the vertex count refuses.
        for (size_t i = 0; i < f.size(); ++i)
            out[i] = f[i] > 16777215.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(f[i]);
        return out;
    }

    std::shared_ptr<Texture> ReadTexture(const std::string& place, int textureIndex, int texCoord) {
        if (textureIndex < 0) return nullptr;
        CheckIndex(place, textureIndex, m_.textures.size(), "texture");
        // ReadPrimitive takes in TEXCOORD_0 alone, so a texture laid out on another set would be
        // drawn with the wrong coordinates.
        if (texCoord != 0) Refuse(place, "only the first set of texture coordinates is read");
        const int source = m_.textures[static_cast<size_t>(textureIndex)].source;
        const std::string texPlace = At("textures", static_cast<size_t>(textureIndex));
        CheckIndex(texPlace, source, m_.images.size(), "image");
        if (auto it = decoded_.find(source); it != decoded_.end()) return it->second;
        const tg::Image& image = m_.images[static_cast<size_t>(source)];
        const std::string imgPlace = At("images", static_cast<size_t>(source));
        if (image.image.empty())
            Refuse(imgPlace, "no picture inside the file (outside pictures are not read)");
        DecodedImage d = ImageDecoder::Decode(image.image, limits_.images, image.name);
        if (!d.texture) Refuse(imgPlace, d.error, d.limitHit);
        decoded_[source] = d.texture;
        return d.texture;
    }

    ModelMaterial ReadMaterial(size_t i) {
        const tg::Material& src = m_.materials[i];
        const std::string place = At("materials", i);
        ModelMaterial mat;
        mat.name = src.name;
        const auto& pbr = src.pbrMetallicRoughness;
        // A list of another length leaves the ModelMaterial default in place.
        if (pbr.baseColorFactor.size() == 4)
            mat.baseColor = glm::vec4(pbr.baseColorFactor[0], pbr.baseColorFactor[1], pbr.baseColorFactor[2],
                                      pbr.baseColorFactor[3]);
        mat.metallic = static_cast<float>(pbr.metallicFactor);
        mat.roughness = static_cast<float>(pbr.roughnessFactor);
        if (src.emissiveFactor.size() == 3)
            mat.emissive = glm::vec3(src.emissiveFactor[0], src.emissiveFactor[1], src.emissiveFactor[2]);
        mat.normalScale = static_cast<float>(src.normalTexture.scale);
        // Modes other than "BLEND", "MASK" among them, leave blend off.
        mat.blend = src.alphaMode == "BLEND";
        mat.doubleSided = src.doubleSided;
        // Checked after the narrowing to float: 1e39 is a finite double in the file but has no
        // finite float.
        for (float f : {mat.baseColor.r, mat.baseColor.g, mat.baseColor.b, mat.baseColor.a, mat.metallic,
                        mat.roughness, mat.emissive.r, mat.emissive.g, mat.emissive.b, mat.normalScale})
            if (!std::isfinite(f)) Refuse(place, "a factor that is not a finite number");
        mat.baseColorTexture = ReadTexture(place + ".baseColorTexture", pbr.baseColorTexture.index,
                                           pbr.baseColorTexture.texCoord);
        mat.metallicRoughnessTexture =
            ReadTexture(place + ".metallicRoughnessTexture", pbr.metallicRoughnessTexture.index,
                        pbr.metallicRoughnessTexture.texCoord);
        mat.normalTexture =
            ReadTexture(place + ".normalTexture", src.normalTexture.index, src.normalTexture.texCoord);
        mat.emissiveTexture =
            ReadTexture(place + ".emissiveTexture", src.emissiveTexture.index, src.emissiveTexture.texCoord);
        return mat;
    }

    ModelMesh ReadMesh(size_t i) {
        const tg::Mesh& src = m_.meshes[i];
        ModelMesh mesh;
        mesh.name = src.name;
        for (size_t p = 0; p < src.primitives.size(); ++p)
            mesh.primitives.push_back(
                ReadPrimitive(src.primitives[p], At(At("meshes", i) + ".primitives", p)));
        return mesh;
    }

    int Attribute(const tg::Primitive& p, const char* name) const {
        auto it = p.attributes.find(name);
        return it == p.attributes.end() ? -1 : it->second;
    }

    ModelPrimitive ReadPrimitive(const tg::Primitive& src, const std::string& place) {
        // -1 is how tinygltf marks a mode the file does not give, and glTF's default is triangles.
        if (src.mode != -1 && src.mode != TINYGLTF_MODE_TRIANGLES) Refuse(place, "only triangles are drawn");
        ModelPrimitive out;
        const int pos = Attribute(src, "POSITION");
        if (pos < 0) Refuse(place, "has no POSITION");
        auto positions =
            ReadFloats(place + ".POSITION", pos, TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT});
        // This count is the measure for the rest of the primitive: the other attributes must have
        // exactly n elements.
        const size_t n = positions.size() / 3;
        vertices_ += n;
        if (vertices_ > limits_.maxVertices)
            Refuse(place,
                   "brings the model to " + std::to_string(vertices_) + " vertices, more than the limit of " +
                       std::to_string(limits_.maxVertices),
                   true);
        // Mirrored on x into the game's axes.
        out.positions.resize(n);
        for (size_t v = 0; v < n; ++v)
            out.positions[v] = {-positions[v * 3], positions[v * 3 + 1], positions[v * 3 + 2]};
        if (int a = Attribute(src, "NORMAL"); a >= 0) {
            auto f = ReadFloats(place + ".NORMAL", a, TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT}, n);
            out.normals.resize(n);
            for (size_t v = 0; v < n; ++v) out.normals[v] = {-f[v * 3], f[v * 3 + 1], f[v * 3 + 2]};
        }
        if (int a = Attribute(src, "TANGENT"); a >= 0) {
            auto f =
                ReadFloats(place + ".TANGENT", a, TINYGLTF_TYPE_VEC4, {TINYGLTF_COMPONENT_TYPE_FLOAT}, n);
            // x is mirrored as for positions, and w changes sign because a mirror reverses cross
            // products. With normal (0,0,1), tangent (1,0,0) and w 1, the third axis is (0,1,0);
            // after mirroring, the cross product gives (0,-1,0), and w of -1 restores it.
            out.tangents.resize(n);
            for (size_t v = 0; v < n; ++v)
                out.tangents[v] = {-f[v * 4], f[v * 4 + 1], f[v * 4 + 2], -f[v * 4 + 3]};
        }
        if (int a = Attribute(src, "TEXCOORD_0"); a >= 0) {
            auto f = ReadFloats(place + ".TEXCOORD_0", a, TINYGLTF_TYPE_VEC2,
                                {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                 TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                                n);
            out.uvs.resize(n);
            for (size_t v = 0; v < n; ++v) out.uvs[v] = {f[v * 2], f[v * 2 + 1]};
        }
        const int joints = Attribute(src, "JOINTS_0"), weights = Attribute(src, "WEIGHTS_0");
        if ((joints < 0) != (weights < 0)) Refuse(place, "JOINTS_0 and WEIGHTS_0 come together");
        if (joints >= 0) {
            auto j = ReadFloats(
                place + ".JOINTS_0", joints, TINYGLTF_TYPE_VEC4,
                {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT}, n);
            auto w = ReadFloats(place + ".WEIGHTS_0", weights, TINYGLTF_TYPE_VEC4,
                                {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                 TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                                n);
            out.joints.resize(n);
            out.weights.resize(n);
            for (size_t v = 0; v < n; ++v) {
                // These number places in a skin's joint list. The mesh does not say which skin, so
                // CheckSkinnedMeshes tests them once nodes and skins are read. Floats hold 16-bit
                // values exactly.
                out.joints[v] = glm::u16vec4(j[v * 4], j[v * 4 + 1], j[v * 4 + 2], j[v * 4 + 3]);
                out.weights[v] = {w[v * 4], w[v * 4 + 1], w[v * 4 + 2], w[v * 4 + 3]};
            }
        }
        if (src.indices >= 0) {
            out.indices = ReadIndices(place + ".indices", src.indices);
        } else {
            // Without indices the vertices are taken in order, three to a triangle: six of them
            // give 0 to 5, two triangles.
            out.indices.resize(n);
            for (size_t v = 0; v < n; ++v) out.indices[v] = static_cast<uint32_t>(v);
        }
        indices_ += out.indices.size();
        if (indices_ > limits_.maxIndices)
            Refuse(place,
                   "brings the model to " + std::to_string(indices_) + " indices, more than the limit of " +
                       std::to_string(limits_.maxIndices),
                   true);
        if (out.indices.size() % 3 != 0)
            Refuse(place + ".indices",
                   std::to_string(out.indices.size()) + " indices do not make whole triangles");
        // Must come before ComputeTangents, which uses the indices unchecked.
        for (size_t k = 0; k < out.indices.size(); ++k)
            if (out.indices[k] >= n)
                Refuse(place + ".indices", "index " + std::to_string(k) + " names vertex " +
                                               std::to_string(out.indices[k]) + " of " + std::to_string(n));
        // Mirroring turns the triangles inside out; swapping two corners turns them back.
        for (size_t k = 0; k + 2 < out.indices.size(); k += 3)
            std::swap(out.indices[k + 1], out.indices[k + 2]);
        // Tangents from the file win. Without normals or uvs there is nothing to derive them from,
        // and the list stays empty.
        if (out.tangents.empty() && !out.normals.empty() && !out.uvs.empty()) ComputeTangents(out);
        if (src.material >= 0) CheckIndex(place + ".material", src.material, m_.materials.size(), "material");
        out.material = src.material;
        // The box starts from a real vertex, not from zero, so it does not stretch to the origin;
        // it is in the mirrored axes. With no vertices, min and max keep their defaults.
        if (n > 0) {
            out.min = out.max = out.positions[0];
            for (const glm::vec3& p : out.positions) {
                out.min = glm::min(out.min, p);
                out.max = glm::max(out.max, p);
            }
        }
        return out;
    }

    // Mirroring x turns rotations about y and z the other way and leaves those about x alone. A
    // quarter turn about y takes +z to +x; with y negated it takes +z to -x.
    static glm::quat Mirror(const glm::quat& q) { return glm::quat(q.w, q.x, -q.y, -q.z); }
    // s is its own inverse: the right one takes a mirrored point back to the file's axes, m acts
    // there, and the left one mirrors the result.
    static glm::mat4 Mirror(const glm::mat4& m) {
        const glm::mat4 s = glm::scale(glm::mat4(1.0f), glm::vec3(-1.0f, 1.0f, 1.0f));
        return s * m * s;
    }

    void ReadNodes(Model& out) {
        // Sized up front because a node may list children further on, and the references node and
        // c must stay valid.
        out.nodes.resize(m_.nodes.size());
        for (size_t i = 0; i < m_.nodes.size(); ++i) {
            const tg::Node& src = m_.nodes[i];
            const std::string place = At("nodes", i);
            ModelNode& node = out.nodes[i];
            node.name = src.name;
            if (src.mesh >= 0) CheckIndex(place + ".mesh", src.mesh, m_.meshes.size(), "mesh");
            if (src.skin >= 0) CheckIndex(place + ".skin", src.skin, m_.skins.size(), "skin");
            node.mesh = src.mesh;
            node.skin = src.skin;
            glm::vec3 t(0.0f), s(1.0f);
            glm::quat r(1.0f, 0.0f, 0.0f, 0.0f);
            if (src.matrix.size() == 16) {
                glm::mat4 m;
                for (int k = 0; k < 16; ++k)
                    glm::value_ptr(m)[k] = static_cast<float>(src.matrix[static_cast<size_t>(k)]);
                // Asked for by decompose and then dropped: a ModelNode is given translation,
                // rotation and scale.
                glm::vec3 skew;
                glm::vec4 persp;
                if (!glm::decompose(m, s, r, t, skew, persp))
                    Refuse(place + ".matrix", "cannot be taken apart");
            }
            // Starts from no move, no turn and scale 1, or from the matrix, and replaces just the
            // parts the file gives.
            if (src.translation.size() == 3)
                t = glm::vec3(src.translation[0], src.translation[1], src.translation[2]);
            // The file stores x, y, z, w, while this constructor takes w first.
            if (src.rotation.size() == 4)
                r = glm::quat(static_cast<float>(src.rotation[3]), static_cast<float>(src.rotation[0]),
                              static_cast<float>(src.rotation[1]), static_cast<float>(src.rotation[2]));
            if (src.scale.size() == 3) s = glm::vec3(src.scale[0], src.scale[1], src.scale[2]);
            for (float f : {t.x, t.y, t.z, r.x, r.y, r.z, r.w, s.x, s.y, s.z})
                if (!std::isfinite(f)) Refuse(place, "a placement that is not a finite number");
            node.translation = {-t.x, t.y, t.z};
            // A rotation of zero length cannot be normalised and counts as no rotation.
            node.rotation =
                Mirror(glm::length(r) > 0.0f ? glm::normalize(r) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
            node.scale = s;
            for (int child : src.children) {
                CheckIndex(place + ".children", child, m_.nodes.size(), "node");
                ModelNode& c = out.nodes[static_cast<size_t>(child)];
                // A node listed twice by the same parent is refused here as well, as is a node
                // that lists itself.
                if (c.parent >= 0 || child == static_cast<int>(i))
                    Refuse(place + ".children",
                           "node " + std::to_string(child) + " has more than one parent");
                c.parent = static_cast<int>(i);
                node.children.push_back(child);
            }
        }
        // With one parent each, a loop is a chain up that never reaches a root.
        for (size_t i = 0; i < out.nodes.size(); ++i) {
            int at = static_cast<int>(i);
            // A chain without a loop ends within as many moves as there are nodes. With nodes 0
            // and 1 as each other's parent, the walk goes on until steps is 3, past the size of 2,
            // and is refused.
            for (size_t steps = 0; at >= 0; ++steps) {
                if (steps > out.nodes.size()) Refuse(At("nodes", i), "is its own ancestor");
                at = out.nodes[static_cast<size_t>(at)].parent;
            }
        }
        // A file without a default scene gets its first one. An index past the list, as with no
        // scenes, makes the parentless nodes the roots instead.
        const int scene = m_.defaultScene >= 0 ? m_.defaultScene : 0;
        if (static_cast<size_t>(scene) < m_.scenes.size()) {
            for (int root : m_.scenes[static_cast<size_t>(scene)].nodes) {
                CheckIndex(At("scenes", static_cast<size_t>(scene)) + ".nodes", root, out.nodes.size(),
                           "node");
                // A scene root that is also some node's child is left out, as it is reached
                // through its parent.
                if (out.nodes[static_cast<size_t>(root)].parent < 0) out.roots.push_back(root);
            }
        } else {
            for (size_t i = 0; i < out.nodes.size(); ++i)
                if (out.nodes[i].parent < 0) out.roots.push_back(static_cast<int>(i));
        }
    }

    ModelSkin ReadSkin(size_t i) {
        const tg::Skin& src = m_.skins[i];
        const std::string place = At("skins", i);
        ModelSkin skin;
        skin.name = src.name;
        if (src.joints.empty()) Refuse(place, "has no joints");
        // Order matters here: JOINTS_0 values and the bind matrices below go by position in this
        // list.
        for (int j : src.joints) {
            CheckIndex(place + ".joints", j, m_.nodes.size(), "node");
            skin.joints.push_back(j);
        }
        // One matrix for each joint, mirrored like the positions they are multiplied with; without
        // them glTF means identity, which mirroring leaves unchanged.
        if (src.inverseBindMatrices >= 0) {
            auto f = ReadFloats(place + ".inverseBindMatrices", src.inverseBindMatrices, TINYGLTF_TYPE_MAT4,
                                {TINYGLTF_COMPONENT_TYPE_FLOAT}, src.joints.size());
            for (size_t k = 0; k < src.joints.size(); ++k)
                skin.inverseBindMatrices.push_back(Mirror(glm::make_mat4(f.data() + k * 16)));
        } else {
            skin.inverseBindMatrices.assign(src.joints.size(), glm::mat4(1.0f));
        }
        return skin;
    }

    // A skinned mesh's joint numbers must name joints of the skin it is drawn with.
    void CheckSkinnedMeshes(const Model& out) {
        for (size_t i = 0; i < out.nodes.size(); ++i) {
            const ModelNode& node = out.nodes[i];
            if (node.mesh < 0) continue;
            // Indexing needs no check because ReadNodes has already held mesh and skin to their
            // lists.
            const size_t joints =
                node.skin >= 0 ? out.skins[static_cast<size_t>(node.skin)].joints.size() : 0;
            for (const ModelPrimitive& p : out.meshes[static_cast<size_t>(node.mesh)].primitives) {
                if (p.joints.empty()) continue;
                if (node.skin < 0) Refuse(At("nodes", i), "draws a skinned mesh without a skin");
                // All four numbers are tested, even where the weight is 0: a skin of 20 joints
                // allows 0 to 19. A mesh drawn by several nodes is tested against each one's skin.
                for (const glm::u16vec4& j : p.joints)
                    for (int k = 0; k < 4; ++k)
                        if (j[k] >= joints)
                            Refuse(At("meshes", static_cast<size_t>(node.mesh)) + ".JOINTS_0",
                                   "joint " + std::to_string(j[k]) + " is not one of the skin's " +
                                       std::to_string(joints));
            }
        }
    }

    ModelClip ReadClip(size_t i) {
        const tg::Animation& src = m_.animations[i];
        const std::string place = At("animations", i);
        ModelClip clip;
        clip.name = src.name;
        for (size_t c = 0; c < src.channels.size(); ++c) {
            const tg::AnimationChannel& ch = src.channels[c];
            const std::string chPlace = At(place + ".channels", c);
            ModelChannel out;
            if (ch.target_path == "translation")
                out.path = ModelChannel::Path::Translation;
            else if (ch.target_path == "rotation")
                out.path = ModelChannel::Path::Rotation;
            else if (ch.target_path == "scale")
                out.path = ModelChannel::Path::Scale;
            else
                continue;  // morph weights: nothing here is morphed
            CheckIndex(chPlace, ch.target_node, m_.nodes.size(), "node");
            CheckIndex(chPlace, ch.sampler, src.samplers.size(), "sampler");
            out.node = ch.target_node;
            const tg::AnimationSampler& s = src.samplers[static_cast<size_t>(ch.sampler)];
            const std::string sPlace = At(place + ".samplers", static_cast<size_t>(ch.sampler));
            // Elements stored for one key. CUBICSPLINE keeps an in-tangent, the value and an
            // out-tangent, and its channel stays at the same default interpolation as LINEAR.
            size_t perKey = 1;
            if (s.interpolation == "STEP")
                out.interpolation = ModelChannel::Interpolation::Step;
            else if (s.interpolation == "CUBICSPLINE")
                perKey = 3;  // keep the values, drop the tangents
            else if (!s.interpolation.empty() && s.interpolation != "LINEAR")
                Refuse(sPlace, "unknown interpolation '" + s.interpolation + "'");
            out.times =
                ReadFloats(sPlace + ".input", s.input, TINYGLTF_TYPE_SCALAR, {TINYGLTF_COMPONENT_TYPE_FLOAT});
            // A sampler used by two channels counts twice, since its keys are copied into both.
            keys_ += out.times.size();
            if (keys_ > limits_.maxKeys)
                Refuse(sPlace, "brings the model to more than " + std::to_string(limits_.maxKeys) + " keys",
                       true);
            // Equal neighbours are allowed, so two keys may share a time.
            for (size_t k = 1; k < out.times.size(); ++k)
                if (out.times[k] < out.times[k - 1]) Refuse(sPlace + ".input", "key times go backwards");
            // The times are in order by now, so the first one speaks for the rest.
            if (!out.times.empty() && out.times.front() < 0.0f)
                Refuse(sPlace + ".input", "a key before time 0");
            const bool rotation = out.path == ModelChannel::Path::Rotation;
            auto values =
                ReadFloats(sPlace + ".output", s.output, rotation ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3,
                           {TINYGLTF_COMPONENT_TYPE_FLOAT}, out.times.size() * perKey);
            const size_t comps = rotation ? 4 : 3;
            for (size_t k = 0; k < out.times.size(); ++k) {
                // Skips to the middle of the three for cubic keys: key 2 of a cubic rotation
                // starts at float (2 * 3 + 1) * 4 = 28, of a linear one at 8.
                const float* v = values.data() + (k * perKey + (perKey == 3 ? 1 : 0)) * comps;
                if (rotation) {
                    // Keys get the same mirroring as node rotations, and are stored back in x, y,
                    // z, w order.
                    const glm::quat q = Mirror(glm::quat(v[3], v[0], v[1], v[2]));
                    out.values.emplace_back(q.x, q.y, q.z, q.w);
                } else if (out.path == ModelChannel::Path::Translation) {
                    out.values.emplace_back(-v[0], v[1], v[2], 0.0f);
                } else {
                    out.values.emplace_back(v[0], v[1], v[2], 0.0f);
                }
            }
            // The clip lasts as long as its longest channel: last keys at 1.5 and 2.0 give 2.0.
            if (!out.times.empty()) clip.duration = std::max(clip.duration, out.times.back());
            clip.channels.push_back(std::move(out));
        }
        return clip;
    }
};
}  // namespace

// Refusals and standard exceptions come back as an error text with a null model. Refusal does not
// derive from std::exception, hence the two handlers.
LoadedModel GltfLoader::Load(std::span<const uint8_t> bytes, const ModelLoadLimits& limits,
                             const std::string& name) {
    LoadedModel result;
    try {
        CheckContainer(bytes, limits);
        tg::TinyGLTF parser;
        // Both this and the file callbacks have to be set before parsing, or tinygltf would go by
        // its own defaults.
        parser.SetImageLoader(RefuseImageInline, nullptr);
        parser.SetFsCallbacks(tg::FsCallbacks{NoFileExists, SamePath, NoFileRead, NoFileWrite, nullptr});
        tg::Model parsed;
        std::string err, warn;
        if (!parser.LoadBinaryFromMemory(&parsed, &err, &warn, bytes.data(),
                                         static_cast<unsigned int>(bytes.size()), "", tg::REQUIRE_VERSION)) {
            while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
            Refuse("JSON", err.empty() ? "does not parse" : err);
        }
        result.model = Reader(parsed, limits).Read(name);
    } catch (const Refusal& r) {
        result.model = nullptr;
        result.error = r.place + ": " + r.reason;
        result.limitHit = r.limit;
    } catch (const std::exception& e) {
        result.model = nullptr;
        result.error = std::string("JSON: ") + e.what();
    }
    return result;
}
