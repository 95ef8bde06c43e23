// NavGeometry: its shapes as world-space triangles for the nav mesh build.
#include "core/NavGeometry.h"

#include <cmath>
#include <glm/glm.hpp>

#include "core/FieldCodec.h"
#include "core/Transform.h"

// Turns a box, a plane or an authored triangle mesh into world-space triangles appended to the
// caller's vertex and index lists. AppendTriangles checks the data first, then feeds local points
// through a TriangleSink, which transforms each one by the object's local-to-world matrix and
// hands back its index. Boxes and planes go through Quad, which settles winding against an outward
// direction; meshes keep their own winding, turned over only under a mirroring transform. On
// failure both lists have the length they had on entry.
GAME_REGISTER_ENUM(NavShape, {{"Box", 0}, {"Plane", 1}, {"Mesh", 2}});

GAME_REGISTER_COMPONENT(NavGeometry) {
    t.Field("shape", &NavGeometry::shape)
        .Field("size", &NavGeometry::size)
        .Field("center", &NavGeometry::center)
        .Field("vertices", &NavGeometry::vertices)
        .Field("indices", &NavGeometry::indices)
        .Field("walkable", &NavGeometry::walkable);
}

namespace {

// Holds references to the caller's lists, so its indices count on from vertices that were there
// before.
struct TriangleSink {
    std::vector<float>& verts;
    std::vector<int>& tris;
    glm::mat4 toWorld;
    int Add(const glm::vec3& local) {
        const glm::vec3 w = glm::vec3(toWorld * glm::vec4(local, 1.0f));
        verts.insert(verts.end(), {w.x, w.y, w.z});
        // Three floats make one vertex: 12 floats before the insert become 15, and 15 / 3 - 1
        // gives index 4.
        return static_cast<int>(verts.size() / 3) - 1;
    }
    // One quad as two triangles, wound so that their normal points along `outward`
    // after the transform (a mirroring scale would flip it otherwise).
    void Quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
              const glm::vec3& outward) {
        const int ia = Add(a), ib = Add(b), ic = Add(c), id = Add(d);
        const glm::vec3 wa = At(ia), wb = At(ib), wc = At(ic);
        // The 3x3 part leaves out translation, since this is a direction; only the sign of the dot
        // product matters, not the length.
        const glm::vec3 worldOut = glm::mat3(toWorld) * outward;
        // For the plane, b - a runs along +z and c - a along +x and +z, so the cross product
        // points up and the order stands; an x scale of -1 turns it down and flips the quad.
        const bool flip = glm::dot(glm::cross(wb - wa, wc - wa), worldOut) < 0.0f;
        if (flip) {
            tris.insert(tris.end(), {ia, ic, ib, ia, id, ic});
        } else {
            tris.insert(tris.end(), {ia, ib, ic, ia, ic, id});
        }
    }
    glm::vec3 At(int i) const { return {verts[i * 3], verts[i * 3 + 1], verts[i * 3 + 2]}; }
};

bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

bool NavGeometry::AppendTriangles(std::vector<float>& verts, std::vector<int>& tris,
                                  std::string& error) const {
    const size_t vertStart = verts.size();
    const size_t triStart = tris.size();
    auto fail = [&](std::string reason) {
        verts.resize(vertStart);
        tris.resize(triStart);
        error = std::move(reason);
        return false;
    };
    // Comes before the sign test, because NaN < 0 is false and would pass it.
    if (!Finite(size) || !Finite(center)) return fail("size and center must be numbers");
    TriangleSink sink{verts, tris, transform()->LocalToWorld()};
    if (shape == NavShape::Box || shape == NavShape::Plane) {
        if (size.x < 0.0f || size.y < 0.0f || size.z < 0.0f) return fail("size must not be negative");
        const glm::vec3 h = size * 0.5f;
        const glm::vec3 lo = center - h, hi = center + h;
        if (shape == NavShape::Plane) {
            const float y = center.y;
            sink.Quad({lo.x, y, lo.z}, {lo.x, y, hi.z}, {hi.x, y, hi.z}, {hi.x, y, lo.z}, {0, 1, 0});
            return true;
        }
        // Eight corners: bit 0 picks x, bit 1 y, bit 2 z.
        auto c = [&](int i) {
            // Corner 5 is binary 101: high x, low y, high z.
            return glm::vec3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        };
        sink.Quad(c(2), c(6), c(7), c(3), {0, 1, 0});   // top
        sink.Quad(c(0), c(1), c(5), c(4), {0, -1, 0});  // bottom
        sink.Quad(c(0), c(4), c(6), c(2), {-1, 0, 0});
        sink.Quad(c(1), c(3), c(7), c(5), {1, 0, 0});
        sink.Quad(c(0), c(2), c(3), c(1), {0, 0, -1});
        sink.Quad(c(4), c(5), c(7), c(6), {0, 0, 1});
        return true;
    }
    // An empty mesh passes and appends nothing.
    if (indices.size() % 3 != 0) return fail("a mesh needs three indices per triangle");
    for (const glm::vec3& v : vertices) {
        if (!Finite(v)) return fail("mesh vertices must be numbers");
    }
    for (int i : indices) {
        if (i < 0 || i >= static_cast<int>(vertices.size()))
            return fail("mesh index " + std::to_string(i) + " is outside its " +
                        std::to_string(vertices.size()) + " vertices");
    }
    // Taken before the vertices are added: with 4 vertices already listed, mesh index 2 becomes 6.
    const int base = static_cast<int>(verts.size() / 3);
    for (const glm::vec3& v : vertices) sink.Add(v);
    // A mirroring scale turns every triangle over; turn them back so ground stays ground.
    const bool mirrored = glm::determinant(glm::mat3(sink.toWorld)) < 0.0f;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const int a = base + indices[i], b = base + indices[i + 1], c = base + indices[i + 2];
        if (mirrored) {
            tris.insert(tris.end(), {a, c, b});
        } else {
            tris.insert(tris.end(), {a, b, c});
        }
    }
    return true;
}
