/*
 * Picks one texture of a list by the elapsed time and puts it in layer 0 of the node's materials
 * on each animateNode call. The index is worked out afresh every time from the start time, which
 * is the scene's first drawn frame until restart sets another. The list holds a reference on each
 * non-null texture, so it is changed only through addTexture and clearTextures.
 */
#include "player/behaviours/CKestoAnimatorAnimateTextures.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "video/ITexture.h"
#include "video/SMaterial.h"

namespace ulx::scene {

namespace {

// The order must match EWhichMaterial, as readAttributes stores the index found here as the enum's
// value.
const char* const whichMaterialLiterals[] = {"Change all materials of node", "Change material with index", nullptr};

// The least a texture reference takes in a block: its string's length.
constexpr s32 MIN_TEXTURE_REFERENCE_BYTES = 4;

} // namespace

CKestoAnimatorAnimateTextures::CKestoAnimatorAnimateTextures(ISceneManager* sceneManager)
    : CKestoAnimatorBase(sceneManager, 0)
{
}

CKestoAnimatorAnimateTextures::~CKestoAnimatorAnimateTextures()
{
    clearTextures();
}

void CKestoAnimatorAnimateTextures::addTexture(video::ITexture* texture)
{
    if (texture)
        texture->addReference();
    Textures.append(texture);
}

void CKestoAnimatorAnimateTextures::clearTextures()
{
    for (video::ITexture* texture : Textures)
        if (texture)
            texture->releaseReference();
    Textures.clearAll();
}

void CKestoAnimatorAnimateTextures::animateNode(ISceneNode* node, u32 timeMs)
{
    if (!node || Textures.empty())
        return;
    const u32 n = Textures.size();
    u32 start = StartMs;
    if (start == 0 && sceneManager())
        start = sceneManager()->firstDrawTime();
    // A frame time below 1 is caught before the division below, so nothing is divided by zero.
    const u32 perFrame = static_cast<u32>(TimePerFrameMs);
    u32 index;
    // Without looping the last texture stays once all have had their time. With 3 textures of 200
    // ms from 1000, time 1450 gives 450 / 200 = 2, the third; at 1600 a loop gives 3 % 3 = 0, the
    // first, while a single run keeps the third.
    if (!Loop && timeMs >= start + n * perFrame)
        index = n - 1;
    else if (TimePerFrameMs < 1)
        index = 0;
    else
        index = ((timeMs - start) / perFrame) % n;
    video::ITexture* texture = Textures[index];
    if (WhichMaterial == CHANGE_MATERIAL_WITH_INDEX) {
        // The sign is tested before the cast to unsigned; an index outside the node's materials
        // leaves the node unchanged.
        if (MaterialIndex >= 0 && static_cast<u32>(MaterialIndex) < node->materialCount())
            if (video::SMaterial* material = node->material(static_cast<u32>(MaterialIndex)))
                material->setLayerTexture(0, texture);
        return;
    }
    node->setTextureInAllMaterials(0, texture);
}

ISceneNodeAnimator* CKestoAnimatorAnimateTextures::clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved)
{
    (void)node;
    (void)reserved;
    (void)sceneManager;
    // The source's scene manager, as the clone's settings are the source's.
    auto* copy = new CKestoAnimatorAnimateTextures(this->sceneManager());
    // StartMs is not copied, so the clone runs from the first drawn frame even when its source was
    // restarted.
    copy->Loop = Loop;
    copy->TimePerFrameMs = TimePerFrameMs;
    copy->WhichMaterial = WhichMaterial;
    copy->MaterialIndex = MaterialIndex;
    for (video::ITexture* texture : Textures)
        copy->addTexture(texture);
    return copy;
}

s32 CKestoAnimatorAnimateTextures::typeId() const
{
    return EKAT_ANIMATE_TEXTURES;
}

void CKestoAnimatorAnimateTextures::restart()
{
    StartMs = os::virtualTimeMs();
}

void CKestoAnimatorAnimateTextures::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    out->appendInt("TimePerFrame", TimePerFrameMs);
    const s32 which = WhichMaterial == CHANGE_ALL_MATERIALS ? 0 : 1;
    out->appendEnum("Change which material", whichMaterialLiterals[which], whichMaterialLiterals);
    if (WhichMaterial == CHANGE_MATERIAL_WITH_INDEX)
        out->appendInt("Material Index to change", MaterialIndex);
    // All textures share one attribute name, so only their order carries the sequence.
    for (video::ITexture* texture : Textures)
        out->appendTexture("Texture", texture);
    // An empty slot for an editing host.
    out->appendTexture("Texture", nullptr);
}

void CKestoAnimatorAnimateTextures::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    TimePerFrameMs = in->fetchInt("TimePerFrame");
    WhichMaterial = in->fetchEnumIndex("Change which material", whichMaterialLiterals);
    if (in->contains("Material Index to change"))
        MaterialIndex = in->fetchInt("Material Index to change");
    clearTextures();
    const s32 first = in->indexOf("Texture");
    const s32 count = static_cast<s32>(in->count());
    // Read by position because the name repeats. Null results, such as the empty slot written at
    // the end, are not added.
    for (s32 i = first < 0 ? 0 : first; i < count; ++i)
        if (video::ITexture* texture = in->fetchTextureAt(i))
            addTexture(texture);
}

void CKestoAnimatorAnimateTextures::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(WhichMaterial);
    writer->writeInt(TimePerFrameMs);
    writer->writeInt(MaterialIndex);
    writer->writeByte(Loop ? 1 : 0);
    writer->writeInt(static_cast<s32>(Textures.size()));
    for (video::ITexture* texture : Textures)
        writer->writeTexture(texture);
}

void CKestoAnimatorAnimateTextures::readBlock(CKestoDeserializer* reader)
{
    const s32 end = reader->currentChunkEnd();
    WhichMaterial = reader->readInt();
    TimePerFrameMs = reader->readInt();
    MaterialIndex = reader->readInt();
    Loop = reader->readByte() != 0;
    const s32 count = reader->readInt();
    // Cleared before the count is checked, so a refused count leaves an empty list and animateNode
    // then does nothing.
    clearTextures();
    const s64 left = static_cast<s64>(end) - reader->position();
    // Checks the count against the bytes left before anything is read: 24 bytes hold at most 6
    // references, so a count of 7 is refused as a whole. The 64-bit product cannot overflow for a
    // huge count.
    if (count < 0 || static_cast<s64>(count) * MIN_TEXTURE_REFERENCE_BYTES > left) {
        if (count != 0)
            os::logMessage("Texture animation: more textures than its block holds, none read", ELL_ERROR);
        return;
    }
    // A null texture is added as well, so those after it keep their turn in the sequence.
    for (s32 i = 0; i < count; ++i)
        addTexture(reader->readTexture());
}

} // namespace ulx::scene
