/*
 * Serializes a Model into MS3D bytes in one forward pass: write() walks the description in file
 * order and appends each field to a Bytes buffer, so no offsets need patching later. Nothing is
 * validated; indices, joint numbers and parent names go out as given, and only counts are derived
 * from the list sizes. grid() produces a consistent Model that can be passed straight to write()
 * or altered first.
 */
#pragma once
// Writes Milkshape MS3D files (versions 3 and 4) for the loader tests, from
// the records of the format: vertices, triangles, groups, materials, the
// animation header, joints with keys and the version 4 extension.

#include "foundation/core/ulxTypes.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace ulx::test::ms3d {

struct Vertex
{
    std::array<f32, 3> position;
    s8 joint = -1;
};

struct Triangle
{
    std::array<u16, 3> vertices;
    std::array<std::array<f32, 3>, 3> normals{{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}};
    std::array<f32, 3> s{0, 0, 0}, t{0, 0, 0};
    // Membership is held twice, here and in Group::triangles; write() stores both without
    // reconciling them.
    u8 group = 0;
};

struct Group
{
    std::string name = "group";
    std::vector<u16> triangles;
    s8 material = -1;
};

struct Material
{
    std::string name = "material";
    std::array<f32, 4> ambient{0.2f, 0.2f, 0.2f, 1}, diffuse{1, 1, 1, 1}, specular{0, 0, 0, 1}, emissive{0, 0, 0, 1};
    f32 shininess = 0;
    std::string texture, alphaMap;
};

struct Key
{
    f32 time;
    std::array<f32, 3> value;
};

struct Joint
{
    // The parent is linked by name, not index; grid() leaves it empty for the root.
    std::string name, parent;
    std::array<f32, 3> rotation{0, 0, 0}, translation{0, 0, 0};
    std::vector<Key> rotationKeys, positionKeys;
};

struct Extra
{
    std::array<s8, 3> joints{-1, -1, -1};
    std::array<u8, 3> weights{0, 0, 0};
};

struct Model
{
    s32 version = 4;
    std::vector<Vertex> vertices;
    std::vector<Triangle> triangles;
    std::vector<Group> groups;
    std::vector<Material> materials;
    f32 fps = 24;
    std::vector<Joint> joints;
    // Version 4: written when there are joints and `extension` is set.
    bool extension = false;
    s32 extrasSubVersion = 2;
    // Matched to vertices by index: missing entries are written as defaults, surplus ones are
    // ignored.
    std::vector<Extra> extras;
    bool jointExtras = true;
};

class Bytes
{
public:
    std::vector<u8> out;
    // Copies the value's memory as it stands, so multi-byte fields come out little-endian only on
    // a little-endian host.
    void raw(const void* p, size_t n) { out.insert(out.end(), (const u8*)p, (const u8*)p + n); }
    void u8v(u8 v) { out.push_back(v); }
    void u16v(u16 v) { raw(&v, 2); }
    void s32v(s32 v) { raw(&v, 4); }
    void f32v(f32 v) { raw(&v, 4); }
    void text(const std::string& s, size_t n)
    {
        // The field is zero-filled and longer text is cut; a text of n or more characters leaves
        // no terminating zero.
        std::vector<char> field(n, 0);
        std::memcpy(field.data(), s.data(), std::min(n, s.size()));
        raw(field.data(), n);
    }
};

inline std::vector<u8> write(const Model& m)
{
    Bytes b;
    b.raw("MS3D000000", 10);
    b.s32v(m.version);
    // Counts are narrowed to 16 bits while the loops write every record, so each list must stay
    // within 65,535 entries for count and data to agree.
    b.u16v(u16(m.vertices.size()));
    for (const Vertex& v : m.vertices) {
        b.u8v(0);
        for (f32 c : v.position)
            b.f32v(c);
        b.u8v(u8(v.joint));
        b.u8v(0);
    }
    b.u16v(u16(m.triangles.size()));
    for (const Triangle& t : m.triangles) {
        b.u16v(0);
        for (u16 v : t.vertices)
            b.u16v(v);
        for (const auto& n : t.normals)
            for (f32 c : n)
                b.f32v(c);
        // All three s values come before the three t values, not as pairs per corner.
        for (f32 c : t.s)
            b.f32v(c);
        for (f32 c : t.t)
            b.f32v(c);
        b.u8v(1);
        b.u8v(t.group);
    }
    b.u16v(u16(m.groups.size()));
    for (const Group& g : m.groups) {
        b.u8v(0);
        b.text(g.name, 32);
        b.u16v(u16(g.triangles.size()));
        for (u16 t : g.triangles)
            b.u16v(t);
        b.u8v(u8(g.material));
    }
    b.u16v(u16(m.materials.size()));
    for (const Material& mat : m.materials) {
        b.text(mat.name, 32);
        for (const auto* c : {&mat.ambient, &mat.diffuse, &mat.specular, &mat.emissive})
            for (f32 v : *c)
                b.f32v(v);
        b.f32v(mat.shininess);
        b.f32v(1);
        b.u8v(0);
        b.text(mat.texture, 128);
        b.text(mat.alphaMap, 128);
    }
    b.f32v(m.fps);
    b.f32v(0);
    b.s32v(100);
    b.u16v(u16(m.joints.size()));
    for (const Joint& j : m.joints) {
        b.u8v(0);
        b.text(j.name, 32);
        b.text(j.parent, 32);
        for (f32 v : j.rotation)
            b.f32v(v);
        for (f32 v : j.translation)
            b.f32v(v);
        // Both key counts precede both key lists, rotations first.
        b.u16v(u16(j.rotationKeys.size()));
        b.u16v(u16(j.positionKeys.size()));
        for (const auto* keys : {&j.rotationKeys, &j.positionKeys})
            for (const Key& k : *keys) {
                b.f32v(k.time);
                for (f32 v : k.value)
                    b.f32v(v);
            }
    }
    // The flag alone decides: neither the version nor the joint count is consulted here.
    if (m.extension) {
        b.s32v(1);
        // Four empty lists, each a bare zero count, so the extras follow directly.
        for (int list = 0; list < 4; ++list)
            b.s32v(0);
        b.s32v(m.extrasSubVersion);
        // No count is stored for the extras, hence exactly one record per vertex: 6 bytes for
        // sub-version 1, otherwise 10.
        for (size_t i = 0; i < m.vertices.size(); ++i) {
            const Extra e = i < m.extras.size() ? m.extras[i] : Extra{};
            for (s8 j : e.joints)
                b.u8v(u8(j));
            for (u8 w : e.weights)
                b.u8v(w);
            if (m.extrasSubVersion != 1)
                b.s32v(0);
        }
        if (m.jointExtras) {
            b.s32v(1);
            for (size_t j = 0; j < m.joints.size(); ++j)
                for (int k = 0; k < 3; ++k)
                    b.f32v(1);
        }
    }
    return b.out;
}

// A grid of cols x rows quads (two triangles each, corners shared) in one
// group and material, with `joints` joints in a chain weighting bands of
// rows through the version 4 extras, and keys on each.
inline Model grid(u32 cols, u32 rows, u32 joints, u32 keys)
{
    Model m;
    for (u32 r = 0; r <= rows; ++r)
        for (u32 c = 0; c <= cols; ++c)
            m.vertices.push_back({{f32(c), f32(r), 0}, s8(joints ? r * joints / (rows + 1) : -1)});
    Group g;
    g.material = 0;
    for (u32 r = 0; r < rows; ++r)
        for (u32 c = 0; c < cols; ++c) {
            // Vertices lie row by row, cols + 1 to a row. With cols = 2, the quad at r = 1, c = 0
            // has a = 3, b = 4, d = 6, e = 7, giving triangles 3, 6, 7 and 3, 7, 4.
            const u16 a = u16(r * (cols + 1) + c), b = u16(a + 1), d = u16(a + cols + 1), e = u16(d + 1);
            for (const std::array<u16, 3>& corners : {std::array<u16, 3>{a, d, e}, std::array<u16, 3>{a, e, b}}) {
                Triangle t;
                t.vertices = corners;
                for (int k = 0; k < 3; ++k) {
                    // Column and row are recovered from the index: for cols = rows = 2, corner 7
                    // is column 1, row 2, so s = 0.5 and t = 1.
                    t.s[k] = f32(corners[k] % (cols + 1)) / f32(cols);
                    t.t[k] = f32(corners[k] / (cols + 1)) / f32(rows);
                }
                // Taken before the push below, so the size is this triangle's own index.
                g.triangles.push_back(u16(m.triangles.size()));
                m.triangles.push_back(t);
            }
        }
    m.groups = {g};
    m.materials = {Material{}};
    for (u32 j = 0; j < joints; ++j) {
        Joint joint;
        joint.name = "joint" + std::to_string(j);
        joint.parent = j ? "joint" + std::to_string(j - 1) : "";
        joint.translation = {0, j ? 1.0f : 0.0f, 0};
        for (u32 k = 0; k < keys; ++k) {
            joint.rotationKeys.push_back({f32(k) / 24.0f, {0, 0, 0.01f * f32(k)}});
            joint.positionKeys.push_back({f32(k) / 24.0f, {0, 0, 0}});
        }
        m.joints.push_back(joint);
    }
    // The extras list stays empty, so write() fills in records without joints or weights; the
    // banding rests on each vertex's own joint.
    m.extension = joints > 0;
    return m;
}

} // namespace ulx::test::ms3d
