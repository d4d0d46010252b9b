/*
 * Each format has its own namespace, with plain structs that model a level and a write function
 * that turns them into the bytes or text of one file. A test fills the structs, by hand or through
 * helpers such as addQuad and polygon, alters whatever it wants malformed, and calls write last.
 * The write functions check no index or reference, so inconsistent ones go into the output as
 * given. Parts of a format that the structs do not model get fixed filler values. The functions
 * share no state and take the model by const reference, so one model can be changed and written
 * again.
 */
#pragma once
// Writers of the light-mapped level formats (OCT, LMTS, CSM, DMF, MY3D) from their
// layouts, for the loader tests, the fuzz seeds and the benches. Counts are
// those of the tables unless a test sets them to something else.

#include "tests/support/LittleEndianWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace ulx::test {

namespace oct {

// The fields stand in file order, 7 floats or 28 bytes. addQuad fills them by position, so
// reordering them would silently change what it builds.
struct Vertex
{
    f32 Tu = 0, Tv = 0, Lu = 0, Lv = 0, X = 0, Y = 0, Z = 0;
};
// A face is a run of Count consecutive vertices starting at First. There is no index list, so two
// faces share vertices only when their runs overlap.
struct Face
{
    u32 First = 0, Count = 0;
    s32 Texture = -1, Lightmap = -1;
};
struct Texture
{
    u32 Id = 0;
    std::string Name;
};
struct Lightmap
{
    u32 Id = 0;
    // 128 x 128 pixels of b0 (blue), b1 (green), b2 (red), column by column.
    std::vector<u8> Pixels = std::vector<u8>(128 * 128 * 3, 0);
};
struct Level
{
    std::vector<Vertex> Vertices;
    std::vector<Face> Faces;
    std::vector<Texture> Textures;
    std::vector<Lightmap> Lightmaps;
    // Only a number: write ends the file with this many records of 28 zeros.
    u32 Lights = 0;
    // An override changes just the number in the header. With 4 vertices and VertexCount = 100 the
    // header says 100, yet only 4 vertex records follow.
    std::optional<u32> VertexCount, FaceCount, TextureCount, LightmapCount;
};

// The counts come first, then the tables, with no offsets or tags between them. A reader can find
// a table only from the sizes of those before it, so one record of a wrong length shifts
// everything behind it.
inline std::vector<u8> write(const Level& level)
{
    LittleEndianWriter w;
    w.put32(level.VertexCount.value_or(u32(level.Vertices.size())));
    w.put32(level.FaceCount.value_or(u32(level.Faces.size())));
    w.put32(level.TextureCount.value_or(u32(level.Textures.size())));
    w.put32(level.LightmapCount.value_or(u32(level.Lightmaps.size())));
    w.put32(level.Lights);
    for (const Vertex& v : level.Vertices)
        for (f32 f : {v.Tu, v.Tv, v.Lu, v.Lv, v.X, v.Y, v.Z})
            w.putFloat(f);
    for (const Face& f : level.Faces) {
        w.put32(f.First).put32(f.Count).putSigned32(f.Texture).putSigned32(f.Lightmap);
        w.putZeros(16);
    }
    for (const Texture& t : level.Textures)
        w.put32(t.Id).putText(t.Name, 64);
    for (const Lightmap& l : level.Lightmaps) {
        w.put32(l.Id);
        // The copy is cut or zero-filled to 128 * 128 * 3 = 49152 bytes, so a test may set Pixels
        // of another length without moving the next light map.
        std::vector<u8> pixels = l.Pixels;
        pixels.resize(128 * 128 * 3);
        w.putBytes(pixels.data(), pixels.size());
    }
    w.putZeros(size_t(level.Lights) * 28);
    return w.bytes;
}

// A unit quad of vertices `first` .. first + 3 in the z = 0 plane, at x offset `at`.
inline void addQuad(Level& level, f32 at, s32 texture, s32 lightmap)
{
    // Must be read before the vertices are added: with one quad already present it is 4, and the
    // new face covers vertices 4 to 7.
    const u32 first = u32(level.Vertices.size());
    const f32 corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Light map coordinates are half the texture coordinates. With at = 2 the third corner lies at
    // (3, 1, 0) with texture coordinates (1, 1) and light map coordinates (0.5, 0.5).
    for (const auto& c : corners)
        level.Vertices.push_back({c[0], c[1], c[0] / 2, c[1] / 2, at + c[0], c[1], 0});
    level.Faces.push_back({first, 4, texture, lightmap});
}

} // namespace oct

namespace lmts {

struct Texture
{
    std::string Name;
    u16 Flags = 0;
};
struct Subset
{
    u32 First = 0, Count = 0;
    u16 Base = 0, Lightmap = 0;
};
struct Vertex
{
    f32 X = 0, Y = 0, Z = 0, U = 0, V = 0, Lu = 0, Lv = 0;
};
struct File
{
    std::vector<Texture> Textures;
    std::vector<Subset> Subsets;
    // Three per triangle.
    std::vector<Vertex> Vertices;
    // These three sizes go into the header and also control the padding. The defaults are the
    // exact sizes of what write emits. A larger value adds filler bytes, while a smaller one
    // changes only the header field and cuts nothing.
    u32 HeaderSize = 24;
    u16 SubsetSize = 12;
    u16 VertexSize = 28;
    bool Reversed = false;
    std::optional<u32> TriangleCount;
    std::optional<u16> TextureCount, SubsetCount;
    // The markers are ordinary fields, so a test can spoil one of them and leave the rest of the
    // file intact.
    u32 TextureId = 0x54584554, SubsetId = 0x53425553, TriangleId = 0x53495254, Magic = 0x53544D4C;
};

inline std::vector<u8> write(const File& f)
{
    std::vector<u8> out;
    // Numbers of all kinds pass through here, so Reversed affects the magic, the integers and the
    // floats alike. For 0x0102 in 2 bytes the shifts are 0 and 8, giving 02 01; reversed they are
    // 8 and 0, giving 01 02. Texture names bypass it and keep their order.
    auto put = [&](u32 value, int bytes) {
        for (int k = 0; k < bytes; ++k)
            out.push_back(u8(value >> (8 * (f.Reversed ? bytes - 1 - k : k))));
    };
    auto putFloat = [&](f32 value) {
        u32 bits;
        // Copies the bit pattern instead of converting the value, so put can order the bytes of a
        // float like those of an integer.
        std::memcpy(&bits, &value, 4);
        put(bits, 4);
    };
    put(f.Magic, 4);
    put(4, 4);
    put(f.HeaderSize, 4);
    put(f.TextureCount.value_or(u16(f.Textures.size())), 2);
    put(f.SubsetCount.value_or(u16(f.Subsets.size())), 2);
    // The division drops a remainder: 7 vertices give a count of 2, although all 7 are written
    // further down.
    put(f.TriangleCount.value_or(u32(f.Vertices.size() / 3)), 4);
    put(f.SubsetSize, 2);
    put(f.VertexSize, 2);
    // A HeaderSize of 32 adds 8 bytes here. The filler is not zero, so a reader that ignores the
    // size meets 0xEE bytes where it expects the next marker.
    out.insert(out.end(), f.HeaderSize > 24 ? f.HeaderSize - 24 : 0, 0xEE);
    put(f.TextureId, 4);
    for (const Texture& t : f.Textures) {
        // A name takes exactly 256 bytes. A shorter one is followed by zeros; one of 256
        // characters or more is cut and has no terminating zero.
        for (size_t i = 0; i < 256; ++i)
            out.push_back(i < t.Name.size() ? u8(t.Name[i]) : 0);
        put(t.Flags, 2);
    }
    put(f.SubsetId, 4);
    for (const Subset& s : f.Subsets) {
        put(s.First, 4);
        put(s.Count, 4);
        put(s.Base, 2);
        put(s.Lightmap, 2);
        out.insert(out.end(), f.SubsetSize > 12 ? f.SubsetSize - 12 : 0, 0xEE);
    }
    put(f.TriangleId, 4);
    for (const Vertex& v : f.Vertices) {
        for (f32 x : {v.X, v.Y, v.Z, v.U, v.V, v.Lu, v.Lv})
            putFloat(x);
        out.insert(out.end(), f.VertexSize > 28 ? f.VertexSize - 28 : 0, 0xEE);
    }
    return out;
}

// One triangle in the plane z = `z`, counter-clockwise seen from +z.
inline void addTriangle(File& f, f32 z)
{
    f.Vertices.push_back({0, 0, z, 0, 0, 0.5f, 0.5f});
    f.Vertices.push_back({1, 0, z, 1, 0, 0.75f, 0.5f});
    f.Vertices.push_back({0, 1, z, 0, 1, 0.5f, 0.75f});
}

} // namespace lmts

namespace csm {

struct Vertex
{
    f32 Position[3] = {0, 0, 0};
    f32 Normal[3] = {0, 0, 1};
    // Signed 32-bit values as in the file, so a test can go outside 0 to 255, as triangleSurface
    // does for red.
    s32 Rgb[3] = {255, 255, 255};
    f32 Uv[3] = {0, 0, 0};
    f32 LightUv[3] = {0, 0, 0};
};
struct Surface
{
    std::string Texture = "stone.bmp";
    s32 LightmapId = 1;
    std::vector<Vertex> Vertices;
    std::vector<std::array<s32, 3>> Triangles;
    // Each line record is written with the fixed index pair 0 and 1.
    u32 Lines = 0;
};
struct Mesh
{
    std::string Name = "mesh";
    std::vector<Surface> Surfaces;
};
struct Lightmap
{
    s32 Width = 2, Height = 2;
    // Width x height pixels, 4 bytes each in A8R8G8B8 memory order.
    std::vector<u8> Pixels;
};
struct File
{
    s32 Version = 4;
    u32 Groups = 1;
    // Has an effect only when Version is 5.
    u32 VisGroups = 1;
    std::vector<Lightmap> Lightmaps;
    std::vector<Mesh> Meshes;
    u32 Entities = 1;
};

// Strings are zero-terminated with no fixed length, so the position of a field depends on all
// names before it. Version 5 adds the visgroup table after the groups and one more 32-bit value in
// each mesh. Any other version number gets the same layout as 4.
inline std::vector<u8> write(const File& f)
{
    LittleEndianWriter w;
    auto text = [&](const std::string& s) { w.putBytes(s.data(), s.size()).put8(0); };
    w.putSigned32(f.Version);
    w.put32(f.Groups);
    for (u32 i = 0; i < f.Groups; ++i) {
        w.put32(0).putSigned32(-1);
        text("group");
        w.put32(1).put32(2).put32(3);
    }
    if (f.Version == 5) {
        w.put32(f.VisGroups);
        for (u32 i = 0; i < f.VisGroups; ++i) {
            text("visgroup");
            w.put32(0).put32(1).put32(2).put32(3);
        }
    }
    w.put32(u32(f.Lightmaps.size()));
    for (const Lightmap& l : f.Lightmaps) {
        w.putSigned32(l.Width).putSigned32(l.Height);
        std::vector<u8> pixels = l.Pixels;
        // Missing bytes become 0x80, so an empty Pixels still gives an image that matches its
        // stated size; 1 x 3 pixels take 12 bytes. Surplus bytes are cut.
        pixels.resize(size_t(l.Width) * size_t(l.Height) * 4, 0x80);
        w.putBytes(pixels.data(), pixels.size());
    }
    w.put32(u32(f.Meshes.size()));
    for (const Mesh& m : f.Meshes) {
        w.put32(0).put32(0);
        text(m.Name);
        w.put32(10).put32(20).put32(30);
        w.putFloat(0).putFloat(0).putFloat(0);
        if (f.Version == 5)
            w.put32(0);
        w.put32(u32(m.Surfaces.size()));
        for (const Surface& s : m.Surfaces) {
            w.put32(0);
            text(s.Texture);
            w.putSigned32(s.LightmapId);
            for (int k = 0; k < 5; ++k)
                w.putFloat(0);
            // All three counts precede the first vertex, so the vertex, triangle and line tables
            // have to follow in this order.
            w.put32(u32(s.Vertices.size())).put32(u32(s.Triangles.size())).put32(s.Lines);
            for (const Vertex& v : s.Vertices) {
                for (f32 x : v.Position)
                    w.putFloat(x);
                for (f32 x : v.Normal)
                    w.putFloat(x);
                for (s32 c : v.Rgb)
                    w.putSigned32(c);
                for (f32 x : v.Uv)
                    w.putFloat(x);
                for (f32 x : v.LightUv)
                    w.putFloat(x);
            }
            for (const auto& t : s.Triangles)
                w.putSigned32(t[0]).putSigned32(t[1]).putSigned32(t[2]);
            for (u32 l = 0; l < s.Lines; ++l)
                w.put32(0).put32(1);
        }
    }
    w.put32(f.Entities);
    for (u32 i = 0; i < f.Entities; ++i) {
        w.put32(0).put32(0);
        text("entity");
        w.putFloat(1).putFloat(2).putFloat(3);
    }
    for (int k = 0; k < 5; ++k)
        w.putFloat(0);
    return w.bytes;
}

// A surface of one triangle (0, 1, 2) in the z = 0 plane.
inline Surface triangleSurface(const std::string& texture, s32 lightmapId)
{
    Surface s;
    s.Texture = texture;
    s.LightmapId = lightmapId;
    for (int k = 0; k < 3; ++k) {
        Vertex v;
        // k = 0, 1, 2 gives (0, 0), (1, 0) and (0, 1), which is counter-clockwise seen from +z and
        // agrees with the default normal.
        v.Position[0] = f32(k == 1);
        v.Position[1] = f32(k == 2);
        // Red is 274, 275 and 276, more than a byte can hold, so a loader has to deal with the
        // excess.
        v.Rgb[0] = 0x112 + k;
        v.Rgb[1] = 0x34;
        v.Rgb[2] = 0x56;
        v.Uv[0] = 0.25f * f32(k);
        v.Uv[1] = 0.5f;
        v.LightUv[0] = 0.125f;
        v.LightUv[1] = 0.375f * f32(k);
        s.Vertices.push_back(v);
    }
    s.Triangles.push_back({0, 1, 2});
    return s;
}

} // namespace csm

namespace dmf {

// Kind, Texture and Blend are joined by commas into one field, and LightMapKind and LightMap into
// another. A comma or semicolon inside a name would therefore split it.
struct Material
{
    s32 Kind = 0;
    std::string Texture = "wall.bmp";
    s32 Blend = 0;
    // Without a light map the line has 6 fields, with one 9.
    bool HasLightMap = true;
    s32 LightMapKind = 0;
    std::string LightMap = "lm.bmp";
};
struct Face
{
    std::vector<s32> Corners;
    s32 Material = 0;
};
struct Object
{
    std::string Name = "box";
    std::string Flag = "1";
    std::vector<std::array<f32, 3>> Vertices;
    std::vector<Face> Faces;
};
struct File
{
    std::string Version = "1.1";
    std::string Ambient = "ff402010";
    std::string Shadow = "40";
    std::vector<Material> Materials;
    std::vector<Object> Objects;
    std::string LineEnd = "\r\n";
};

// %g keeps six significant digits and drops trailing zeros, so 1.0f becomes "1". Very small values
// get an exponent. The result always fits the buffer.
inline std::string number(f32 v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(v));
    return text;
}

// The format is text, and each list follows a line that holds its length. All lines go through the
// line lambda, so LineEnd sets the ending of the whole file.
inline std::string write(const File& f)
{
    std::string out;
    auto line = [&](const std::string& text) { out += text + f.LineEnd; };
    line("DeleD Map File");
    line("version " + f.Version + ";");
    line("level;" + f.Ambient + ";" + f.Shadow + ";");
    line(std::to_string(f.Materials.size()));
    for (size_t i = 0; i < f.Materials.size(); ++i) {
        const Material& m = f.Materials[i];
        // A default material at index 0 gives "0;material0;0;7;0;0,wall.bmp,0;0;0;0,lm.bmp".
        std::string text = std::to_string(i) + ";material" + std::to_string(i) + ";0;7;0;" + std::to_string(m.Kind) +
                           "," + m.Texture + "," + std::to_string(m.Blend);
        if (m.HasLightMap)
            text += ";0;0;" + std::to_string(m.LightMapKind) + "," + m.LightMap;
        line(text);
    }
    line(std::to_string(f.Objects.size()));
    for (const Object& o : f.Objects) {
        line(o.Name + ";0;" + o.Flag + ";");
        line(std::to_string(o.Vertices.size()));
        for (const auto& v : o.Vertices)
            line(number(v[0]) + ";" + number(v[1]) + ";" + number(v[2]) + ";");
        line(std::to_string(o.Faces.size()));
        for (const Face& face : o.Faces) {
            // The texture coordinates of all corners come before the light map coordinates of all
            // corners, not interleaved. Corners 0, 1, 2 with material 0 give "3;0;0;1;2;", then
            // "0;0.5;0.25;0.5;0.5;0.5;", then "0.125;0;0.125;0.0625;0.125;0.125;".
            std::string text = std::to_string(face.Corners.size()) + ";" + std::to_string(face.Material) + ";";
            for (s32 c : face.Corners)
                text += std::to_string(c) + ";";
            for (size_t k = 0; k < face.Corners.size(); ++k)
                text += number(0.25f * f32(k)) + ";" + number(0.5f) + ";";
            for (size_t k = 0; k < face.Corners.size(); ++k)
                text += number(0.125f) + ";" + number(0.0625f * f32(k)) + ";";
            line(text);
        }
    }
    line("0");
    return out;
}

// An object whose n vertices lie on a circle in the z = 0 plane, with one
// face over all of them.
inline Object polygon(u32 n, s32 material)
{
    Object o;
    Face face{{}, material};
    for (u32 k = 0; k < n; ++k) {
        // For n = 4 the corners are about (1, 0), (0, 1), (-1, 0) and (0, -1). Rounding leaves
        // tiny values in place of some zeros, so the text can hold numbers with an exponent.
        const f32 a = 6.2831853f * f32(k) / f32(n);
        o.Vertices.push_back({std::cos(a), std::sin(a), 0});
        face.Corners.push_back(s32(k));
    }
    o.Faces.push_back(face);
    return o;
}

} // namespace dmf

namespace my3d {

// Values for Texture::Mode. write stores the mode but does not pack Data to suit it, so the two
// have to be matched by whoever fills the texture.
constexpr u32 raw = 0x4E4F4E45, runLength = 0x20524C45, runList = 0x53494D50;
constexpr u32 bits24 = 0x5F32345F, bits16 = 0x5F31365F;

struct Texture
{
    // A named texture, or a light map stored in the file.
    std::string Name;
    // When false, only Name is written and the fields below are ignored. When true, Name is
    // ignored and zeros take its place.
    bool Embedded = false;
    u16 DataId = 0x2501;
    u32 Mode = raw, Format = bits24, Width = 2, Height = 2;
    // What follows the image header, as stored.
    std::vector<u8> Data;
};
struct Material
{
    std::string Name = "material";
    u32 Index = 0;
    u32 Diffuse[4] = {200, 100, 50, 255};
    f32 Transparency = 0;
    std::vector<Texture> Textures;
};
// Faces index the Vertices of this channel, not the Positions of the mesh, so corners that differ
// in position can share a coordinate.
struct Channel
{
    std::vector<std::array<f32, 2>> Vertices;
    std::vector<std::array<u32, 3>> Faces;
};
struct Mesh
{
    u32 Material = 0;
    std::vector<std::array<f32, 3>> Positions;
    std::vector<std::array<u32, 3>> Faces;
    std::vector<Channel> Channels;
};
struct File
{
    u32 Magic = 0x4D593344;
    u16 Version = 3;
    std::vector<Material> Materials;
    std::vector<Mesh> Meshes;
    bool End = true;
    std::optional<u32> MaterialCount, MeshCount;
    u16 SceneId = 0x1000, MaterialListId = 0x2000, MeshListId = 0x3000;
};

// Raw pixels as a run-length block: literal runs of up to 128 bytes.
inline std::vector<u8> runLengthOf(const std::vector<u8>& pixels)
{
    std::vector<u8> packed;
    // Each run is a control byte of length - 1 followed by the bytes themselves. 300 bytes become
    // runs of 128, 128 and 44 with control bytes 127, 127 and 43, 303 bytes in all. Empty input
    // leaves only the block header.
    for (size_t i = 0; i < pixels.size(); i += 128) {
        const size_t n = std::min<size_t>(128, pixels.size() - i);
        packed.push_back(u8(n - 1));
        packed.insert(packed.end(), pixels.begin() + ptrdiff_t(i), pixels.begin() + ptrdiff_t(i + n));
    }
    LittleEndianWriter w;
    w.put16(0x2502).put32(u32(packed.size())).put32(0).putBytes(packed.data(), packed.size());
    return w.bytes;
}

inline std::vector<u8> write(const File& f)
{
    LittleEndianWriter w;
    w.put32(f.Magic).put16(f.Version);
    w.put16(f.SceneId).putZeros(32);
    w.put32(f.MaterialCount.value_or(u32(f.Materials.size())));
    w.put32(f.MeshCount.value_or(u32(f.Meshes.size())));
    w.put16(f.MaterialListId);
    for (const Material& m : f.Materials) {
        w.put16(0x2100).putText(m.Name, 256).put32(m.Index);
        // Four colours of 16 bytes are written, then one is patched in place. The second starts 48
        // bytes before the end, so nothing may be written between the two loops. Only the lowest
        // byte of each value is replaced: 200 is stored as it is, 300 would become 44.
        for (int k = 0; k < 4; ++k)
            w.put32(0x40).put32(0x40).put32(0x40).put32(0xFF);
        // The diffuse colour is the second of the four.
        for (int k = 0; k < 4; ++k)
            w.bytes[w.bytes.size() - 48 + 4 * k] = u8(m.Diffuse[k]);
        w.putFloat(0).putFloat(m.Transparency).put32(u32(m.Textures.size()));
        for (const Texture& t : m.Textures) {
            if (!t.Embedded) {
                w.put16(0x2101).putText(t.Name, 256);
                continue;
            }
            w.put16(0x2102).put16(t.DataId).putZeros(256);
            w.put32(t.Mode).put32(t.Format).put32(t.Width).put32(t.Height);
            // No length is written for Data here, so a reader must derive it from the image header
            // or from a block header inside Data.
            w.putBytes(t.Data.data(), t.Data.size());
        }
    }
    w.put16(f.MeshListId);
    for (const Mesh& m : f.Meshes) {
        w.put16(0x3100).putText("mesh", 256).put32(m.Material).put32(u32(m.Channels.size()));
        w.put16(0x3101).put32(u32(m.Positions.size()));
        for (const auto& p : m.Positions) {
            w.putFloat(p[0]).putFloat(p[1]).putFloat(p[2]).putZeros(16);
            w.putFloat(0).putFloat(0).putFloat(1);
        }
        w.put16(0x3102).put32(u32(m.Faces.size()));
        for (const auto& face : m.Faces)
            w.put32(face[0]).put32(face[1]).put32(face[2]);
        for (const Channel& c : m.Channels) {
            w.put16(0x3103).put32(u32(c.Vertices.size()));
            for (const auto& v : c.Vertices)
                w.putFloat(v[0]).putFloat(v[1]);
            w.put16(0x3104).put32(u32(c.Faces.size()));
            for (const auto& face : c.Faces)
                w.put32(face[0]).put32(face[1]).put32(face[2]);
        }
    }
    // With End off, the file stops right after the last mesh.
    if (f.End)
        w.put16(0xFFFF);
    return w.bytes;
}

// A mesh of `triangles` triangles (A, B, C) = (3t, 3t + 1, 3t + 2) on the
// material, with `channels` texture channels.
inline Mesh triangles(u32 material, u32 count, u32 channels = 2)
{
    Mesh m;
    m.Material = material;
    for (u32 t = 0; t < count; ++t) {
        m.Positions.push_back({f32(t), 0, 0});
        m.Positions.push_back({f32(t) + 1, 0, 0});
        m.Positions.push_back({f32(t), 1, 0});
        m.Faces.push_back({3 * t, 3 * t + 1, 3 * t + 2});
    }
    for (u32 c = 0; c < channels; ++c) {
        Channel ch;
        // Channel 0 gets (0, 0), (1, 0), (0, 1) and channel 1 gets (1, 0), (1, 1), (0, 1), so a
        // mix-up of channels shows. All triangles reuse these three entries, which keeps the face
        // count equal to that of the mesh.
        ch.Vertices = {{0.f + f32(c), 0}, {1, 0.f + f32(c)}, {0, 1}};
        ch.Faces.assign(count, {0, 1, 2});
        m.Channels.push_back(ch);
    }
    return m;
}

} // namespace my3d

} // namespace ulx::test
