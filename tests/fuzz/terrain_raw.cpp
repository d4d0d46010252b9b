// Loads arbitrary bytes as a raw terrain height map. The first three bytes
// choose the sample kind, the width (0: from the file size; taken as
// signed) and the patch size, level count and smoothing; the rest are the
// samples. After a load the grid is queried as the node's users do.
#include "scene/CDynamicMeshBuffer.h"
#include "scene/nodes/CTerrainSceneNode.h"
#include "foundation/io/IReadFile.h"

#include <cstdint>
#include <cstring>

namespace {

struct SSampleKind
{
    ulx::s32 bits;
    bool isSigned, isFloat;
};

constexpr SSampleKind kinds[] = {{8, false, false}, {8, true, false},  {16, false, false}, {16, true, false},
                                 {32, false, false}, {32, true, false}, {32, false, true},  {24, false, false},
                                 {4, false, false},  {0, false, false}, {16, false, true},  {-8, true, false}};
constexpr ulx::s32 patchSizes[] = {17, 9, 5, 3, 2, 1, 0, 33};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ulx;
    if (size < 3 || size > (1u << 20))
        return 0;
    const SSampleKind& kind = kinds[data[0] % (sizeof kinds / sizeof kinds[0])];
    const s32 width = static_cast<int8_t>(data[1]);
    const s32 patchSize = patchSizes[data[2] & 7];
    const s32 lodCount = (data[2] >> 3) & 7;
    const s32 smooth = data[2] >> 6;

    u8* copy = new u8[size - 3 + 1];
    std::memcpy(copy, data + 3, size - 3);
    io::IReadFile* file = io::makeMemoryReadFile(copy, static_cast<s32>(size - 3), "fuzz.raw", true);
    auto* node = new scene::CTerrainSceneNode(nullptr, nullptr, nullptr, -1, lodCount, patchSize);
    if (node->loadHeightMapRaw(file, kind.bits, kind.isSigned, kind.isFloat, width, video::SColor(0xffffffff),
                               smooth)) {
        const s32 n = node->patchCount();
        core::array<u32> indices;
        for (s32 r = 0; r < n; ++r)
            for (s32 c = 0; c < n; ++c)
                node->indicesForPatch(indices, r, c, (r + c) % (lodCount + 1) - 1);
        node->rebuildIndices();
        scene::CDynamicMeshBuffer whole(video::EVT_2TCOORDS, video::EIT_16BIT);
        node->fillMeshBufferForLod(whole, lodCount);
        for (f32 x = -1.5f; x < 70; x += 3.25f)
            node->heightAt(x, x * 0.5f);
        node->scaleTextureCoordinates(2, 0);
        node->setRotationRaw(core::vector3df(10, 20, 30));
    }
    node->releaseReference();
    file->releaseReference();
    return 0;
}
