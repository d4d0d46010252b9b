// Height-map loading of the terrain node: the grid from an image or a raw
// file of samples, its smoothing and normals, the hand-over to the render
// buffer, and the texture coordinate scaling.

#include "scene/nodes/CTerrainSceneNode.h"

#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/CDynamicMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "video/IImage.h"
#include "video/IVideoDriver.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ulx::scene {

namespace {

constexpr const char* imageFailure = "Unable to load heightmap.";
constexpr const char* rawFailure = "Error reading heightmap RAW file";

// Patch sizes that allow only a few levels: a level draws every 2^L-th grid
// line of a patch, and a coarser one would skip the whole patch.
s32 levelCapOf(const s32 patchSize)
{
    // Each cap is the number of levels, not the highest level. A 17-vertex patch has 16 quads a
    // side, so its 4 levels, 0 to 3, step by 1, 2, 4 and 8 grid lines.
    switch (patchSize) {
    case 9:
        return 3;
    case 17:
        return 4;
    case 33:
        return 5;
    case 65:
        return 6;
    case 129:
        return 7;
    default:
        // The -1 tells prepareGrid() that there is no cap for this size, so the level count from
        // the constructor stands.
        return -1;
    }
}

// Grid row i becomes X and column j becomes Z, in grid units without scale. The upward normal is a
// placeholder that computeNormals() overwrites, and both texture coordinate sets start out equal.
video::S3DVertex2TCoords gridVertex(const s32 i, const f32 height, const s32 j, const video::SColor colour,
                                    const core::vector2df& uv)
{
    return video::S3DVertex2TCoords(core::vector3df(static_cast<f32>(i), height, static_cast<f32>(j)),
                                    core::vector3df(0, 1, 0), colour, uv, uv);
}

// Builds the value from the highest byte down, so the result is the same on any host byte order:
// the bytes 34 12 (hex) give 0x1234. The result has room for 4 bytes at most.
u32 littleEndian(const u8* p, const u32 bytes)
{
    u32 v = 0;
    for (u32 i = bytes; i-- > 0;)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

// Gives back the mesh's reference to each buffer, then empties the list so that no dangling
// pointer stays. With the list empty, draw() and applyTransformation() return early and heightAt()
// answers 0.
void CTerrainSceneNode::releaseHeightMapMesh()
{
    for (IMeshBuffer* buffer : HeightMapMesh.MeshBuffers)
        buffer->releaseReference();
    HeightMapMesh.MeshBuffers.clearAll();
}

// Both loaders pass through here before they allocate. The side stays 64 bits wide until it is
// checked, so a huge value cannot wrap into the accepted range. On success the level count may
// drop: patch size 17 with 6 levels goes on with 4.
bool CTerrainSceneNode::prepareGrid(const s64 side, const char* message, const char* hint)
{
    // A side comes from outside data (an image's width, a raw file's size),
    // and its square sizes every buffer.
    if (side < 2 || side > maxGridSide) {
        os::logMessageWithHint(message, hint, ELL_INFORMATION);
        return false;
    }
    const s32 cap = levelCapOf(Grid.patchSize);
    if (cap >= 0 && Grid.lodCount > cap)
        Grid.lodCount = cap;
    return true;
}

CDynamicMeshBuffer* CTerrainSceneNode::newGridBuffer(const s32 side) const
{
    // 16-bit indices serve up to a side of 255, which has 65025 vertices; a side of 256 has 65536
    // and takes 32-bit ones. The caller owns the reference of the new buffer.
    const s64 n = static_cast<s64>(side) * side;
    return new CDynamicMeshBuffer(video::EVT_2TCOORDS, n >= 65535 ? video::EIT_32BIT : video::EIT_16BIT);
}

bool CTerrainSceneNode::loadHeightMapImage(io::IReadFile* file, const video::SColor vertexColour,
                                           const s32 smoothFactor)
{
    if (!file)
        return false;
    // Without a quad per patch there are no patches to cut.
    if (Grid.patchSize < 2) {
        os::logMessageWithHint(imageFailure, "The patch size is below 2.", ELL_INFORMATION);
        return false;
    }
    // From here on a failure leaves the node without a height map, while the refusals above keep
    // the old one.
    releaseHeightMapMesh();
    const u32 startMs = os::realTimeMs();
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    video::IImage* image = driver ? driver->loadImage(file) : nullptr;
    if (!image) {
        os::logMessage(imageFailure, ELL_INFORMATION);
        return false;
    }
    // Only the width is consulted; rows past the image's height read black.
    const s64 width = image->size().Width;
    if (!prepareGrid(width, imageFailure, "The image must be 2 to 4097 pixels wide.")) {
        image->releaseReference();
        return false;
    }
    // The name is kept only once the image is accepted, because writeAttributes() stores it and
    // clone() opens it again.
    HeightMapFile = file->fileName();
    const s32 side = static_cast<s32>(width);
    CDynamicMeshBuffer* gridBuffer = newGridBuffer(side);
    IVertexBuffer& vertices = gridBuffer->vertexBuffer();
    vertices.setCount(static_cast<u32>(side) * static_cast<u32>(side));
    // The cast relies on newGridBuffer() making vertices of the two-coordinate kind. The count is
    // set beforehand, so writing through the pointer stays inside the storage.
    auto* out = static_cast<video::S3DVertex2TCoords*>(vertices.data());
    // One step of texture coordinate per grid line: a side of 5 gives 0.25, so the grid spans 0 to
    // 1. prepareGrid() has ruled out a side of 1, which would divide by zero.
    const f32 d = 1.0f / static_cast<f32>(side - 1);
    f32 a = 0;
    for (s32 i = 0; i < side; ++i) {
        f32 b = 0;
        for (s32 j = 0; j < side; ++j) {
            // Grid row 0 takes the image's rightmost pixel column. The texture coordinate 1 - a
            // mirrors in the same way, so a picture laid over the terrain lines up with the height
            // map.
            const video::SColor pixel = image->getPixel(static_cast<u32>(side - 1 - i), static_cast<u32>(j));
            // The weights add up to 1, so heights run from 0 for black to 255 for white; pure red
            // gives 76.5.
            const f32 h = 0.3f * static_cast<f32>(pixel.red()) + 0.59f * static_cast<f32>(pixel.green()) +
                          0.11f * static_cast<f32>(pixel.blue());
            *out++ = gridVertex(i, h, j, vertexColour, core::vector2df(1.0f - a, b));
            b += d;
        }
        a += d;
    }
    image->releaseReference();
    // handOver() takes over this method's reference to the grid buffer, so it must not be used or
    // released afterwards.
    handOver(gridBuffer, side, smoothFactor, startMs, true);
    return true;
}

bool CTerrainSceneNode::loadHeightMapRaw(io::IReadFile* file, const s32 bitsPerSample, const bool signedSamples,
                                         const bool floatSamples, const s32 width, const video::SColor vertexColour,
                                         const s32 smoothFactor)
{
    if (!file || (floatSamples && bitsPerSample != 32))
        return false;
    // Below 8 bits a sample has no bytes, and the size is divided by them.
    if (bitsPerSample < 8) {
        os::logMessageWithHint(rawFailure, "Samples must be 8 bits or more.", ELL_INFORMATION);
        return false;
    }
    if (Grid.patchSize < 2) {
        os::logMessageWithHint(rawFailure, "The patch size is below 2.", ELL_INFORMATION);
        return false;
    }
    const u32 startMs = os::virtualTimeMs();
    releaseHeightMapMesh();
    // Whole bytes only: 12 bits per sample count as 1 byte.
    const s64 bytesPerSample = bitsPerSample / 8;
    const s64 fileSize = file->size();
    s64 side = 0;
    if (width != 0) {
        // Only what lies behind the current file position counts. With 2050 bytes left and 2-byte
        // samples there are 1025, enough for a width of 32 (1024) but not for 33 (1089).
        const s64 samples = (fileSize - file->position()) / bytesPerSample;
        if (samples < static_cast<s64>(width) * width) {
            os::logMessageWithHint(rawFailure, "File is too small.", ELL_INFORMATION);
            return false;
        }
        // A negative width can pass the size test, since its square is positive; prepareGrid()
        // then turns it down.
        side = width;
    } else {
        // Without a width, the largest square that fits the file size is taken: 1100 one-byte
        // samples give a side of 33, which uses 1089 of them.
        side = static_cast<s64>(std::floor(std::sqrt(static_cast<f32>(fileSize / bytesPerSample))));
    }
    if (!prepareGrid(side, rawFailure, "The grid must be 2 to 4097 samples wide."))
        return false;

    const s32 n = static_cast<s32>(side);
    CDynamicMeshBuffer* gridBuffer = newGridBuffer(n);
    IVertexBuffer& vertices = gridBuffer->vertexBuffer();
    vertices.reserve(static_cast<u32>(n) * static_cast<u32>(n));
    const u32 bytes = static_cast<u32>(bytesPerSample);
    // Other sample widths are not read: every height is 0.
    const bool readable = floatSamples || bytes == 1 || bytes == 2 || bytes == 4;
    // The file is read one grid row at a time. A row is at most 4097 * 4 = 16388 bytes, so its
    // size fits the s32 that read() takes.
    std::vector<u8> row(readable ? static_cast<size_t>(n) * bytes : 0);
    const f32 d = 1.0f / static_cast<f32>(n - 1);
    f32 a = 0;
    for (s32 i = 0; i < n; ++i) {
        if (readable && file->read(row.data(), static_cast<s32>(row.size())) != static_cast<s32>(row.size())) {
            os::logMessage("Error reading heightmap RAW file.", ELL_INFORMATION);
            // The buffer has not been given to the mesh yet, so this method still has to release
            // it.
            gridBuffer->releaseReference();
            return false;
        }
        f32 b = 0;
        for (s32 j = 0; j < n; ++j) {
            f32 h = 0;
            if (readable) {
                const u32 v = littleEndian(row.data() + static_cast<size_t>(j) * bytes, bytes);
                // Float samples are taken bit for bit and are not scaled. Integer samples are
                // brought to the range of 8-bit ones: unsigned 0x8000 in 16 bits and 0x80000000 in
                // 32 bits both give a height of 128.
                if (floatSamples)
                    std::memcpy(&h, &v, sizeof h);
                else if (bytes == 1)
                    h = signedSamples ? static_cast<f32>(static_cast<s8>(v)) : static_cast<f32>(v);
                else if (bytes == 2)
                    h = (signedSamples ? static_cast<f32>(static_cast<s16>(v)) : static_cast<f32>(v)) / 256.0f;
                else
                    h = (signedSamples ? static_cast<f32>(static_cast<s32>(v)) : static_cast<f32>(v)) /
                        16777216.0f;
            }
            vertices.append(gridVertex(i, h, j, vertexColour, core::vector2df(1.0f - a, b)));
            b += d;
        }
        a += d;
    }
    handOver(gridBuffer, n, smoothFactor, startMs, false);
    return true;
}

// The common end of both loaders; it consumes the caller's reference to gridBuffer. The order
// matters: heights are smoothed before normals are taken from them, and the mesh and Grid.size are
// set before the patches and the transformation that read them.
void CTerrainSceneNode::handOver(CDynamicMeshBuffer* gridBuffer, const s32 side, const s32 smoothFactor,
                                 const u32 startMs, const bool fromImage)
{
    smoothHeights(*gridBuffer, side, smoothFactor);
    computeNormals(*gridBuffer, side);
    HeightMapMesh.addMeshBuffer(gridBuffer);
    Grid.size = side;

    // The render buffer takes the new index width only now: a failed load
    // leaves it as the grid it still holds needs.
    RenderBuffer->indexBuffer().setIndexType(gridBuffer->indexType());
    const u32 count = gridBuffer->vertexCount();
    IVertexBuffer& target = RenderBuffer->vertexBuffer();
    target.setCount(count);
    const IVertexBuffer& source = gridBuffer->vertexBuffer();
    for (u32 k = 0; k < count; ++k) {
        const video::S3DVertex& g = source.at(k);
        video::S3DVertex& r = target.at(k);
        // World positions without rotation for now: grid row 2 with scale 10 and position 5 lands
        // at X 25. The rotation needs a pivot, which is only known once the patch boxes exist.
        r.position = core::vector3df(g.position.X * Grid.scale.X + Grid.position.X,
                                     g.position.Y * Grid.scale.Y + Grid.position.Y,
                                     g.position.Z * Grid.scale.Z + Grid.position.Z);
        r.normal = g.normal;
        r.color = g.color;
        r.texCoords = g.texCoords;
    }
    gridBuffer->releaseReference();

    // Rebuilt because prepareGrid() may have lowered the level count since the constructor filled
    // the table.
    computeLodDistances();
    createPatches();
    computePatchData();
    // The pivot is the centre of the unrotated grid. setRotationRaw() then works out all positions
    // again from the height map, turned about this pivot, and forces a new choice of levels at the
    // next registration.
    Grid.rotationPivot = Grid.center;
    setRotationRaw(Grid.rotation);

    const u32 q = static_cast<u32>(Grid.quadsPerPatch);
    const u32 patches = static_cast<u32>(Grid.patchCount);
    // Room for all patches at level 0, with 6 indices per quad: a side of 257 with patch size 17
    // gives 16 * 16 quads in each of 16 * 16 patches, 393216 indices. rebuildIndices() writes
    // within this size.
    RenderBuffer->indexBuffer().setCount(q * q * patches * patches * 6);
    if (fromImage)
        RenderBuffer->setDirty(EBT_VERTEX_AND_INDEX);

    // Must read the same clock the loader started with, or the difference means nothing.
    const u32 endMs = fromImage ? os::realTimeMs() : os::virtualTimeMs();
    char text[96];
    std::snprintf(text, sizeof text, "Generated terrain data (%dx%d) in %.4f seconds", side, side,
                  static_cast<f64>(endMs - startMs) / 1000.0);
    os::logMessage(text, ELL_INFORMATION);
}

// Replaces each inner height by the mean of its four neighbours; its own height does not count, so
// a lone spike of 100 on flat ground drops to 0 in one pass. Border vertices keep their heights,
// and zero or fewer passes change nothing.
void CTerrainSceneNode::smoothHeights(CDynamicMeshBuffer& buffer, const s32 side, const s32 passes) const
{
    IVertexBuffer& v = buffer.vertexBuffer();
    const u32 n = static_cast<u32>(side);
    for (s32 pass = 0; pass < passes; ++pass) {
        // In place: the left and upper neighbours already carry this pass.
        for (u32 r = 1; r + 1 < n; ++r) {
            for (u32 c = 1; c + 1 < n; ++c) {
                const u32 k = r * n + c;
                const f64 sum = static_cast<f64>(v.at(k - 1).position.Y) + v.at(k + 1).position.Y +
                                v.at(k - n).position.Y + v.at(k + n).position.Y;
                v.at(k).position.Y = static_cast<f32>(sum * 0.25);
            }
        }
    }
}

void CTerrainSceneNode::computeNormals(CDynamicMeshBuffer& buffer, const s32 side) const
{
    IVertexBuffer& vertices = buffer.vertexBuffer();
    const s32 n = side;
    auto at = [&](const s32 r, const s32 c) -> const core::vector3df& {
        return vertices.at(static_cast<u32>(r * n + c)).position;
    };
    // Every triangle is wound so that its normal points up the height axis:
    // a height field has no overhangs.
    auto add = [](core::vector3df& sum, const core::vector3df& a, const core::vector3df& b,
                  const core::vector3df& c) {
        // Normalizing before adding gives each triangle the same weight whatever its area. On flat
        // ground the edges (0, 0, 1) and (1, 0, 1) give (0, 1, 0).
        core::vector3df t = (b - a).cross(c - a);
        t.normalize();
        sum += t;
    };
    for (s32 r = 0; r < n; ++r) {
        for (s32 c = 0; c < n; ++c) {
            core::vector3df sum;
            bool any = false;
            if (r > 0 && c > 0) {
                add(sum, at(r - 1, c - 1), at(r - 1, c), at(r, c));
                add(sum, at(r - 1, c - 1), at(r, c), at(r, c - 1));
                any = true;
            }
            if (r > 0 && c < n - 1) {
                add(sum, at(r - 1, c), at(r - 1, c + 1), at(r, c + 1));
                add(sum, at(r - 1, c), at(r, c + 1), at(r, c));
                any = true;
            }
            if (r < n - 1 && c < n - 1) {
                add(sum, at(r, c + 1), at(r + 1, c + 1), at(r, c));
                add(sum, at(r, c + 1), at(r + 1, c + 1), at(r + 1, c));
                any = true;
            }
            if (r < n - 1 && c > 0) {
                add(sum, at(r, c - 1), at(r, c), at(r + 1, c));
                add(sum, at(r, c - 1), at(r + 1, c), at(r + 1, c - 1));
                any = true;
            }
            // With a side of 2 or more, even a corner touches one quad, so the upward fallback
            // serves only a grid of a single vertex.
            if (any)
                sum.normalize();
            else
                sum.set(0, 1, 0);
            vertices.at(static_cast<u32>(r * n + c)).normal = sum;
        }
    }
}

// Writes the render buffer only; the height-map mesh keeps its 0 to 1 coordinates. A scale of 4 on
// a side of 5 makes the step 1, so the second coordinate runs from 0 to 4 and the first from 1
// down to -3.
void CTerrainSceneNode::scaleTextureCoordinates(const f32 scale1, const f32 scale2)
{
    TextureScale1 = scale1;
    TextureScale2 = scale2;
    const s32 n = Grid.size;
    IVertexBuffer& vertices = RenderBuffer->vertexBuffer();
    const bool second = vertices.vertexType() == video::EVT_2TCOORDS;
    // Without a grid there is nothing to scale.
    if (n >= 2 && static_cast<u64>(n) * static_cast<u64>(n) <= vertices.size()) {
        const f32 d1 = scale1 / static_cast<f32>(n - 1);
        const f32 d2 = scale2 / static_cast<f32>(n - 1);
        f32 a1 = 0, a2 = 0;
        for (s32 i = 0; i < n; ++i) {
            f32 b1 = 0, b2 = 0;
            for (s32 j = 0; j < n; ++j) {
                video::S3DVertex& v = vertices.at(static_cast<u32>(i * n + j));
                v.texCoords.set(1.0f - a1, b1);
                // The vertex type is checked before the loops because the cast is valid only for
                // that kind. A second scale of 0 makes the second set follow the first.
                if (second)
                    static_cast<video::S3DVertex2TCoords&>(v).texCoords2 =
                        scale2 == 0 ? v.texCoords : core::vector2df(1.0f - a2, b2);
                b1 += d1;
                b2 += d2;
            }
            a1 += d1;
            a2 += d2;
        }
    }
    RenderBuffer->setDirty(EBT_VERTEX);
}

} // namespace ulx::scene
