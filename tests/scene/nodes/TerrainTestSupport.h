/*
 * Builds terrain input entirely in memory and feeds it to nodes in a live scene. A test describes
 * heights as a function, an encoder turns it into PNG or raw bytes, and a load helper wraps those
 * bytes in a read file, passes it to the node and releases it again. Results are read back from
 * buffer 0 of the node's height map mesh, addressed by row and column.
 */
#pragma once
// Height maps for the terrain tests: PNGs written by the engine's own PNG
// writer, raw sample files, memory read files over them, and a fixture with
// terrain nodes under the stock-node scene.

#include "StockNodeTestSupport.h"
#include "foundation/io/IReadFile.h"
#include "scene/CDynamicMeshBuffer.h"
#include "scene/nodes/CTerrainSceneNode.h"
#include "support/InMemoryWriteFile.h"
#include "support/RecordingLogger.h"
#include "video/IImage.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ulx::scene::test {

// A read file over a copy of bytes, with one reference for the caller.
inline io::IReadFile* memoryFile(const std::vector<u8>& bytes, const char* name)
{
    // An empty vector still gets a one-byte block, so the file has a real pointer with a length of
    // 0. The copy is then skipped, because data() of an empty vector may be null.
    u8* copy = new u8[bytes.empty() ? 1 : bytes.size()];
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    return io::makeMemoryReadFile(copy, static_cast<s32>(bytes.size()), name, true);
}

// An RGB PNG of grey(x, y) through the driver's PNG writer.
inline std::vector<u8> pngOf(video::IVideoDriver* driver, const u32 width, const u32 height,
                             const std::function<u8(u32, u32)>& grey)
{
    video::IImage* image = driver->newImage(video::ECF_R8G8B8, core::size2du(width, height));
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            // The grey goes into all three channels under full alpha: 0x80 becomes 0xff808080.
            const u32 g = grey(x, y);
            image->putPixel(x, y, video::SColor(0xff000000u | (g << 16) | (g << 8) | g));
        }
    }
    ulx::test::InMemoryWriteFile out("map.png");
    const bool saved = driver->saveImage(image, &out, 0);
    // Released before the check, so a failed save does not leak the image. A failure is reported
    // but the function still returns whatever bytes were written.
    image->releaseReference();
    EXPECT_TRUE(saved);
    return out.bytes;
}

// Little-endian samples of the given byte width.
inline std::vector<u8> rawOf(const std::vector<u32>& samples, const u32 bytes)
{
    // Low byte first: 0x1234 at width 2 gives 34 12. Higher bytes than the width are dropped, and
    // the width must not pass 4, since a u32 cannot be shifted by 32 or more.
    std::vector<u8> out;
    for (const u32 v : samples)
        for (u32 b = 0; b < bytes; ++b)
            out.push_back(static_cast<u8>(v >> (8 * b)));
    return out;
}

// side x side float samples of height(row, column).
inline std::vector<u8> floatMapOf(const s32 side, const std::function<f32(s32, s32)>& height)
{
    std::vector<u32> samples;
    for (s32 i = 0; i < side; ++i) {
        for (s32 j = 0; j < side; ++j) {
            const f32 h = height(i, j);
            // The bit pattern is copied, not converted, so 1.0f travels as 0x3f800000 and ends up
            // as the bytes 00 00 80 3f.
            u32 bits;
            std::memcpy(&bits, &h, sizeof bits);
            samples.push_back(bits);
        }
    }
    return rawOf(samples, 4);
}

class TerrainTest : public StockNodeTest
{
protected:
    // Under the root, which holds it.
    CTerrainSceneNode* addTerrain(s32 lodCount = 5, s32 patchSize = 17,
                                  const core::vector3df& position = core::vector3df(0, 0, 0),
                                  const core::vector3df& rotation = core::vector3df(0, 0, 0),
                                  const core::vector3df& scale = core::vector3df(1, 1, 1))
    {
        auto* node = new CTerrainSceneNode(manager->rootNode(), manager, fileSystem, -1, lodCount, patchSize,
                                           position, rotation, scale);
        // Gives up the creator's reference. The returned pointer is borrowed and lasts as long as
        // the node stays in the scene.
        node->releaseReference();
        return node;
    }

    bool loadRaw(CTerrainSceneNode* node, const std::vector<u8>& bytes, s32 bits, bool signedSamples,
                 bool floatSamples, s32 width, s32 smooth = 0)
    {
        io::IReadFile* file = memoryFile(bytes, "map.raw");
        const bool loaded = node->loadHeightMapRaw(file, bits, signedSamples, floatSamples, width,
                                                   video::SColor(0xffffffff), smooth);
        // The file is released whether or not the load worked, so callers have just the result to
        // check.
        file->releaseReference();
        return loaded;
    }

    bool loadFloats(CTerrainSceneNode* node, s32 side, const std::function<f32(s32, s32)>& height, s32 smooth = 0)
    {
        return loadRaw(node, floatMapOf(side, height), 32, false, true, side, smooth);
    }

    bool loadImage(CTerrainSceneNode* node, const std::vector<u8>& bytes, const char* name = "map.png")
    {
        io::IReadFile* file = memoryFile(bytes, name);
        const bool loaded = node->loadHeightMapImage(file, video::SColor(0xffffffff), 0);
        file->releaseReference();
        return loaded;
    }

    static const IMeshBuffer* gridOf(CTerrainSceneNode* node) { return node->heightMapMesh()->meshBuffer(0); }
    static f32 gridHeight(CTerrainSceneNode* node, s32 row, s32 column)
    {
        // Vertices lie row after row: on a grid of size 5, row 2 and column 3 is vertex 13.
        // Nothing checks the range here.
        return gridOf(node)->position(static_cast<u32>(row * node->grid().size + column)).Y;
    }

    static std::string fixture(const char* name) { return std::string(ULX_FIXTURES_DIR) + "/terrain/" + name; }
};

} // namespace ulx::scene::test
