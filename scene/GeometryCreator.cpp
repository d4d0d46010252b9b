#include "scene/GeometryCreator.h"

#include "foundation/core/plane3d.h"
#include "foundation/os/ulxOs.h"
#include "scene/CMeshBuffer.h"
#include "scene/SMesh.h"
#include "video/CImage.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

#include <cmath>
#include <cstdio>

namespace ulx::scene {

using video::S3DVertex;
using video::SColor;

namespace {

constexpr f32 pi = 3.1415927f;
constexpr f32 twoPi = 6.2831855f;

// 16-bit indices reach this many vertices.
constexpr u64 vertexLimit = 65536;

void addTriangle(SMeshBuffer* b, u32 i0, u32 i1, u32 i2)
{
    b->Indices.append(static_cast<u16>(i0));
    b->Indices.append(static_cast<u16>(i1));
    b->Indices.append(static_cast<u16>(i2));
}

// Each triangle's face normal onto its corners; shared corners keep the
// last one.
void faceNormalsToCorners(SMeshBuffer* b)
{
    for (u32 i = 0; i + 2 < b->Indices.size(); i += 3) {
        S3DVertex& v0 = b->Vertices[b->Indices[i]];
        S3DVertex& v1 = b->Vertices[b->Indices[i + 1]];
        S3DVertex& v2 = b->Vertices[b->Indices[i + 2]];
        const core::vector3df n = core::plane3df().setFromPoints(v0.position, v1.position, v2.position).Normal;
        v0.normal = n;
        v1.normal = n;
        v2.normal = n;
    }
}

SMesh* meshOf(SMeshBuffer* buffer)
{
    auto* mesh = new SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
    mesh->recalculateBoundingBox();
    return mesh;
}

core::vector3df normalised(core::vector3df v)
{
    v.normalize();
    return v;
}

} // namespace

SMesh* createSphereMesh(f32 radius, u32 polyCountX, u32 polyCountY)
{
    // 64-bit so that huge counts neither wrap nor divide by zero.
    u64 a = polyCountX < 2 ? 2 : polyCountX;
    u64 b = polyCountY < 2 ? 2 : polyCountY;
    if (a * b > 32767) {
        if (b < a)
            a = 32767 / b > 0 ? 32767 / b - 1 : 0;
        else
            b = 32767 / (a + 1);
    }
    // Very unequal counts shrink one of them below 2; keep that one at 2 and
    // fit the other.
    if (a < 2) {
        a = 2;
        if (a * b > 32767)
            b = 32767 / (a + 1);
    }
    if (b < 2) {
        b = 2;
        if (a * b > 32767)
            a = 32767 / b - 1;
    }
    const u32 columns = static_cast<u32>(a);
    const u32 rings = static_cast<u32>(b);
    const u32 rowLength = columns + 1;

    auto* buffer = new SMeshBuffer();
    buffer->Vertices.resizeBuffer(rowLength * rings + 2);
    buffer->Indices.resizeBuffer(6 * columns * rings);
    const SColor colour(0x64FFFFFF);

    const f64 stepY = static_cast<f64>(pi) / rings;
    const f64 stepXZ = static_cast<f64>(twoPi) / columns;
    f64 ay = 0;
    for (u32 j = 0; j < rings; ++j) {
        ay += stepY;
        const f64 sinY = std::sin(ay);
        f64 axz = 0;
        for (u32 k = 0; k < columns; ++k) {
            const core::vector3df position(static_cast<f32>(radius * std::cos(axz) * sinY),
                                           static_cast<f32>(radius * std::cos(ay)),
                                           static_cast<f32>(radius * std::sin(axz) * sinY));
            const core::vector3df normal = normalised(position);
            f32 u;
            if (j == 0) {
                if (normal.Y == 1.0f || normal.Y == -1.0f) {
                    u = 0.5f;
                } else {
                    f64 c = normal.X / sinY;
                    c = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
                    u = static_cast<f32>(std::acos(c) * 0.5 / static_cast<f64>(pi));
                    if (normal.Z < 0.0f)
                        u = 1.0f - u;
                }
            } else {
                u = buffer->Vertices[(j - 1) * rowLength + k].texCoords.X;
            }
            buffer->Vertices.append(
                S3DVertex(position, normal, colour, core::vector2df(u, static_cast<f32>(ay / pi))));
            axz += stepXZ;
        }
        S3DVertex seam = buffer->Vertices[j * rowLength];
        seam.texCoords.X = 1.0f;
        buffer->Vertices.append(seam);
    }
    buffer->Vertices.append(S3DVertex(0, radius, 0, 0, 1, 0, colour, 0.5f, 0));
    buffer->Vertices.append(S3DVertex(0, -radius, 0, 0, -1, 0, colour, 0.5f, 1));

    for (u32 j = 0; j + 1 < rings; ++j) {
        const u32 s = j * rowLength;
        for (u32 k = 0; k + 1 < columns; ++k) {
            const u32 o = s + k;
            addTriangle(buffer, o + rowLength, o, o + 1);
            addTriangle(buffer, o + columns + 1, o + 1, o + columns + 2);
        }
        addTriangle(buffer, s + 2 * columns, s + columns - 1, s + columns);
        addTriangle(buffer, s + 2 * columns, s + columns, s + 2 * columns + 1);
    }
    const u32 top = rowLength * rings;
    for (u32 k = 0; k + 1 < columns; ++k)
        addTriangle(buffer, top, k + 1, k);
    addTriangle(buffer, top, columns, columns - 1);
    const u32 m = (rings - 1) * rowLength;
    const u32 bottom = top + 1;
    for (u32 k = 0; k + 1 < columns; ++k)
        addTriangle(buffer, m + k, m + k + 1, bottom);
    addTriangle(buffer, m + columns - 1, m, bottom);

    buffer->BoundingBox.reset(0, radius, 0);
    buffer->BoundingBox.includePoint(0, -radius, 0);
    buffer->BoundingBox.includePoint(radius, 0, 0);
    buffer->BoundingBox.includePoint(-radius, 0, 0);
    buffer->BoundingBox.includePoint(0, 0, radius);
    buffer->BoundingBox.includePoint(0, 0, -radius);

    auto* mesh = new SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
    mesh->recalculateBoundingBox();
    return mesh;
}

SMesh* createCylinderMesh(f32 radius, f32 length, u32 tesselation, SColor colour, bool closeTop, f32 oblique,
                          bool closeBottom)
{
    // At least one step for the index loops; at most what 16-bit indices reach.
    if (tesselation == 0)
        tesselation = 1;
    if (tesselation > (vertexLimit - 2) / 4)
        tesselation = (vertexLimit - 2) / 4;
    const u32 n = 4 * tesselation;
    const f32 step = twoPi / static_cast<f32>(tesselation);
    const f32 share = 1.0f / static_cast<f32>(tesselation);

    auto* buffer = new SMeshBuffer();
    buffer->Vertices.resizeBuffer(n + (closeTop ? 1 : 0) + (closeBottom ? 1 : 0));
    buffer->Indices.resizeBuffer(3 * (n + (closeTop ? n / 2 : 0) + (closeBottom ? n / 2 : 0)));
    f32 u = 0;
    for (u32 i = 0; i < tesselation; ++i) {
        const f32 angles[2] = {step * static_cast<f32>(i), step * static_cast<f32>(i) + step / 2};
        const f32 us[2] = {u, u + share / 2};
        for (u32 h = 0; h < 2; ++h) {
            const f32 x = radius * std::cos(angles[h]);
            const f32 z = radius * std::sin(angles[h]);
            buffer->Vertices.append(S3DVertex(core::vector3df(x, 0, z), normalised(core::vector3df(x, 0, z)),
                                              colour, core::vector2df(us[h], 0)));
            const core::vector3df topPosition(x + oblique, length, z);
            buffer->Vertices.append(
                S3DVertex(topPosition, normalised(topPosition), colour, core::vector2df(us[h], 1)));
        }
        u += share;
    }
    for (u32 j = 0; j + 4 <= n; j += 2) {
        addTriangle(buffer, j + 2, j, j + 1);
        addTriangle(buffer, j + 2, j + 1, j + 3);
    }
    addTriangle(buffer, 0, n - 2, n - 1);
    addTriangle(buffer, 0, n - 1, 1);

    if (closeBottom) {
        const u32 c = buffer->Vertices.size();
        buffer->Vertices.append(S3DVertex(0, 0, 0, 0, -1, 0, colour, 1, 1));
        for (u32 k = 0; k + 4 <= n; k += 2)
            addTriangle(buffer, c, k, k + 2);
        addTriangle(buffer, c, n - 2, 0);
    }
    if (closeTop) {
        const u32 c = buffer->Vertices.size();
        buffer->Vertices.append(S3DVertex(oblique, length, 0, 0, 1, 0, colour, 0, 0));
        for (u32 k = 0; k + 4 <= n; k += 2)
            addTriangle(buffer, k + 1, c, k + 3);
        addTriangle(buffer, n - 1, c, 1);
    }
    buffer->recalculateBoundingBox();
    return meshOf(buffer);
}

SMesh* createConeMesh(f32 radius, f32 length, u32 tesselation, SColor colourTop, SColor colourBottom, f32 oblique,
                      bool closeBottom)
{
    if (tesselation == 0)
        tesselation = 1;
    if (tesselation > (vertexLimit - 2) / 2)
        tesselation = (vertexLimit - 2) / 2;
    const u32 n = 2 * tesselation;
    const f32 step = twoPi / static_cast<f32>(tesselation);
    const f32 share = 1.0f / static_cast<f32>(tesselation);

    auto* buffer = new SMeshBuffer();
    buffer->Vertices.resizeBuffer(n + 1 + (closeBottom ? 1 : 0));
    buffer->Indices.resizeBuffer(3 * n * (closeBottom ? 2 : 1));
    f32 u = 0;
    for (u32 i = 0; i < tesselation; ++i) {
        const f32 angles[2] = {step * static_cast<f32>(i), step * static_cast<f32>(i) + step / 2};
        const f32 us[2] = {u, u + share / 2};
        for (u32 h = 0; h < 2; ++h) {
            const core::vector3df p(radius * std::cos(angles[h]), 0, radius * std::sin(angles[h]));
            buffer->Vertices.append(S3DVertex(p, normalised(p), colourTop, core::vector2df(us[h], 1)));
        }
        u += share;
    }
    const u32 apex = buffer->Vertices.size();
    buffer->Vertices.append(S3DVertex(oblique, length, 0, 0, 1, 0, colourTop, 0, 0));
    for (u32 i = 0; i + 1 < n; ++i)
        addTriangle(buffer, i, apex, i + 1);
    addTriangle(buffer, n - 1, apex, 0);

    if (closeBottom) {
        const u32 c = buffer->Vertices.size();
        buffer->Vertices.append(S3DVertex(0, 0, 0, 0, -1, 0, colourBottom, 0, 0));
        for (u32 i = 0; i + 1 < n; ++i)
            addTriangle(buffer, c, i, i + 1);
        addTriangle(buffer, c, n - 1, 0);
    }
    buffer->recalculateBoundingBox();
    return meshOf(buffer);
}

SMesh* createArrowMesh(u32 tesselationCylinder, u32 tesselationCone, f32 height, f32 cylinderHeight,
                       f32 widthCylinder, f32 widthCone, SColor colourCylinder, SColor colourCone)
{
    SMesh* arrow = createCylinderMesh(widthCylinder, cylinderHeight, tesselationCylinder, colourCylinder, false,
                                      0.0f, true);
    SMesh* cone = createConeMesh(widthCone, height - cylinderHeight, tesselationCone, colourCone,
                                 colourCylinder, 0.0f, true);
    for (IMeshBuffer* b : cone->MeshBuffers) {
        auto* coneBuffer = static_cast<SMeshBuffer*>(b);
        for (S3DVertex& v : coneBuffer->Vertices)
            v.position.Y += cylinderHeight;
        coneBuffer->recalculateBoundingBox();
        arrow->addMeshBuffer(coneBuffer);
    }
    cone->releaseReference();
    arrow->recalculateBoundingBox();
    return arrow;
}

SMesh* createHillPlaneMesh(const core::vector2df& tileSize, const core::size2du& tileCount,
                           const video::SMaterial* material, f32 hillHeight, const core::vector2df& countHills,
                           const core::vector2df& textureRepeatCount)
{
    const u32 w = tileCount.Width;
    const u32 h = tileCount.Height;
    if ((static_cast<u64>(w) + 1) * (static_cast<u64>(h) + 1) > vertexLimit) {
        os::logMessage("Could not create hill plane mesh, too many tiles for one buffer.", ELL_ERROR);
        return nullptr;
    }
    auto* buffer = new SMeshBuffer();
    if (material)
        buffer->Material = *material;
    // Without tiles there is nothing to lay out (and no step to divide by).
    if (w == 0 || h == 0) {
        buffer->recalculateBoundingBox();
        return meshOf(buffer);
    }

    core::vector2df hills = countHills;
    if (hills.X < 0.01f)
        hills.X = 1.0f;
    if (hills.Y < 0.01f)
        hills.Y = 1.0f;
    const f32 halfX = tileSize.X * static_cast<f32>(w) / 2;
    const f32 halfY = tileSize.Y * static_cast<f32>(h) / 2;
    const f32 sx = textureRepeatCount.X / static_cast<f32>(w);
    const f32 sy = textureRepeatCount.Y / static_cast<f32>(h);
    // A plane without extent has no hills (the phase would divide by zero).
    const bool hilly = hillHeight != 0.0f && halfX != 0.0f && halfY != 0.0f;

    buffer->Vertices.resizeBuffer((w + 1) * (h + 1));
    buffer->Indices.resizeBuffer(6 * w * h);
    f32 alongX = 0;
    for (u32 x = 0; x <= w; ++x) {
        f32 alongY = 0;
        for (u32 y = 0; y <= h; ++y) {
            core::vector3df p(alongX - halfX, 0, alongY - halfY);
            if (hilly)
                p.Y = hillHeight * std::sin(p.X * hills.X * pi / halfX) * std::cos(p.Z * hills.Y * pi / halfY);
            buffer->Vertices.append(S3DVertex(p, core::vector3df(0, 1, 0), SColor(0xFFFFFFFF),
                                              core::vector2df(static_cast<f32>(x) * sx,
                                                              1.0f - static_cast<f32>(y) * sy)));
            alongY += tileSize.Y;
        }
        alongX += tileSize.X;
    }
    for (u32 x = 0; x < w; ++x)
        for (u32 y = 0; y < h; ++y) {
            const u32 i = x * (h + 1) + y;
            addTriangle(buffer, i, i + 1, i + h + 1);
            addTriangle(buffer, i + 1, i + h + 2, i + h + 1);
        }
    faceNormalsToCorners(buffer);
    buffer->recalculateBoundingBox();
    return meshOf(buffer);
}

SMesh* createTerrainMesh(video::IImage* texture, video::IImage* heightMap, const core::vector2df& stretchSize,
                         f32 maxHeight, video::IVideoDriver* driver, const core::size2du& maxVertexBlockSize,
                         bool debugBorders)
{
    if (!texture || !heightMap)
        return nullptr;
    const u32 skip = debugBorders ? 0 : 1;
    const u32 stamp = os::realTimeMs() / 1000;

    const core::size2du mapSize = heightMap->size();
    const core::size2du textureSize = texture->size();
    const f32 ratioX = static_cast<f32>(textureSize.Width) / static_cast<f32>(mapSize.Width);
    const f32 ratioY = static_cast<f32>(textureSize.Height) / static_cast<f32>(mapSize.Height);
    // Blocks must advance: shared borders need at least two vertices a side.
    const u32 blockW = maxVertexBlockSize.Width > skip ? maxVertexBlockSize.Width : skip + 1;
    const u32 blockH = maxVertexBlockSize.Height > skip ? maxVertexBlockSize.Height : skip + 1;

    auto* mesh = new SMesh();
    const u32 advanceX = blockW - skip;
    const u32 advanceY = blockH - skip;
    for (u32 py = 0; py < mapSize.Height; py = advanceY < mapSize.Height - py ? py + advanceY : mapSize.Height) {
        for (u32 px = 0; px < mapSize.Width; px = advanceX < mapSize.Width - px ? px + advanceX : mapSize.Width) {
            const u32 bw = blockW < mapSize.Width - px ? blockW : mapSize.Width - px;
            const u32 bh = blockH < mapSize.Height - py ? blockH : mapSize.Height - py;

            auto* buffer = new SMeshBuffer();
            buffer->setHardwareMappingHint(EHM_STATIC, EBT_VERTEX_AND_INDEX);
            buffer->Vertices.resizeBuffer(bw * bh);
            const f32 heightStep = maxHeight / 255.0f;
            f32 z = static_cast<f32>(py) * stretchSize.Y;
            f32 tv = 0.5f / static_cast<f32>(bh);
            for (u32 y = 0; y < bh; ++y) {
                f32 x = static_cast<f32>(px) * stretchSize.X;
                f32 tu = 0.5f / static_cast<f32>(bw);
                for (u32 xi = 0; xi < bw; ++xi) {
                    const SColor pixel = heightMap->getPixel(px + xi, py + y);
                    const u32 k = (pixel.red() + pixel.green() + pixel.blue()) / 3;
                    buffer->Vertices.append(S3DVertex(x, heightStep * static_cast<f32>(k), z, 0, 0, 0,
                                                      SColor(0xFFFFFFFF), tu, tv));
                    x += stretchSize.X;
                    tu += 1.0f / static_cast<f32>(bw);
                }
                z += stretchSize.Y;
                tv += 1.0f / static_cast<f32>(bh);
            }
            if (bw > 1 && bh > 1) {
                buffer->Indices.resizeBuffer(6 * (bw - 1) * (bh - 1));
                for (u32 y = 0; y + 1 < bh; ++y)
                    for (u32 xi = 0; xi + 1 < bw; ++xi) {
                        const u32 c = y * bw + xi;
                        addTriangle(buffer, c, c + bw, c + 1);
                        addTriangle(buffer, c + 1, c + bw, c + bw + 1);
                    }
            }
            faceNormalsToCorners(buffer);

            if (!buffer->Vertices.empty()) {
                const core::position2di at(static_cast<s32>(std::floor(static_cast<f32>(px) * ratioX)),
                                           static_cast<s32>(std::floor(static_cast<f32>(py) * ratioY)));
                const core::size2du size(static_cast<u32>(std::floor(static_cast<f32>(bw) * ratioX)),
                                         static_cast<u32>(std::floor(static_cast<f32>(bh) * ratioY)));
                auto* image = new video::CImage(texture, at, size);
                char name[64];
                std::snprintf(name, sizeof name, "terrain%u_%u", stamp, mesh->meshBufferCount());
                video::ITexture* made = driver ? driver->addTextureFromImage(name, image) : nullptr;
                if (made) {
                    buffer->Material.setLayerTexture(0, made);
                    char text[160];
                    std::snprintf(text, sizeof text, "Generated terrain texture (%dx%d): %s",
                                  static_cast<int>(made->size().Width), static_cast<int>(made->size().Height),
                                  made->name().c_str());
                    os::logMessage(text, ELL_INFORMATION);
                } else {
                    os::logMessageWithHint("Could not create terrain texture.", name, ELL_ERROR);
                }
                image->releaseReference();
            }
            buffer->recalculateBoundingBox();
            mesh->addMeshBuffer(buffer);
            buffer->releaseReference();
        }
    }
    mesh->recalculateBoundingBox();
    return mesh;
}

} // namespace ulx::scene
