// Nav mesh bytes: a header, the mesh's parameters, then each tile's Detour data, all under
// one checksum. Detour trusts tile data completely, so every count and index inside a
// tile is checked against the tile's own size before the tile is added.
#include "platform/navigation/NavMeshBake.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using NavMeshBake::kMeshMagic;
// Marks the file of entries; each mesh inside it carries its own kMeshMagic, so a lone mesh handed
// to ReadFile is turned away.
constexpr uint32_t kFileMagic = 0x4e415642;  // "NAVB"
using NavMeshBake::kFormat;
constexpr int kMaxTiles = 1 << 14;
constexpr uint64_t kMaxFileBytes = 256ull * 1024 * 1024;

// Xor first, then multiply: swapping the two gives other values, and every stored checksum and
// scene digest would stop matching. Reading as unsigned char keeps bytes above 127 from being
// sign-extended into h.
uint64_t Fnv(std::string_view bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

class Writer {
public:
    // Copies the value's raw bytes in the machine's own byte order, so T must be a plain value
    // without pointers. Reader::Get undoes it with the same type.
    template <class T>
    void Put(const T& v) {
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void PutBytes(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
    std::string out;
};

// A cursor over bytes it does not own, which must outlive it and the views it hands out. at_ moves
// only after a length check, so it never passes in_.size() and the subtractions below cannot wrap.
// A failed read leaves the cursor and the caller's variable as they were.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    template <class T>
    bool Get(T& v) {
        if (in_.size() - at_ < sizeof v) return false;
        std::memcpy(&v, in_.data() + at_, sizeof v);
        at_ += sizeof v;
        return true;
    }
    bool GetBytes(size_t n, std::string_view& v) {
        if (in_.size() - at_ < n) return false;
        v = in_.substr(at_, n);
        at_ += n;
        return true;
    }
    size_t Left() const { return in_.size() - at_; }

private:
    std::string_view in_;
    size_t at_ = 0;
};

bool Finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// The checks Detour itself leaves out: the tile's parts fill exactly its size, and
// every index stays inside the part it indexes.
std::string CheckTile(const unsigned char* data, int64_t size, int maxPolys) {
    if (size < static_cast<int64_t>(sizeof(dtMeshHeader))) return "a tile is shorter than its header";
    dtMeshHeader h;
    std::memcpy(&h, data, sizeof h);
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION)
        return "a tile is not Detour data of this version";
    const int counts[] = {h.vertCount,       h.polyCount,      h.maxLinkCount, h.detailMeshCount,
                          h.detailVertCount, h.detailTriCount, h.bvNodeCount,  h.offMeshConCount};
    // Bounds each count before it is multiplied: at most 2^24 items a part keeps the int64_t sums
    // below far from overflow, and no negative count can cancel out another part's size.
    for (int c : counts)
        if (c < 0 || c > (1 << 24)) return "a tile has a count out of range";
    if (h.polyCount > maxPolys) return "a tile has more polygons than the mesh allows";
    // The detail loop below reads polygon i along with detail mesh i, so detail meshes may not
    // outnumber polygons.
    if (h.detailMeshCount > h.polyCount || h.offMeshConCount > h.polyCount)
        return "a tile has more detail meshes or links than polygons";
    if (!Finite(h.bmin, 3) || !Finite(h.bmax, 3)) return "a tile's bounds are not numbers";
    // Rounds up to a multiple of 4, as Detour pads its parts: 13 becomes 16, 12 stays 12.
    auto align = [](int64_t x) { return (x + 3) & ~int64_t{3}; };
    const int64_t header = align(sizeof(dtMeshHeader));
    const int64_t verts = align(int64_t{12} * h.vertCount);
    const int64_t polys = align(static_cast<int64_t>(sizeof(dtPoly)) * h.polyCount);
    const int64_t links = align(static_cast<int64_t>(sizeof(dtLink)) * h.maxLinkCount);
    const int64_t detailMeshes = align(static_cast<int64_t>(sizeof(dtPolyDetail)) * h.detailMeshCount);
    const int64_t detailVerts = align(int64_t{12} * h.detailVertCount);
    const int64_t detailTris = align(int64_t{4} * h.detailTriCount);
    const int64_t bv = align(static_cast<int64_t>(sizeof(dtBVNode)) * h.bvNodeCount);
    const int64_t offMesh = align(static_cast<int64_t>(sizeof(dtOffMeshConnection)) * h.offMeshConCount);
    // An exact match lets the code below find each part by adding up the sizes before it, and puts
    // every part inside `size` bytes. The loops that follow rely on this and do not compare their
    // offsets with `size` again.
    if (header + verts + polys + links + detailMeshes + detailVerts + detailTris + bv + offMesh != size)
        return "a tile's size does not match its counts";

    const unsigned char* p = data + header + verts;
    for (int i = 0; i < h.polyCount; ++i) {
        dtPoly poly;
        std::memcpy(&poly, p + i * static_cast<int64_t>(sizeof(dtPoly)), sizeof poly);
        // poly.verts has room for DT_VERTS_PER_POLYGON corners, so a larger count would send the
        // loop below past its end. An off-mesh link is stored as a polygon with just its two end
        // points.
        if (poly.vertCount > DT_VERTS_PER_POLYGON ||
            (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION && poly.vertCount != 2))
            return "a polygon has a bad number of corners";
        for (int j = 0; j < poly.vertCount; ++j) {
            if (poly.verts[j] >= h.vertCount) return "a polygon's corner is not a vertex of its tile";
            const unsigned short n = poly.neis[j];
            // Neighbours are stored one up, with 0 for none; DT_EXT_LINK marks an edge on the
            // tile's border, which names no polygon here. With 10 polygons, 10 passes as index 9
            // and 11 fails.
            if (n != 0 && !(n & DT_EXT_LINK) && n - 1 >= h.polyCount)
                return "a polygon's neighbour is not in its tile";
        }
    }
    const unsigned char* dm = p + polys + links;
    for (int i = 0; i < h.detailMeshCount; ++i) {
        dtPolyDetail d;
        std::memcpy(&d, dm + i * static_cast<int64_t>(sizeof(dtPolyDetail)), sizeof d);
        // Widened before adding, since a 32-bit sum could wrap round and slip under the count.
        if (int64_t{d.vertBase} + d.vertCount > h.detailVertCount ||
            int64_t{d.triBase} + d.triCount > h.detailTriCount)
            return "a polygon's detail lies outside its tile";
        dtPoly poly;
        std::memcpy(&poly, p + i * static_cast<int64_t>(sizeof(dtPoly)), sizeof poly);
        const unsigned char* tris = dm + detailMeshes + detailVerts;
        // A corner number below poly.vertCount is one of the polygon's own corners; higher ones
        // count into its extra detail vertices. With 6 corners and 2 extras, 0 to 7 are valid.
        // Each triangle's fourth byte holds flags, so k stops short of it.
        for (int t = 0; t < d.triCount; ++t)
            for (int k = 0; k < 3; ++k)
                if (tris[(int64_t{d.triBase} + t) * 4 + k] >= poly.vertCount + d.vertCount)
                    return "a detail triangle's corner is not a vertex of its polygon";
    }
    const unsigned char* nodes = dm + detailMeshes + detailVerts + detailTris;
    for (int i = 0; i < h.bvNodeCount; ++i) {
        dtBVNode node;
        std::memcpy(&node, nodes + i * static_cast<int64_t>(sizeof(dtBVNode)), sizeof node);
        if (node.i >= h.polyCount || -static_cast<int64_t>(node.i) > h.bvNodeCount)
            return "a bounding-volume node points outside its tile";
    }
    const unsigned char* cons = nodes + bv;
    for (int i = 0; i < h.offMeshConCount; ++i) {
        dtOffMeshConnection con;
        std::memcpy(&con, cons + i * static_cast<int64_t>(sizeof(dtOffMeshConnection)), sizeof con);
        if (con.poly >= h.polyCount) return "an off-mesh link's polygon is not in its tile";
    }
    return {};
}

}  // namespace

namespace NavMeshBake {

// Works from the outside in: prefix, checksum, set-up, then tiles, stopping at the first failure.
// `out` is reset at the start and filled only at the end, so a failed call leaves it empty. Its
// tile views point into `bytes`, which must outlive them.
bool Parse(std::string_view bytes, Parsed& out, std::string& error) {
    out = Parsed{};
    Reader r(bytes);
    uint32_t magic = 0, format = 0;
    uint64_t length = 0, checksum = 0;
    if (!r.Get(magic) || !r.Get(format) || !r.Get(length) || !r.Get(checksum) || magic != kMeshMagic) {
        error = "not a baked nav mesh";
        return false;
    }
    if (format != kFormat) {
        error = "a baked nav mesh of format " + std::to_string(format) + ", not " + std::to_string(kFormat);
        return false;
    }
    std::string_view body;
    // The 64-bit length is compared first, so once it equals what is left it also fits the size_t
    // that GetBytes takes.
    if (length != r.Left() || !r.GetBytes(length, body)) {
        error = "the baked nav mesh is cut short or has bytes past its end";
        return false;
    }
    if (Fnv(body) != checksum) {
        error = "the baked nav mesh is damaged (its checksum does not match)";
        return false;
    }
    Reader b(body);
    dtNavMeshParams params{};
    uint32_t tiles = 0;
    if (!b.Get(params) || !b.Get(tiles)) {
        error = "the baked nav mesh has no parameters";
        return false;
    }
    // A power of two has a single bit set: 16 & 15 is 0 and passes, 12 & 11 is 8 and fails.
    const bool powerOfTwo = params.maxTiles > 0 && (params.maxTiles & (params.maxTiles - 1)) == 0;
    // The !(x > 0) form also turns away NaN, which a test for x <= 0 would let through. Zero tiles
    // is refused because Serialize gives no bytes at all for such a mesh.
    if (!Finite(params.orig, 3) || !(params.tileWidth > 0.0f) || !(params.tileHeight > 0.0f) ||
        !std::isfinite(params.tileWidth) || !std::isfinite(params.tileHeight) || !powerOfTwo ||
        params.maxTiles > kMaxTiles || params.maxPolys <= 0 || tiles == 0 ||
        tiles > static_cast<uint32_t>(params.maxTiles)) {
        error = "the baked nav mesh's parameters are out of range";
        return false;
    }
    std::vector<std::string_view> views;
    for (uint32_t t = 0; t < tiles; ++t) {
        uint32_t size = 0;
        std::string_view data;
        if (!b.Get(size) || !b.GetBytes(size, data)) {
            error = "tile " + std::to_string(t) + " of the baked nav mesh is cut short";
            return false;
        }
        // Tile data is read in place, and Detour's structs want it 4-byte aligned: a copy does that.
        std::vector<unsigned char> aligned(data.begin(), data.end());
        if (std::string why = CheckTile(aligned.data(), size, params.maxPolys); !why.empty()) {
            error = "tile " + std::to_string(t) + " of the baked nav mesh: " + why;
            return false;
        }
        // Keeps the view into `bytes`, not the aligned copy, which ends with this turn of the
        // loop. Whoever hands the tile to Detour has to copy it to aligned memory again, as
        // Deserialize does.
        views.push_back(data);
    }
    if (b.Left() != 0) {
        error = "the baked nav mesh has bytes past its last tile";
        return false;
    }
    std::copy(params.orig, params.orig + 3, out.orig);
    out.tileWidth = params.tileWidth;
    out.tileHeight = params.tileHeight;
    out.maxTiles = params.maxTiles;
    out.maxPolys = params.maxPolys;
    out.tiles = std::move(views);
    return true;
}

uint64_t Digest(std::string_view bytes) {
    return Fnv(bytes);
}

// Checks the container only: each entry's mesh is stored as it stands, and its own checksum and
// tiles are looked at when Parse is given it.
bool ReadFile(const std::string& path, Entries& out, std::string& error, uint64_t* sceneDigest) {
    out.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return true;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileBytes) {
        error = path + ": cannot be read or is larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        error = path + ": cannot be read";
        return false;
    }
    Reader r(bytes);
    uint32_t magic = 0, format = 0, count = 0;
    uint64_t digest = 0;
    if (!r.Get(magic) || !r.Get(format) || !r.Get(digest) || !r.Get(count) || magic != kFileMagic ||
        format != kFormat) {
        error = path + ": not a file of baked nav meshes of format " + std::to_string(kFormat);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t key = 0, length = 0;
        std::string_view mesh;
        if (!r.Get(key) || !r.Get(length) || !r.GetBytes(length, mesh)) {
            error = path + ": cut short in entry " + std::to_string(i);
            out.clear();
            return false;
        }
        // Copied because `mesh` points into `bytes`, which ends with this call. If a key occurs
        // twice, the last mesh stays.
        out[key] = std::string(mesh);
    }
    if (r.Left() != 0) {
        error = path + ": bytes past its last entry";
        out.clear();
        return false;
    }
    // Set only once the whole file has been read. For a missing file the call returned true
    // earlier, leaving the caller's value untouched.
    if (sceneDigest) *sceneDigest = digest;
    return true;
}

// Fields go out in the order ReadFile takes them, so the two must change together. The map hands
// over its entries in key order, so equal entries and digest give equal bytes.
bool WriteFile(const std::string& path, const Entries& entries, std::string& error, uint64_t sceneDigest) {
    Writer w;
    w.Put(kFileMagic);
    w.Put(kFormat);
    w.Put(sceneDigest);
    w.Put(static_cast<uint32_t>(entries.size()));
    for (const auto& [key, mesh] : entries) {
        w.Put(key);
        w.Put(static_cast<uint64_t>(mesh.size()));
        w.PutBytes(mesh.data(), mesh.size());
    }
    // Written beside and renamed over, so a crash never leaves half a file for the game to read.
    const std::string temp = path + ".tmp";
    {
        // The inner block closes the stream before the rename, which Windows can refuse for an
        // open file. The flush brings out write errors while they can still be reported.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(w.out.data(), static_cast<std::streamsize>(w.out.size())) || !out.flush()) {
            error = temp + ": cannot be written";
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        error = path + ": cannot be replaced: " + ec.message();
        // This call overwrites ec, so the message above has to be built first.
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace NavMeshBake
