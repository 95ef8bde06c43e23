// The glTF reader on the committed models (what the game draws) and on small crafted
// files, each broken in one way, which must be refused with the place and the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <glm/geometric.hpp>
#include <iterator>
#include <string>
#include <vector>

#include "platform/model/GltfLoader.h"

namespace {

// Checks the glTF reader on real and on crafted files. Real models go from disk through ReadAsset
// and LoadAsset into GltfLoader::Load, and the tests look up nodes, materials and clips by name.
// Crafted files start as JSON text and a binary block, which must agree on offsets and sizes, and
// Glb wraps the two into one file; most broken cases upset that agreement in one place. A load
// gives either a model or an error text, with a flag telling an exceeded limit from a damaged
// file. Positive x in a file becomes negative x in the game, and the expected numbers allow for
// it.
std::vector<uint8_t> ReadAsset(const std::string& name) {
    std::ifstream in(std::string(GAME_SOURCE_DIR) + "/assets/models/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

LoadedModel LoadAsset(const std::string& name) {
    // A file that cannot be opened gives no bytes; that is reported here, and the reader is still
    // called and answers with its own error.
    const auto bytes = ReadAsset(name);
    EXPECT_FALSE(bytes.empty()) << name;
    return GltfLoader::Load(bytes, ModelLoadLimits{}, name);
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    // Lowest byte first whatever the machine: 2 becomes 02 00 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A binary glTF of the given JSON and binary chunk, each padded as the format wants.
std::vector<uint8_t> Glb(std::string json, std::vector<uint8_t> bin) {
    while (json.size() % 4) json.push_back(' ');
    while (bin.size() % 4) bin.push_back(0);
    std::vector<uint8_t> out;
    // WithHeaderWord relies on the offsets laid down from here: magic at 0, version at 4, whole
    // length at 8, JSON chunk length at 12, chunk type at 16.
    PutU32(out, 0x46546C67);
    PutU32(out, 2);
    // 12 bytes of file header, 8 of chunk header before each chunk, and the padded contents, so
    // both padding loops must run before this sum.
    PutU32(out, static_cast<uint32_t>(12 + 8 + json.size() + (bin.empty() ? 0 : 8 + bin.size())));
    PutU32(out, static_cast<uint32_t>(json.size()));
    PutU32(out, 0x4E4F534A);
    out.insert(out.end(), json.begin(), json.end());
    // With no binary data the chunk is left out altogether rather than written with length 0, as
    // the length above assumes.
    if (!bin.empty()) {
        PutU32(out, static_cast<uint32_t>(bin.size()));
        PutU32(out, 0x004E4942);
        out.insert(out.end(), bin.begin(), bin.end());
    }
    return out;
}

// One triangle: three float positions (36 bytes) then three u16 indices (6 bytes).
std::vector<uint8_t> TriangleBin(uint16_t lastIndex = 2) {
    const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t idx[3] = {0, 1, lastIndex};
    std::vector<uint8_t> bin(42);
    std::memcpy(bin.data(), pos, 36);
    std::memcpy(bin.data() + 36, idx, 6);
    return bin;
}

// Pieces of JSON text that TriangleJson pastes in unchanged. The defaults give a file that loads;
// a test replaces the pieces it wants to break.
struct TriangleParts {
    std::string positionsCount = "3";
    std::string positionsView = R"({"buffer":0,"byteOffset":0,"byteLength":36})";
    std::string nodes = R"([{"name":"Tri","mesh":0}])";
    // Pasted after another member of the primitive, so it must begin with its own comma; extra
    // needs one too, at the end of the top-level object.
    std::string material = "";
    std::string extra = "";
};

std::string TriangleJson(const TriangleParts& p) {
    // Component type 5126 is float and 5123 is unsigned short, matching TriangleBin: 36 bytes of
    // positions, then 6 of indices. The buffer says 44 because Glb pads the 42 bytes to a multiple
    // of four.
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":)" + p.nodes +
           R"(,"meshes":[{"name":"Tri","primitives":[{"attributes":{"POSITION":0},"indices":1)" + p.material +
           R"(}]}],"accessors":[{"bufferView":0,"componentType":5126,"count":)" + p.positionsCount +
           R"(,"type":"VEC3"},{"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}],"bufferViews":[)" +
           p.positionsView +
           R"(,{"buffer":0,"byteOffset":36,"byteLength":6}],"buffers":[{"byteLength":44}])" + p.extra + "}";
}

TEST(GltfLoader, CarHasItsPartsInTheGameAxes) {
    const LoadedModel loaded = LoadAsset("vehicle_sedan.glb");
    ASSERT_TRUE(loaded.model) << loaded.error;
    const Model& m = *loaded.model;
    for (const char* node : {"Body", "Wheel_FL", "Wheel_FR", "Wheel_RL", "Wheel_RR", "TailLights",
                             "HeadLights", "Seat", "SteeringWheel", "Pedals"})
        EXPECT_GE(m.FindNode(node), 0) << node;
    // The front-left wheel sits forward (+z) and on the left (-x) once mirrored into our axes.
    const glm::vec3 fl = m.NodeMatrix(m.FindNode("Wheel_FL"))[3];
    // Column 3 of a glm matrix holds the translation, so this is the wheel's place in the model.
    const glm::vec3 rr = m.NodeMatrix(m.FindNode("Wheel_RR"))[3];
    EXPECT_LT(fl.x, -0.5f);
    EXPECT_GT(fl.z, 1.0f);
    EXPECT_GT(rr.x, 0.5f);
    EXPECT_LT(rr.z, -1.0f);
    EXPECT_NEAR(fl.y, 0.33f, 0.02f);  // standing on the ground
    // The wheel has its tyre and rim as two draws of two materials.
    const ModelNode& wheel = m.nodes[static_cast<size_t>(m.FindNode("Wheel_FL"))];
    // The index is signed, and a negative one would become huge in the cast below, so it is
    // checked first.
    ASSERT_GE(wheel.mesh, 0);
    EXPECT_EQ(m.meshes[static_cast<size_t>(wheel.mesh)].primitives.size(), 2u);
    const int tail = m.FindMaterial("TailLight");
    ASSERT_GE(tail, 0);
    EXPECT_GT(m.materials[static_cast<size_t>(tail)].emissive.r, 0.5f);
    const int glass = m.FindMaterial("Glass");
    ASSERT_GE(glass, 0);
    EXPECT_LT(m.materials[static_cast<size_t>(glass)].roughness, 0.2f);
}

TEST(GltfLoader, MirroredTrianglesStillFaceOutward) {
    // The top of the sedan's roof faces up: its triangles' winding and normals agree.
    const LoadedModel loaded = LoadAsset("vehicle_sedan.glb");
    ASSERT_TRUE(loaded.model) << loaded.error;
    const Model& m = *loaded.model;
    const ModelNode& roof = m.nodes[static_cast<size_t>(m.FindNode("Roof"))];
    const ModelPrimitive& p = m.meshes[static_cast<size_t>(roof.mesh)].primitives[0];
    ASSERT_FALSE(p.normals.empty());
    int agree = 0, disagree = 0;
    // Written as k + 2 < size because size() - 2 would wrap round for an empty list.
    for (size_t k = 0; k + 2 < p.indices.size(); k += 3) {
        const glm::vec3 a = p.positions[p.indices[k]], b = p.positions[p.indices[k + 1]],
                        c = p.positions[p.indices[k + 2]];
        // The cross product of two edges points to the side from which the corners run
        // anticlockwise.
        const glm::vec3 face = glm::cross(b - a, c - a);
        // A triangle with no area has no direction and would be counted as disagreeing.
        if (glm::length(face) < 1e-8f) continue;
        (glm::dot(face, p.normals[p.indices[k]]) > 0 ? agree : disagree)++;
    }
    // Without this the test would pass on a roof whose triangles were all skipped.
    EXPECT_GT(agree, 0);
    EXPECT_EQ(disagree, 0);
}

TEST(GltfLoader, PersonHasASkinAndClipsThatMove) {
    const LoadedModel loaded = LoadAsset("person_hero.glb");
    ASSERT_TRUE(loaded.model) << loaded.error;
    const Model& m = *loaded.model;
    ASSERT_EQ(m.skins.size(), 1u);
    EXPECT_GE(m.skins[0].joints.size(), 17u);
    EXPECT_EQ(m.skins[0].inverseBindMatrices.size(), m.skins[0].joints.size());
    const int leg = m.FindNode("LeftThigh");
    ASSERT_GE(leg, 0);
    for (const char* clip : {"Idle", "Walk", "Run", "Jump", "Seated"}) {
        const int c = m.FindClip(clip);
        ASSERT_GE(c, 0) << clip;
        EXPECT_GT(m.clips[static_cast<size_t>(c)].duration, 0.1f) << clip;
    }
    // Halfway through a stride the leg has swung the other way.
    auto legAt = [&](float t) {
        // One entry per node. The loop below fills in each node's own translation and rotation,
        // scale starts at one, and SampleClip then works on these arrays.
        std::vector<glm::vec3> tr(m.nodes.size()), sc(m.nodes.size(), glm::vec3(1.0f));
        std::vector<glm::quat> rot(m.nodes.size());
        for (size_t i = 0; i < m.nodes.size(); ++i) {
            tr[i] = m.nodes[i].translation;
            rot[i] = m.nodes[i].rotation;
        }
        const int walk = m.FindClip("Walk");
        // The true asks for looping, which the last check needs because it samples past the clip's
        // end.
        m.SampleClip(walk, t, true, tr, rot, sc);
        return rot[static_cast<size_t>(leg)];
    };
    const float half = m.clips[static_cast<size_t>(m.FindClip("Walk"))].duration / 2;
    // For unit quaternions this is the cosine of half the angle between them, so below 0.99 means
    // more than about 16 degrees apart. The absolute value is needed since q and -q are the same
    // rotation.
    EXPECT_LT(std::abs(glm::dot(legAt(0.0f), legAt(half))), 0.99f);
    // Looping: a full stride later the pose is back where it started.
    EXPECT_GT(std::abs(glm::dot(legAt(0.1f), legAt(0.1f + 2 * half))), 0.999f);
}

TEST(GltfLoader, TexturedPieceBringsItsPicture) {
    const LoadedModel loaded = LoadAsset("road.glb");
    ASSERT_TRUE(loaded.model) << loaded.error;
    const int asphalt = loaded.model->FindMaterial("Asphalt");
    ASSERT_GE(asphalt, 0);
    const auto& tex = loaded.model->materials[static_cast<size_t>(asphalt)].baseColorTexture;
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width, 512);
    EXPECT_EQ(tex->height, 512);
    EXPECT_FALSE(loaded.model->meshes[0].primitives[0].uvs.empty());
}

TEST(GltfLoader, CraftedTriangleLoads) {
    const LoadedModel loaded =
        GltfLoader::Load(Glb(TriangleJson({}), TriangleBin()), ModelLoadLimits{}, "tri");
    ASSERT_TRUE(loaded.model) << loaded.error;
    const ModelPrimitive& p = loaded.model->meshes[0].primitives[0];
    ASSERT_EQ(p.positions.size(), 3u);
    EXPECT_EQ(p.positions[1], glm::vec3(-1, 0, 0));  // mirrored on x
    // Mirroring turns a triangle's winding round, so two corners are swapped: (0,0,0), (0,1,0),
    // (-1,0,0) again has its front towards +z.
    EXPECT_EQ(p.indices, (std::vector<uint32_t>{0, 2, 1}));
}

// One triangle with normals and texture coordinates, and a tangent accessor when `tangents`
// holds one per corner: positions, normals, uvs, then optional tangents, then u16 indices.
std::vector<uint8_t> SurfaceTriangle(const std::vector<float>& tangents, std::string& json) {
    const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float nrm[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    const uint16_t idx[3] = {0, 1, 2};
    std::vector<uint8_t> bin;
    // Each block lands at the end of what is there, so the offsets of the tangents and indices are
    // read from bin.size() just before they are added.
    auto put = [&bin](const void* data, size_t bytes) {
        const auto* b = static_cast<const uint8_t*>(data);
        bin.insert(bin.end(), b, b + bytes);
    };
    put(pos, sizeof pos);
    put(nrm, sizeof nrm);
    put(uv, sizeof uv);
    // 36 + 36 + 24 = 96. The indices then start at 96 + 48 = 144 with tangents, or also at 96
    // without.
    const size_t tanAt = bin.size();
    put(tangents.data(), tangents.size() * sizeof(float));
    const size_t idxAt = bin.size();
    put(idx, sizeof idx);
    auto view = [](size_t at, size_t len) {
        return R"({"buffer":0,"byteOffset":)" + std::to_string(at) + R"(,"byteLength":)" +
               std::to_string(len) + "}";
    };
    const bool withTangents = !tangents.empty();
    // Tangents come last in the accessors so that the indices stay accessor 3 either way. View 3
    // is written even without tangents, as 4 bytes that no accessor uses, because the indices must
    // stay view 4. The buffer length is rounded up as Glb pads: 150 becomes 152, 102 becomes 104.
    json =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2)" +
        std::string(withTangents ? R"(,"TANGENT":4)" : "") +
        R"(},"indices":3}]}],"accessors":[)"
        R"({"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
        R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"},)"
        R"({"bufferView":2,"componentType":5126,"count":3,"type":"VEC2"},)"
        R"({"bufferView":4,"componentType":5123,"count":3,"type":"SCALAR"})" +
        std::string(withTangents ? R"(,{"bufferView":3,"componentType":5126,"count":3,"type":"VEC4"})" : "") +
        R"(],"bufferViews":[)" + view(0, 36) + "," + view(36, 36) + "," + view(72, 24) + "," +
        view(tanAt, withTangents ? tangents.size() * 4 : 4) + "," + view(idxAt, 6) +
        R"(],"buffers":[{"byteLength":)" + std::to_string((bin.size() + 3) / 4 * 4) + "}]}";
    return bin;
}

TEST(GltfLoader, TangentsAreReadOrMadeInTheGameAxes) {
    // u runs along the file's +x and v along its +y over a face looking along +z: a right-handed
    // frame (w +1). Mirrored into the game's axes, u runs along -x and the frame turns
    // left-handed (w -1), whether the file says so or the reader works it out.
    struct Case {
        const char* what;
        // Four floats per corner, x, y, z and w; empty means the file has none and the reader must
        // work them out.
        std::vector<float> tangents;
    };
    const Case cases[] = {
        {"made at load", {}},
        {"from the file", {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        std::string json;
        const auto bin = SurfaceTriangle(c.tangents, json);
        const LoadedModel loaded = GltfLoader::Load(Glb(json, bin), ModelLoadLimits{}, "surface");
        ASSERT_TRUE(loaded.model) << c.what << ": " << loaded.error;
        const ModelPrimitive& p = loaded.model->meshes[0].primitives[0];
        ASSERT_EQ(p.tangents.size(), 3u) << c.what;
        for (const glm::vec4& t : p.tangents) EXPECT_EQ(t, glm::vec4(-1, 0, 0, -1)) << c.what;
        // The frame the shader builds, cross(n, t) * w, must point where v grows: +y.
        const glm::vec3 b = glm::cross(p.normals[0], glm::vec3(p.tangents[0])) * p.tangents[0].w;
        // cross((0,0,1), (-1,0,0)) is (0,-1,0), and w = -1 turns it to +1 in y; a w left at +1
        // would point it the wrong way.
        EXPECT_NEAR(b.y, 1.0f, 1e-5f) << c.what;
    }
}

TEST(GltfLoader, TyresBringTheirTreadMaps) {
    for (const char* car : {"vehicle_sedan.glb", "vehicle_pickup.glb", "traffic_van.glb"}) {
        const LoadedModel loaded = LoadAsset(car);
        ASSERT_TRUE(loaded.model) << car << ": " << loaded.error;
        const Model& m = *loaded.model;
        const int tyre = m.FindMaterial("Tyre");
        ASSERT_GE(tyre, 0) << car;
        const ModelMaterial& mat = m.materials[static_cast<size_t>(tyre)];
        ASSERT_TRUE(mat.normalTexture) << car;
        ASSERT_TRUE(mat.metallicRoughnessTexture) << car;
        EXPECT_LE(mat.normalTexture->width, 512);
        // In glTF these factors multiply the picture's values, so 1 passes them through unchanged.
        EXPECT_FLOAT_EQ(mat.roughness, 1.0f);
        EXPECT_FLOAT_EQ(mat.metallic, 1.0f);  // the picture's blue, none, carries the value
        EXPECT_FLOAT_EQ(mat.normalScale, 1.0f);
        // Every tyre primitive can be normal-mapped: a unit tangent square to each normal.
        int tyres = 0;
        for (const ModelMesh& mesh : m.meshes)
            for (const ModelPrimitive& p : mesh.primitives) {
                if (p.material != tyre) continue;
                ++tyres;
                // Fatal, because the loop below runs over the tangents and a wrong count would
                // make its checks meaningless.
                ASSERT_EQ(p.tangents.size(), p.positions.size()) << car;
                for (size_t v = 0; v < p.tangents.size(); ++v) {
                    const glm::vec3 t(p.tangents[v]);
                    EXPECT_NEAR(glm::length(t), 1.0f, 1e-3f) << car << " vertex " << v;
                    EXPECT_NEAR(glm::dot(t, p.normals[v]), 0.0f, 2e-2f) << car << " vertex " << v;
                    // w is a sign telling which side the third axis lies on, so exactly 1 or -1 is
                    // expected rather than nearly.
                    EXPECT_EQ(std::fabs(p.tangents[v].w), 1.0f) << car << " vertex " << v;
                }
            }
        // The count also shows that the checks above ran at all.
        EXPECT_EQ(tyres, 4) << car;
    }
}

// One damaged file and what the error must say. Both place and reason are searched for anywhere in
// the text, and an empty one matches any text, so it checks nothing.
struct Broken {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* place;
    const char* reason;
};

std::vector<uint8_t> Truncated(size_t keep) {
    auto b = Glb(TriangleJson({}), TriangleBin());
    // The header still states the full length, so a cut after its 12 bytes is seen as a length
    // mismatch, and a cut before that as too short.
    b.resize(keep);
    return b;
}

std::vector<uint8_t> WithHeaderWord(size_t at, uint32_t v) {
    auto b = Glb(TriangleJson({}), TriangleBin());
    std::memcpy(b.data() + at, &v, 4);
    return b;
}

TEST(GltfLoader, BrokenFilesAreRefusedWithPlaceAndReason) {
    TriangleParts tooMany;
    // 9 positions of 12 bytes need 108, and the view has 36.
    tooMany.positionsCount = "9";
    TriangleParts viewOutside;
    // 40 + 36 = 76 goes past the 44 bytes of the buffer.
    viewOutside.positionsView = R"({"buffer":0,"byteOffset":40,"byteLength":36})";
    TriangleParts loop;
    // A holds B and B holds A, so a walk down the tree would never end.
    loop.nodes = R"([{"name":"A","mesh":0,"children":[1]},{"name":"B","children":[0]}])";
    TriangleParts badMaterial;
    badMaterial.material = R"(,"material":3)";
    TriangleParts badChild;
    badChild.nodes = R"([{"name":"A","mesh":0,"children":[7]}])";
    TriangleParts outsideImage;
    outsideImage.extra = R"(,"images":[{"uri":"/etc/passwd"}],"textures":[{"source":0}],)"
                         R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}])";
    // The triangle has to use material 0, which leads to texture 0 and so to the image with the
    // outside path.
    outsideImage.material = R"(,"material":0)";
    const std::vector<Broken> cases = {
        {"empty", {}, "header", "too short"},
        {"cut in the header", Truncated(10), "header", "too short"},
        {"cut in the JSON", Truncated(60), "header", "says the file is"},
        {"not glTF", WithHeaderWord(0, 0x12345678), "header", "magic"},
        {"version 1", WithHeaderWord(4, 1), "header", "version 1"},
        {"chunk longer than the file", WithHeaderWord(12, 100000), "chunk 0", "only"},
        {"index past the vertices", Glb(TriangleJson({}), TriangleBin(5)), "meshes[0].primitives[0].indices",
         "names vertex 5 of 3"},
        {"accessor past its view", Glb(TriangleJson(tooMany), TriangleBin()), "accessors[0]",
         "past the end of bufferViews[0]"},
        {"view past its buffer", Glb(TriangleJson(viewOutside), TriangleBin()), "bufferViews[0]",
         "outside its buffer"},
        {"node loop", Glb(TriangleJson(loop), TriangleBin()), "nodes[0]", "its own ancestor"},
        {"missing material", Glb(TriangleJson(badMaterial), TriangleBin()),
         "meshes[0].primitives[0].material", "material 3 does not exist"},
        {"missing child", Glb(TriangleJson(badChild), TriangleBin()), "nodes[0].children",
         "node 7 does not exist"},
        {"picture from outside", Glb(TriangleJson(outsideImage), TriangleBin()), "", "not"},
        {"not JSON", Glb("{\"asset\": [", TriangleBin()), "JSON", ""},
    };
    for (const Broken& c : cases) {
        const LoadedModel loaded = GltfLoader::Load(c.bytes, ModelLoadLimits{}, "broken");
        EXPECT_FALSE(loaded.model) << c.what;
        EXPECT_NE(loaded.error.find(c.place), std::string::npos) << c.what << ": " << loaded.error;
        EXPECT_NE(loaded.error.find(c.reason), std::string::npos) << c.what << ": " << loaded.error;
        // The flag is for files that exceed a limit, so damage must not set it.
        EXPECT_FALSE(loaded.limitHit) << c.what;
    }
}

TEST(GltfLoader, OversizedModelsAreRefusedAsOverTheLimit) {
    const auto car = ReadAsset("vehicle_sedan.glb");
    struct Case {
        const char* what;
        // One field is lowered in each case and the others keep their defaults, so the expected
        // reason points at one limit.
        ModelLoadLimits limits;
        const char* reason;
    };
    ModelLoadLimits bytes, vertices, nodes;
    bytes.maxBytes = 1000;
    vertices.maxVertices = 100;
    nodes.maxNodes = 5;
    for (const Case& c : {Case{"bytes", bytes, "more than the limit of 1000"},
                          Case{"vertices", vertices, "more than the limit of 100"},
                          Case{"nodes", nodes, "more than the limit of 5"}}) {
        const LoadedModel loaded = GltfLoader::Load(car, c.limits, "car");
        EXPECT_FALSE(loaded.model) << c.what;
        EXPECT_TRUE(loaded.limitHit) << c.what;
        EXPECT_NE(loaded.error.find(c.reason), std::string::npos) << c.what << ": " << loaded.error;
    }
}

TEST(GltfLoader, EveryCommittedModelLoads) {
    const char* names[] = {"vehicle_hatchback",
                           "vehicle_pickup",
                           "vehicle_sedan",
                           "vehicle_coupe",
                           "vehicle_rally",
                           "vehicle_roadster",
                           "police_car",
                           "traffic_van",
                           "traffic_taxi",
                           "traffic_compact",
                           "jet_trainer",
                           "jet_fighter",
                           "jet_delta",
                           "jet_stealth",
                           "jet_canard",
                           "jet_racer",
                           "person_hero",
                           "person_rider",
                           "character_1",
                           "character_2",
                           "character_3",
                           "character_4",
                           "character_5",
                           "character_6",
                           "road",
                           "kerb_pavement",
                           "building_sand",
                           "building_brick",
                           "building_white",
                           "street_lamp",
                           "tree",
                           "barrier",
                           "cone",
                           "parking_bay",
                           "objective_column"};
    for (const char* name : names) {
        const LoadedModel loaded = LoadAsset(std::string(name) + ".glb");
        EXPECT_TRUE(loaded.model) << name << ": " << loaded.error;
        // The check above does not stop the test, so the remaining models are still tried; a
        // failed one has no model to look into.
        if (loaded.model) {
            EXPECT_FALSE(loaded.model->meshes.empty()) << name;
        }
    }
}

}  // namespace
