#pragma once
// Writes MD3 files from a model description: the 108-byte header ("IDP3",
// version 15), frame records (bounds, origin, radius, name), tags frame after
// frame, then the surfaces, each with its header, shaders, triangles,
// texture coordinates and per-frame vertices and its end offset; the file's
// end offset closes the header. Tests that need a broken file change the
// overrides or the bytes afterwards. Used by the loader tests, the fuzz
// seeds and the bench.

#include "tests/support/LittleEndianWriter.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ulx::test::md3 {

struct Vertex
{
    s16 X = 0, Y = 0, Z = 0;
    u8 Latitude = 0, Longitude = 0;
};

struct Tag
{
    std::string Name;
    f32 Origin[3] = {0, 0, 0};
    f32 Axis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct Surface
{
    std::string Name = "surface";
    std::vector<std::string> Shaders{"textures/probe/skin.tga"};
    std::vector<std::array<s32, 3>> Triangles;
    std::vector<std::array<f32, 2>> TexCoords;
    // One vertex list per file frame, each as long as TexCoords.
    std::vector<std::vector<Vertex>> Frames;

    std::optional<s32> EndOffset, VertexCount;
};

struct Model
{
    std::string Name = "models/probe/probe.md3";
    u32 FrameCount = 1;
    // One list of tags per file frame, all of one length.
    std::vector<std::vector<Tag>> TagFrames;
    std::vector<Surface> Surfaces;

    std::optional<s32> FrameCountField, TagCountField, SurfaceCountField, TagOffset, SurfaceOffset;
};

// Header offsets, for tests that patch a field.
enum HeaderField : size_t {
    FrameCountAt = 76,
    TagCountAt = 80,
    SurfaceCountAt = 84,
    TagOffsetAt = 96,
    SurfaceOffsetAt = 100,
};

inline std::vector<u8> write(const Model& m)
{
    const u32 tagCount = m.TagFrames.empty() ? 0 : u32(m.TagFrames[0].size());
    const s32 framesAt = 108;
    const s32 tagsAt = framesAt + 56 * s32(m.FrameCount);
    const s32 surfacesAt = tagsAt + 112 * s32(m.FrameCount * tagCount);

    LittleEndianWriter w;
    w.putText("IDP3", 4).putSigned32(15).putText(m.Name, 64).putSigned32(0);
    w.putSigned32(m.FrameCountField.value_or(s32(m.FrameCount)));
    w.putSigned32(m.TagCountField.value_or(s32(tagCount)));
    w.putSigned32(m.SurfaceCountField.value_or(s32(m.Surfaces.size())));
    w.putSigned32(0);
    w.putSigned32(framesAt);
    w.putSigned32(m.TagOffset.value_or(tagsAt));
    w.putSigned32(m.SurfaceOffset.value_or(surfacesAt));
    const size_t endField = w.position();
    w.putSigned32(0);

    for (u32 f = 0; f < m.FrameCount; ++f) {
        f32 low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
        bool first = true;
        for (const Surface& s : m.Surfaces) {
            if (f >= s.Frames.size())
                continue;
            for (const Vertex& v : s.Frames[f]) {
                const f32 p[3] = {v.X / 64.0f, v.Y / 64.0f, v.Z / 64.0f};
                for (u32 k = 0; k < 3; ++k) {
                    low[k] = first || p[k] < low[k] ? p[k] : low[k];
                    high[k] = first || p[k] > high[k] ? p[k] : high[k];
                }
                first = false;
            }
        }
        f32 radius = 0;
        for (u32 k = 0; k < 3; ++k) {
            const f32 r = high[k] > -low[k] ? high[k] : -low[k];
            radius = r > radius ? r : radius;
        }
        for (f32 v : low)
            w.putFloat(v);
        for (f32 v : high)
            w.putFloat(v);
        w.putFloat(0).putFloat(0).putFloat(0).putFloat(radius * 1.7320508f);
        w.putText("frame" + std::to_string(f), 16);
    }
    for (const std::vector<Tag>& frame : m.TagFrames) {
        for (const Tag& t : frame) {
            w.putText(t.Name, 64);
            for (f32 v : t.Origin)
                w.putFloat(v);
            for (f32 v : t.Axis)
                w.putFloat(v);
        }
    }
    for (const Surface& s : m.Surfaces) {
        const s32 vertexCount = s32(s.TexCoords.size());
        const s32 shadersAt = 108;
        const s32 trianglesAt = shadersAt + 68 * s32(s.Shaders.size());
        const s32 texCoordsAt = trianglesAt + 12 * s32(s.Triangles.size());
        const s32 verticesAt = texCoordsAt + 8 * vertexCount;
        const s32 endAt = verticesAt + 8 * vertexCount * s32(s.Frames.size());
        w.putText("IDP3", 4).putText(s.Name, 64).putSigned32(0);
        w.putSigned32(s32(s.Frames.size())).putSigned32(s32(s.Shaders.size()));
        w.putSigned32(s.VertexCount.value_or(vertexCount)).putSigned32(s32(s.Triangles.size()));
        w.putSigned32(trianglesAt).putSigned32(shadersAt).putSigned32(texCoordsAt).putSigned32(verticesAt);
        w.putSigned32(s.EndOffset.value_or(endAt));
        for (size_t k = 0; k < s.Shaders.size(); ++k)
            w.putText(s.Shaders[k], 64).putSigned32(s32(k));
        for (const auto& t : s.Triangles)
            w.putSigned32(t[0]).putSigned32(t[1]).putSigned32(t[2]);
        for (const auto& uv : s.TexCoords)
            w.putFloat(uv[0]).putFloat(uv[1]);
        for (const std::vector<Vertex>& frame : s.Frames)
            for (const Vertex& v : frame)
                w.putSigned16(v.X).putSigned16(v.Y).putSigned16(v.Z).put8(v.Latitude).put8(v.Longitude);
    }
    w.patch32(endField, u32(w.position()));
    return w.bytes;
}

// `surfaceCount` surfaces of a strip of `columns` quads, `frameCount`
// frames that move the vertices by 16 units per frame along the file's z
// axis, and `tagCount` tags whose origins move by 1 per frame.
inline Model strip(u32 surfaceCount, u32 columns, u32 frameCount, u32 tagCount)
{
    Model m;
    m.FrameCount = frameCount;
    for (u32 s = 0; s < surfaceCount; ++s) {
        Surface surface;
        surface.Name = "surface" + std::to_string(s);
        const u32 width = columns + 1;
        for (u32 c = 0; c < width; ++c)
            for (u32 r = 0; r < 2; ++r)
                surface.TexCoords.push_back({f32(c) / f32(columns), f32(r)});
        for (u32 c = 0; c < columns; ++c) {
            const s32 a = s32(2 * c), b = a + 1, d = a + 2, e = a + 3;
            surface.Triangles.push_back({a, d, b});
            surface.Triangles.push_back({b, d, e});
        }
        for (u32 f = 0; f < frameCount; ++f) {
            std::vector<Vertex> frame;
            for (u32 c = 0; c < width; ++c)
                for (u32 r = 0; r < 2; ++r)
                    frame.push_back({s16(c * 64 + s * 8), s16(r * 128 - 64), s16(f * 16 + c), u8((c * 9 + f) % 256),
                                     u8((r * 60 + s * 5 + f) % 256)});
            surface.Frames.push_back(frame);
        }
        m.Surfaces.push_back(surface);
    }
    for (u32 f = 0; f < frameCount; ++f) {
        std::vector<Tag> tags;
        for (u32 t = 0; t < tagCount; ++t) {
            Tag tag;
            tag.Name = "tag_" + std::to_string(t);
            tag.Origin[0] = f32(t);
            tag.Origin[1] = f32(f);
            tag.Origin[2] = 2.0f * f32(f);
            tags.push_back(tag);
        }
        m.TagFrames.push_back(tags);
    }
    return m;
}

} // namespace ulx::test::md3
