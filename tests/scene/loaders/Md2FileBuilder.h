#pragma once
// Writes MD2 files from a model description: the 68-byte header ("IDP2",
// version 8), skins, texture coordinates, triangles, frames and a GL command
// list (one fan per triangle), in that order, with every count and offset
// filled in, the end offset included, as other MD2 readers expect. Tests
// that need a broken file change the description's header overrides or the
// bytes afterwards. Used by the loader tests, the fuzz seeds and the bench.

#include "tests/support/LittleEndianWriter.h"

#include <optional>
#include <string>
#include <vector>

namespace ulx::test::md2 {

struct Vertex
{
    u8 X = 0, Y = 0, Z = 0, Normal = 0;
};

struct Frame
{
    std::string Name;
    f32 Scale[3] = {1, 1, 1};
    f32 Translate[3] = {0, 0, 0};
    std::vector<Vertex> Vertices;
};

struct Triangle
{
    u16 Vertex[3] = {};
    u16 TexCoord[3] = {};
};

struct TexCoord
{
    s16 S = 0, T = 0;
};

struct Model
{
    s32 SkinWidth = 64;
    s32 SkinHeight = 32;
    std::vector<std::string> Skins{"models/probe/skin.pcx"};
    std::vector<TexCoord> TexCoords;
    std::vector<Triangle> Triangles;
    std::vector<Frame> Frames;

    // Header fields written instead of the true ones.
    std::optional<s32> FrameSize, VertexCount, TexCoordCount, TriangleCount, FrameCount;
    std::optional<s32> TexCoordOffset, TriangleOffset, FrameOffset;
};

// Header offsets, for tests that patch a field.
enum HeaderField : size_t {
    SkinWidthAt = 8,
    SkinHeightAt = 12,
    FrameSizeAt = 16,
    VertexCountAt = 24,
    TexCoordCountAt = 28,
    TriangleCountAt = 32,
    FrameCountAt = 40,
    TexCoordOffsetAt = 48,
    TriangleOffsetAt = 52,
    FrameOffsetAt = 56,
};

inline std::vector<u8> write(const Model& m)
{
    const s32 vertexCount = m.Frames.empty() ? 0 : s32(m.Frames[0].Vertices.size());
    const s32 frameSize = 40 + 4 * vertexCount;
    s32 glCommandWords = 1;
    for (size_t t = 0; t < m.Triangles.size(); ++t)
        glCommandWords += 1 + 3 * 3;

    const s32 skinsAt = 68;
    const s32 texCoordsAt = skinsAt + 64 * s32(m.Skins.size());
    const s32 trianglesAt = texCoordsAt + 4 * s32(m.TexCoords.size());
    const s32 framesAt = trianglesAt + 12 * s32(m.Triangles.size());
    const s32 commandsAt = framesAt + frameSize * s32(m.Frames.size());
    const s32 endAt = commandsAt + 4 * glCommandWords;

    LittleEndianWriter w;
    w.putText("IDP2", 4).putSigned32(8).putSigned32(m.SkinWidth).putSigned32(m.SkinHeight);
    w.putSigned32(m.FrameSize.value_or(frameSize));
    w.putSigned32(s32(m.Skins.size()));
    w.putSigned32(m.VertexCount.value_or(vertexCount));
    w.putSigned32(m.TexCoordCount.value_or(s32(m.TexCoords.size())));
    w.putSigned32(m.TriangleCount.value_or(s32(m.Triangles.size())));
    w.putSigned32(glCommandWords);
    w.putSigned32(m.FrameCount.value_or(s32(m.Frames.size())));
    w.putSigned32(skinsAt);
    w.putSigned32(m.TexCoordOffset.value_or(texCoordsAt));
    w.putSigned32(m.TriangleOffset.value_or(trianglesAt));
    w.putSigned32(m.FrameOffset.value_or(framesAt));
    w.putSigned32(commandsAt);
    w.putSigned32(endAt);

    for (const std::string& skin : m.Skins)
        w.putText(skin, 64);
    for (const TexCoord& st : m.TexCoords)
        w.putSigned16(st.S).putSigned16(st.T);
    for (const Triangle& t : m.Triangles) {
        for (u16 v : t.Vertex)
            w.put16(v);
        for (u16 c : t.TexCoord)
            w.put16(c);
    }
    for (const Frame& f : m.Frames) {
        for (f32 s : f.Scale)
            w.putFloat(s);
        for (f32 t : f.Translate)
            w.putFloat(t);
        w.putText(f.Name, 16);
        for (const Vertex& v : f.Vertices)
            w.put8(v.X).put8(v.Y).put8(v.Z).put8(v.Normal);
    }
    // One fan of three (s, t, vertex) per triangle, then the closing 0.
    for (const Triangle& t : m.Triangles) {
        w.putSigned32(-3);
        for (u32 k = 0; k < 3; ++k) {
            const TexCoord st = t.TexCoord[k] < m.TexCoords.size() ? m.TexCoords[t.TexCoord[k]] : TexCoord{};
            w.putFloat((st.S + 0.5f) / f32(m.SkinWidth)).putFloat((st.T + 0.5f) / f32(m.SkinHeight));
            w.putSigned32(t.Vertex[k]);
        }
    }
    w.putSigned32(0);
    return w.bytes;
}

// A strip of `columns` quads (two triangles each) over `columns + 1` × 2
// vertices, with `frameCount` key frames named by `frameName` (i), each
// frame moving the vertices by its number along the file's z axis.
inline Model grid(u32 columns, u32 frameCount, std::string (*frameName)(u32) = nullptr)
{
    Model m;
    const u32 width = columns + 1;
    for (u32 c = 0; c < width; ++c)
        for (u32 r = 0; r < 2; ++r)
            m.TexCoords.push_back({s16(c * 4), s16(r * 16)});
    for (u32 c = 0; c < columns; ++c) {
        const u16 a = u16(2 * c), b = u16(2 * c + 1), d = u16(2 * c + 2), e = u16(2 * c + 3);
        m.Triangles.push_back({{a, d, b}, {a, d, b}});
        m.Triangles.push_back({{b, d, e}, {b, d, e}});
    }
    for (u32 f = 0; f < frameCount; ++f) {
        Frame frame;
        frame.Name = frameName ? frameName(f) : "frame" + std::to_string(f);
        frame.Scale[0] = 0.5f;
        frame.Scale[1] = 0.25f;
        frame.Scale[2] = 1.0f;
        frame.Translate[0] = -8.0f;
        frame.Translate[1] = 2.0f;
        frame.Translate[2] = f32(f);
        for (u32 c = 0; c < width; ++c)
            for (u32 r = 0; r < 2; ++r)
                frame.Vertices.push_back({u8(c * 7 % 256), u8(r * 40 + c % 5), u8((c + r + f) % 200),
                                          u8((c * 2 + r + f) % 162)});
        m.Frames.push_back(frame);
    }
    return m;
}

} // namespace ulx::test::md2
