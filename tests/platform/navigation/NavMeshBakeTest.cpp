// Baked nav meshes: a mesh survives the trip to bytes and back unchanged, damaged or
// doctored bytes are refused before Detour reads them, and a scene loads the baked mesh
// beside it when its geometry matches, building its own when the bake is stale or broken.
#include <DetourNavMesh.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/EngineSetup.h"
#include "app/NavMeshBaker.h"
#include "core/INavigation.h"
#include "core/Json.h"
#include "core/Log.h"
#include "platform/navigation/NavMeshBake.h"
#include "platform/navigation/RecastNavigation.h"
#include "support/GameProcess.h"
#include "support/TestEngine.h"

namespace {

Json Vec3(float x, float y, float z) {
    return Json::array({x, y, z});
}
Json Geometry(const std::string& name, const Json& position, const std::string& shape, const Json& size,
              bool walkable) {
    return {
        {"name", name},
        {"position", position},
        {"components",
         Json::array({{{"type", "NavGeometry"}, {"shape", shape}, {"size", size}, {"walkable", walkable}}})}};
}
std::string Scene(float wallX) {
    Json doc;
    doc["objects"] = Json::array({Geometry("Ground", Vec3(0, 0, 0), "Plane", Vec3(20, 0, 20), true),
                                  Geometry("Wall", Vec3(wallX, 1, 0), "Box", Vec3(8, 2, 0.5f), false)});
    doc["navmesh"] = {{"agentRadius", 0.5}, {"agentHeight", 2}, {"maxClimb", 0.4},
                      {"maxSlope", 45},     {"cellSize", 0.3},  {"cellHeight", 0.1}};
    return doc.dump();
}

RecastNavigation& Recast(TestEngine& t) {
    return dynamic_cast<RecastNavigation&>(*t.engine().GetService<INavigation>());
}

struct MeshFree {
    void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};

// The bytes of the wall scene's mesh, and its digest.
struct Baked {
    std::string bytes;
    uint64_t digest = 0;
    uint64_t key = 0;
};
Baked BakeOf(const std::string& scene) {
    TestEngine t;
    t.Load(scene);
    return {Recast(t).SerializeNavMesh(), Recast(t).MeshDigest(), Recast(t).GeometryKey()};
}

// Rewrites the checksum after a change, so only the structural checks stand in the way.
// Layout: magic, format (4 bytes each), length, checksum (8 each), then the body.
void Reseal(std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 24; i < bytes.size(); ++i) {
        h ^= static_cast<unsigned char>(bytes[i]);
        h *= 1099511628211ull;
    }
    std::memcpy(bytes.data() + 16, &h, sizeof h);
}
// Where the first tile's Detour data starts: the body's parameters, the tile count and the tile's size.
size_t FirstTile() {
    return 24 + sizeof(dtNavMeshParams) + 4 + 4;
}

TEST(NavMeshBake, AMeshComesBackFromItsBytesUnchanged) {
    const Baked baked = BakeOf(Scene(0));
    ASSERT_FALSE(baked.bytes.empty());
    TestEngine t;
    std::string error;
    ASSERT_TRUE(Recast(t).LoadNavMesh(baked.bytes, error)) << error;
    EXPECT_EQ(Recast(t).MeshDigest(), baked.digest);
    // And it works: a path round the wall.
    std::vector<glm::vec3> corners;
    ASSERT_TRUE(t.engine().GetService<INavigation>()->CalculatePath({0, 0, -5}, {0, 0, 5}, corners));
    EXPECT_GT(corners.size(), 2u) << "the path bends round the wall";
}

// The browser hands Parse's pieces to its own Detour: they must be the mesh's own set-up and
// tiles, byte for byte, and bytes Deserialize refuses are refused by Parse for the same reason.
TEST(NavMeshBake, ParseGivesTheMeshsSetUpAndEveryTileAsDetourHoldsThem) {
    const Baked baked = BakeOf(Scene(0));
    std::string error;
    std::unique_ptr<dtNavMesh, MeshFree> mesh(NavMeshBake::Deserialize(baked.bytes, error));
    ASSERT_TRUE(mesh) << error;
    NavMeshBake::Parsed parsed;
    ASSERT_TRUE(NavMeshBake::Parse(baked.bytes, parsed, error)) << error;
    const dtNavMeshParams* p = static_cast<const dtNavMesh&>(*mesh).getParams();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(parsed.orig[i], p->orig[i]);
    EXPECT_EQ(parsed.tileWidth, p->tileWidth);
    EXPECT_EQ(parsed.tileHeight, p->tileHeight);
    EXPECT_EQ(parsed.maxTiles, p->maxTiles);
    EXPECT_EQ(parsed.maxPolys, p->maxPolys);
    std::vector<std::string_view> held;
    const dtNavMesh& read = *mesh;
    for (int i = 0; i < read.getMaxTiles(); ++i)
        if (const dtMeshTile* tile = read.getTile(i); tile && tile->header)
            held.emplace_back(reinterpret_cast<const char*>(tile->data), static_cast<size_t>(tile->dataSize));
    ASSERT_EQ(parsed.tiles.size(), held.size());
    ASSERT_GT(held.size(), 0u);
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(parsed.tiles[i], held[i]) << "tile " << i;

    std::string cut = baked.bytes;
    cut.resize(cut.size() - 3);
    EXPECT_FALSE(NavMeshBake::Parse(cut, parsed, error));
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
    EXPECT_TRUE(parsed.tiles.empty()) << "nothing is left over from a refused parse";
}

TEST(NavMeshBake, DamagedOrDoctoredBytesAreRefused) {
    const Baked baked = BakeOf(Scene(0));
    dtMeshHeader header;
    std::memcpy(&header, baked.bytes.data() + FirstTile(), sizeof header);
    ASSERT_EQ(header.magic, DT_NAVMESH_MAGIC) << "the layout this test assumes";
    const size_t polys = FirstTile() + ((sizeof(dtMeshHeader) + 3) & ~size_t{3}) +
                         ((12 * static_cast<size_t>(header.vertCount) + 3) & ~size_t{3});
    struct Case {
        const char* what;
        std::function<void(std::string&)> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"empty", [](std::string& b) { b.clear(); }, "not a baked nav mesh"},
        {"cut short", [](std::string& b) { b.resize(b.size() - 7); }, "cut short"},
        {"a flipped byte", [](std::string& b) { b[b.size() / 2] ^= 0x40; }, "checksum"},
        {"a newer format", [](std::string& b) { b[4] = 9; }, "format 9"},
        {"a tile's vertex count beyond its data",
         [](std::string& b) {
             dtMeshHeader h;
             std::memcpy(&h, b.data() + FirstTile(), sizeof h);
             h.vertCount += 1000;
             std::memcpy(b.data() + FirstTile(), &h, sizeof h);
             Reseal(b);
         },
         "size does not match"},
        {"a polygon corner past the tile's vertices",
         [polys, header](std::string& b) {
             dtPoly p;
             std::memcpy(&p, b.data() + polys, sizeof p);
             p.verts[0] = static_cast<unsigned short>(header.vertCount + 5);
             std::memcpy(b.data() + polys, &p, sizeof p);
             Reseal(b);
         },
         "corner is not a vertex"},
        {"a neighbour past the tile's polygons",
         [polys, header](std::string& b) {
             dtPoly p;
             std::memcpy(&p, b.data() + polys, sizeof p);
             p.neis[0] = static_cast<unsigned short>(header.polyCount + 3);
             std::memcpy(b.data() + polys, &p, sizeof p);
             Reseal(b);
         },
         "neighbour is not in its tile"},
    };
    for (const Case& c : cases) {
        std::string bytes = baked.bytes;
        c.spoil(bytes);
        std::string error;
        std::unique_ptr<dtNavMesh, MeshFree> mesh(NavMeshBake::Deserialize(bytes, error));
        EXPECT_FALSE(mesh) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
}

class NavMeshBakeFile : public TempFolderTest {
protected:
    // A game folder of one scene, "Yard", its bake beside it made from the scene at bakedWallX.
    std::unique_ptr<TestEngine> GameWith(float sceneWallX, float bakedWallX, const std::string& spoil = "") {
        std::filesystem::create_directories(dir_ / "scenes");
        File("scenes/Yard.json", Scene(sceneWallX));
        const Baked baked = BakeOf(Scene(bakedWallX));
        std::string error;
        EXPECT_TRUE(NavMeshBake::WriteFile((dir_ / "scenes/Yard.navmesh").string(),
                                           {{baked.key, baked.bytes}}, error))
            << error;
        if (!spoil.empty()) File("scenes/Yard.navmesh", spoil);
        EngineOptions o = TestEngine::MemoryOptions();
        o.assetsDir = dir_.string();
        return std::make_unique<TestEngine>(o);
    }
};

TEST_F(NavMeshBakeFile, TheSceneLoadsItsBakedMeshAndFallsBackToBuilding) {
    const uint64_t wallAt0 = BakeOf(Scene(0)).digest, wallAt5 = BakeOf(Scene(5)).digest;
    ASSERT_NE(wallAt0, wallAt5);
    struct Case {
        const char* what;
        float sceneWall, bakedWall;
        std::string spoil;
    };
    const Case cases[] = {
        {"a bake of this geometry", 0, 0, ""},
        {"a bake of other geometry", 0, 5, ""},
        {"a file that is not a bake", 0, 0, "not a bake at all"},
    };
    for (const Case& c : cases) {
        auto t = GameWith(c.sceneWall, c.bakedWall, c.spoil);
        ASSERT_EQ(t->engine().LoadSceneNow("Yard"), "") << c.what;
        EXPECT_EQ(Recast(*t).MeshDigest(), wallAt0) << c.what << ": the mesh of the scene's own geometry";
    }
}

TEST_F(NavMeshBakeFile, ABakeOfOtherGeometryIsNotUsed) {
    // Proof that the first case above loaded rather than built: a bake stored under the
    // scene's own key but holding another mesh is what the scene then gets.
    std::filesystem::create_directories(dir_ / "scenes");
    File("scenes/Yard.json", Scene(0));
    const Baked own = BakeOf(Scene(0)), other = BakeOf(Scene(5));
    std::string error;
    ASSERT_TRUE(
        NavMeshBake::WriteFile((dir_ / "scenes/Yard.navmesh").string(), {{own.key, other.bytes}}, error));
    EngineOptions o = TestEngine::MemoryOptions();
    o.assetsDir = dir_.string();
    TestEngine t(o);
    ASSERT_EQ(t.engine().LoadSceneNow("Yard"), "");
    EXPECT_EQ(Recast(t).MeshDigest(), other.digest) << "loaded, not built";
    Recast(t).UseBakedMeshes(false);
    ASSERT_EQ(t.engine().LoadSceneNow("Yard"), "");
    EXPECT_EQ(Recast(t).MeshDigest(), own.digest) << "with bakes off the scene builds its own";
}

TEST_F(NavMeshBakeFile, FilesRoundTripAndAMissingFileHasNoEntries) {
    NavMeshBake::Entries read;
    std::string error;
    EXPECT_TRUE(NavMeshBake::ReadFile((dir_ / "none.navmesh").string(), read, error)) << error;
    EXPECT_TRUE(read.empty());
    const NavMeshBake::Entries written = {{1, "one"}, {99, std::string("t\0wo", 4)}};
    ASSERT_TRUE(NavMeshBake::WriteFile((dir_ / "x.navmesh").string(), written, error)) << error;
    ASSERT_TRUE(NavMeshBake::ReadFile((dir_ / "x.navmesh").string(), read, error)) << error;
    EXPECT_EQ(read, written);
    File("cut.navmesh", std::string("BVAN\1\0\0\0\0\0\0\0\0\0\0\0\2\0\0\0", 20));
    EXPECT_FALSE(NavMeshBake::ReadFile((dir_ / "cut.navmesh").string(), read, error));
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
}

}  // namespace

namespace {
// The game's own scenes: a scene regenerated without its bake would still play, building its
// mesh on every load; this says so instead (`game bake-navmesh` writes it again).
TEST(NavMeshBakeShipped, EveryBakeBesideTheGamesScenesIsUpToDate) {
    EXPECT_EQ(BakeNavMeshes(std::string(GAME_SOURCE_DIR) + "/assets/scenes", 18, true), 0);
}
}  // namespace
