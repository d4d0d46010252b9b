#pragma once
// Writes Quake 3 level files (BSP, "IBSP" version 46) from a description:
// the 144-byte header with its 17 lump entries, then the entity text,
// texture records, vertices, mesh vertices, fogs, faces and lightmaps as
// lumps in that order. Tests that need a hostile file change the lump
// entries or the bytes afterwards. The standard package is one level with
// its shader scripts and images, shared by the loader and shader-node
// tests, the fuzz seeds and the bench.

#include "tests/support/LittleEndianWriter.h"
#include "tools/kestodoc/InMemoryWriteFile.h"
#include "video/CImage.h"
#include "video/IVideoDriver.h"

#include <map>
#include <string>
#include <vector>

namespace ulx::test::q3 {

struct Vertex
{
    f32 Position[3] = {0, 0, 0};
    f32 TexCoords[2] = {0, 0};
    f32 LightmapCoords[2] = {0, 0};
    f32 Normal[3] = {0, 0, 1};
    u8 Color[4] = {255, 255, 255, 255};
};

struct Face
{
    s32 Texture = -1;
    s32 Effect = -1;
    s32 Type = 1;
    s32 FirstVertex = 0;
    s32 VertexCount = 0;
    s32 FirstMeshVertex = 0;
    s32 MeshVertexCount = 0;
    s32 Lightmap = -1;
    s32 PatchWidth = 0;
    s32 PatchHeight = 0;
};

constexpr u32 lumpCount = 17;
constexpr size_t lightmapBytes = 128 * 128 * 3;

struct Level
{
    std::string Entities;
    std::vector<std::string> Textures;
    std::vector<Vertex> Vertices;
    std::vector<s32> MeshVertices;
    std::vector<std::string> Fogs;
    std::vector<Face> Faces;
    std::vector<std::vector<u8>> Lightmaps;

    // A square of side `size` at file position (x, y, z), flat in the file's
    // x-y plane (the file's z is up): four vertices, two triangles.
    Face& addQuad(s32 texture, s32 lightmap, f32 x, f32 y, f32 z, f32 size = 16, s32 type = 1)
    {
        Face face;
        face.Texture = texture;
        face.Lightmap = lightmap;
        face.Type = type;
        face.FirstVertex = s32(Vertices.size());
        face.VertexCount = 4;
        face.FirstMeshVertex = s32(MeshVertices.size());
        face.MeshVertexCount = 6;
        const f32 corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
            Vertex v;
            v.Position[0] = x + c[0] * size;
            v.Position[1] = y + c[1] * size;
            v.Position[2] = z;
            v.TexCoords[0] = c[0];
            v.TexCoords[1] = c[1];
            v.LightmapCoords[0] = c[0] * 0.5f;
            v.LightmapCoords[1] = c[1] * 0.5f;
            v.Color[0] = 10;
            v.Color[1] = 20;
            v.Color[2] = 70;
            v.Color[3] = 40;
            Vertices.push_back(v);
        }
        for (const s32 index : {0, 1, 2, 0, 2, 3})
            MeshVertices.push_back(index);
        Faces.push_back(face);
        return Faces.back();
    }

    // A bezier patch of width × height control points on a gentle bump,
    // spaced `step` apart from (x, y, z).
    Face& addPatch(s32 texture, s32 lightmap, s32 width, s32 height, f32 x, f32 y, f32 z, f32 step = 8)
    {
        Face face;
        face.Texture = texture;
        face.Lightmap = lightmap;
        face.Type = 2;
        face.FirstVertex = s32(Vertices.size());
        face.VertexCount = width * height;
        face.PatchWidth = width;
        face.PatchHeight = height;
        for (s32 row = 0; row < height; ++row) {
            for (s32 column = 0; column < width; ++column) {
                Vertex v;
                v.Position[0] = x + f32(column) * step;
                v.Position[1] = y + f32(row) * step;
                v.Position[2] = z + ((row + column) % 2 ? 4.0f : 0.0f);
                v.TexCoords[0] = f32(column) / f32(width > 1 ? width - 1 : 1);
                v.TexCoords[1] = f32(row) / f32(height > 1 ? height - 1 : 1);
                v.LightmapCoords[0] = v.TexCoords[0];
                v.LightmapCoords[1] = v.TexCoords[1];
                Vertices.push_back(v);
            }
        }
        Faces.push_back(face);
        return Faces.back();
    }
};

inline std::vector<u8> lightmap(u8 red, u8 green, u8 blue)
{
    std::vector<u8> bytes(lightmapBytes);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        bytes[i] = red;
        bytes[i + 1] = green;
        bytes[i + 2] = blue;
    }
    return bytes;
}

// Offset and length of lump k in a written file.
inline void setLump(std::vector<u8>& bytes, u32 k, s32 offset, s32 length)
{
    LittleEndianWriter w;
    w.putSigned32(offset).putSigned32(length);
    std::copy(w.bytes.begin(), w.bytes.end(), bytes.begin() + 8 + 8 * k);
}

inline std::vector<u8> write(const Level& level)
{
    LittleEndianWriter w;
    w.putText("IBSP", 4).putSigned32(46);
    w.putZeros(8 * lumpCount);
    s32 entries[lumpCount][2] = {};
    const auto lump = [&](u32 k, auto&& body) {
        entries[k][0] = s32(w.position());
        body();
        entries[k][1] = s32(w.position()) - entries[k][0];
    };
    lump(0, [&] { w.putText(level.Entities, level.Entities.size()); });
    lump(1, [&] {
        for (const std::string& name : level.Textures)
            w.putText(name, 64).putSigned32(0).putSigned32(0);
    });
    lump(10, [&] {
        for (const Vertex& v : level.Vertices) {
            for (f32 f : v.Position)
                w.putFloat(f);
            for (f32 f : v.TexCoords)
                w.putFloat(f);
            for (f32 f : v.LightmapCoords)
                w.putFloat(f);
            for (f32 f : v.Normal)
                w.putFloat(f);
            w.putBytes(v.Color, 4);
        }
    });
    lump(11, [&] {
        for (s32 m : level.MeshVertices)
            w.putSigned32(m);
    });
    lump(12, [&] {
        for (const std::string& name : level.Fogs)
            w.putText(name, 64).putSigned32(0).putSigned32(-1);
    });
    lump(13, [&] {
        for (const Face& f : level.Faces) {
            w.putSigned32(f.Texture).putSigned32(f.Effect).putSigned32(f.Type);
            w.putSigned32(f.FirstVertex).putSigned32(f.VertexCount);
            w.putSigned32(f.FirstMeshVertex).putSigned32(f.MeshVertexCount);
            w.putSigned32(f.Lightmap);
            w.putZeros(96 - 32);
            w.putSigned32(f.PatchWidth).putSigned32(f.PatchHeight);
        }
    });
    lump(14, [&] {
        for (const std::vector<u8>& m : level.Lightmaps)
            w.putBytes(m.data(), m.size());
    });
    std::vector<u8> bytes = std::move(w.bytes);
    for (u32 k = 0; k < lumpCount; ++k)
        if (entries[k][1] > 0 || k == 0 || k == 1 || (k >= 10 && k <= 14))
            setLump(bytes, k, entries[k][0], entries[k][1]);
    return bytes;
}

// The bytes of a one-colour image written by the driver's image writer for
// the name's extension (.jpg, .tga, .png, ...); empty when none writes it.
inline std::vector<u8> imageFile(video::IVideoDriver* driver, const std::string& name, video::SColor colour,
                                 u32 side = 8)
{
    auto* image = new video::CImage(video::ECF_A8R8G8B8, core::size2du(side, side));
    image->fill(colour);
    InMemoryWriteFile file(name);
    const bool written = driver->saveImage(image, &file, 0);
    image->releaseReference();
    return written ? file.bytes : std::vector<u8>();
}

// The standard level with what it names: faces of every type, a 5 × 3
// patch, two lightmaps, a fog, entity text, textures found as images,
// through shaders and not at all.
struct Package
{
    Level level;
    // Script files by name (CRLF line ends unless the name says otherwise).
    std::map<std::string, std::string> scripts;
    // Images by file name with their colour.
    std::map<std::string, video::SColor> images;
};

namespace texture {
enum : s32 { WALL = 0, FLOOR = 1, GLOW = 2, WATER = 3, PLAIN = 4, MISSING = 5 };
}

inline std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

inline Package standardPackage()
{
    Package p;
    Level& l = p.level;
    l.Entities = "{\n\"classname\" \"worldspawn\"\n\"message\" \"probe level\"\n}\n"
                 "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"16 32 48\"\n}\n"
                 "{\n\"classname\" \"light\"\n\"light\" \"300\"\n}\n";
    l.Textures = {"textures/base/wall", "textures/base/floor", "textures/fx/glow",
                  "textures/fx/water",  "textures/fx/plain",   "textures/base/missing"};
    l.Lightmaps = {lightmap(200, 100, 50), lightmap(10, 20, 30)};
    l.Fogs = {"textures/fog/murk"};
    l.addQuad(texture::WALL, -1, 0, 0, 0);
    l.addQuad(texture::FLOOR, 0, 32, 0, 0);
    l.addQuad(texture::WALL, 1, 64, 0, 0);
    l.addPatch(texture::FLOOR, 0, 5, 3, 0, 64, 8);
    l.addQuad(texture::WALL, -1, 96, 0, 0, 16, 3);
    l.addQuad(texture::GLOW, -1, 128, 0, 0, 16, 4);
    l.addQuad(texture::GLOW, 0, 0, 128, 16);
    l.addQuad(texture::WATER, -1, 32, 128, 16);
    l.addQuad(texture::PLAIN, -1, 64, 128, 16);
    l.addQuad(texture::MISSING, 0, 96, 128, 16);

    p.scripts["scripts/fx.shader"] = crlf("// effects of the probe level\n"
                                          "textures/fx/glow\n"
                                          "{\n"
                                          "\tsurfaceparm nolightmap\n"
                                          "\tcull none\n"
                                          "\t{\n"
                                          "\t\tmap $lightmap\n"
                                          "\t}\n"
                                          "\t{\n"
                                          "\t\tmap textures/fx/glowimg.tga\n"
                                          "\t\tblendfunc gl_dst_color gl_zero\n"
                                          "\t}\n"
                                          "}\n"
                                          "textures/fx/water\n"
                                          "{\n"
                                          "\t{\n"
                                          "\t\tmap textures/fx/water.jpg\n"
                                          "\t\tblendfunc add\n"
                                          "\t\ttcmod scroll 0.5 0.25\n"
                                          "\t}\n"
                                          "}\n"
                                          "textures/fx/plain\n"
                                          "{\n"
                                          "\t{\n"
                                          "\t\tmap textures/other/unrelated.jpg\n"
                                          "\t}\n"
                                          "}\n");
    // Line feeds only: every line runs into the next, as the tokenizer
    // knows only carriage returns and blanks as white space.
    p.scripts["scripts/liquid.shader"] = "textures/liquid/lava\n{\n\tcull none\n}\n";
    p.scripts["scripts/common.shader"] = crlf("textures/common/clip\n{\n\tsurfaceparm nodraw\n}\n");

    p.images["textures/base/wall.jpg"] = video::SColor(0xff806040);
    p.images["textures/base/floor.tga"] = video::SColor(0xff204080);
    p.images["textures/fx/glowimg.tga"] = video::SColor(0xffff8000);
    p.images["textures/fx/water.jpg"] = video::SColor(0xff0040ff);
    p.images["textures/other/unrelated.jpg"] = video::SColor(0xff00ff00);
    return p;
}

} // namespace ulx::test::q3
