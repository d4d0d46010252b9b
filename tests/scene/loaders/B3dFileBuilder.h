#pragma once
// Writes B3D files for the loader tests: nested chunks whose lengths are
// patched when each chunk closes, and the records of the chunks the loader
// reads (TEXS, BRUS, NODE, MESH, VRTS, TRIS, BONE, KEYS).

#include "foundation/core/ulxTypes.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace ulx::test::b3d {

class Writer
{
public:
    Writer& begin(const char* tag)
    {
        out.insert(out.end(), tag, tag + 4);
        starts.push_back(out.size());
        return i32(0);
    }
    Writer& end()
    {
        const size_t at = starts.back();
        starts.pop_back();
        const u32 length = u32(out.size() - at - 4);
        std::memcpy(&out[at], &length, 4);
        return *this;
    }
    Writer& i32(s32 v)
    {
        u8 b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
        return *this;
    }
    Writer& f32(ulx::f32 v)
    {
        u8 b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
        return *this;
    }
    Writer& floats(std::initializer_list<ulx::f32> values)
    {
        for (ulx::f32 v : values)
            f32(v);
        return *this;
    }
    Writer& str(const std::string& s)
    {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        return *this;
    }

    // TEXS record: name, flags, blend, two unused, u and v scale, unused.
    Writer& texture(const std::string& name, s32 flags = 0, s32 blend = 2, ulx::f32 u = 1, ulx::f32 v = 1)
    {
        return str(name).i32(flags).i32(blend).i32(0).i32(0).f32(u).f32(v).i32(0);
    }
    // BRUS record of the chunk's texture count.
    Writer& brush(std::array<ulx::f32, 4> rgba, s32 effects, const std::vector<s32>& textures, ulx::f32 shine = 0)
    {
        str("brush").floats({rgba[0], rgba[1], rgba[2], rgba[3], shine}).i32(0).i32(effects);
        for (s32 t : textures)
            i32(t);
        return *this;
    }
    // NODE head: name, position, scale, rotation (w, x, y, z).
    Writer& node(const std::string& name, std::array<ulx::f32, 3> p = {0, 0, 0},
                 std::array<ulx::f32, 3> s = {1, 1, 1}, std::array<ulx::f32, 4> r = {1, 0, 0, 0})
    {
        begin("NODE").str(name);
        return floats({p[0], p[1], p[2], s[0], s[1], s[2], r[0], r[1], r[2], r[3]});
    }

    std::vector<u8> bytes() const { return out; }

private:
    std::vector<u8> out;
    std::vector<size_t> starts;
};

struct Vertex
{
    std::array<ulx::f32, 3> position;
    std::array<ulx::f32, 3> normal{0, 0, 1};
    std::array<ulx::f32, 2> uv{0, 0};
};

// VRTS with normals (flag 1) or without, one set of two coordinates.
inline void vertices(Writer& w, const std::vector<Vertex>& list, bool normals)
{
    w.begin("VRTS").i32(normals ? 1 : 0).i32(1).i32(2);
    for (const Vertex& v : list) {
        w.floats({v.position[0], v.position[1], v.position[2]});
        if (normals)
            w.floats({v.normal[0], v.normal[1], v.normal[2]});
        w.floats({v.uv[0], v.uv[1]});
    }
    w.end();
}

inline void triangles(Writer& w, s32 brush, const std::vector<std::array<s32, 3>>& list)
{
    w.begin("TRIS").i32(brush);
    for (const auto& t : list)
        w.i32(t[0]).i32(t[1]).i32(t[2]);
    w.end();
}

// A grid of cols x rows quads in one MESH under a root node, with `bones`
// child nodes weighting bands of rows and keys on each: the model of the
// benches and of the robustness runner.
inline std::vector<u8> skinnedGrid(u32 cols, u32 rows, u32 bones, u32 keys)
{
    Writer w;
    w.begin("BB3D").i32(1);
    w.begin("TEXS").texture("skin.png").end();
    w.begin("BRUS").i32(1).brush({1, 1, 1, 1}, 0, {0}).end();
    w.node("root");
    w.begin("MESH").i32(0);
    std::vector<Vertex> list;
    for (u32 r = 0; r <= rows; ++r)
        for (u32 c = 0; c <= cols; ++c)
            list.push_back({{ulx::f32(c), ulx::f32(r), 0}, {0, 0, -1}, {ulx::f32(c) / cols, ulx::f32(r) / rows}});
    vertices(w, list, true);
    std::vector<std::array<s32, 3>> faces;
    for (u32 r = 0; r < rows; ++r)
        for (u32 c = 0; c < cols; ++c) {
            const s32 a = s32(r * (cols + 1) + c), b = a + 1, d = a + s32(cols) + 1, e = d + 1;
            faces.push_back({a, d, e});
            faces.push_back({a, e, b});
        }
    triangles(w, -1, faces);
    w.end();
    for (u32 b = 0; b < bones; ++b) {
        w.node("bone" + std::to_string(b), {0, ulx::f32(b), 0});
        w.begin("BONE");
        for (u32 r = 0; r <= rows; ++r)
            if (r * bones / (rows + 1) == b)
                for (u32 c = 0; c <= cols; ++c)
                    w.i32(s32(r * (cols + 1) + c)).f32(1.0f);
        w.end();
        w.begin("KEYS").i32(1 | 4);
        for (u32 k = 0; k < keys; ++k)
            w.i32(s32(k)).floats({0, ulx::f32(b), 0, 1, 0, 0, 0.01f * ulx::f32(k)});
        w.end();
        w.end();
    }
    w.end();
    w.end();
    return w.bytes();
}

} // namespace ulx::test::b3d
