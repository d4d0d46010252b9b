/*
 * Shared helpers through which node kinds exchange attributes, ask for editor settings, finish a
 * clone and check block lengths. They keep no state and tolerate a null node, bag or scene
 * manager. The reader given to the block check must exist.
 */
#include "player/nodes/KestoNodeConventions.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"

namespace ulx::scene {

bool wantsFullAttributeSet(const io::SAttributeReadWriteOptions* options)
{
    // Tests one bit, so other flags may be set beside it.
    return options && (options->Flags & EKAO_FULL_ATTRIBUTE_SET) != 0;
}

void writeSimpleNodeAttributes(const ISceneNode* node, io::IAttributes* out, io::SAttributeReadWriteOptions*)
{
    if (!node || !out)
        return;
    out->appendString("Name", node->name());
    out->appendVector3d("Position", node->position());
    out->appendVector3d("Rotation", node->rotation());
    out->appendVector3d("Scale", node->scale());
    out->appendBool("Visible", node->isVisible());
}

void readSimpleNodeAttributes(ISceneNode* node, io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!node || !in)
        return;
    // No key is tested for presence, so a partial bag also overwrites the values it lacks.
    node->setName(in->fetchString("Name"));
    node->setPositionRaw(in->fetchVector3d("Position"));
    node->setRotationRaw(in->fetchVector3d("Rotation"));
    node->setScaleRaw(in->fetchVector3d("Scale"));
    node->setVisible(in->fetchBool("Visible"));
    // The setters above change only the relative values; this brings the absolute matrix in line
    // with them.
    node->updateAbsoluteTransformation();
}

bool isEditorMode(ISceneManager* sceneManager)
{
    io::IAttributes* parameters = sceneManager ? sceneManager->parameters() : nullptr;
    return parameters && parameters->fetchBool("ULX_Editor");
}

core::stringc editorTexturePrefix(ISceneManager* sceneManager)
{
    io::IAttributes* parameters = sceneManager ? sceneManager->parameters() : nullptr;
    return parameters ? parameters->fetchString("ULX_Editor_Defaulttextures") : core::stringc();
}

ISceneNode* handOverClone(ISceneNode* clone, ISceneNode* parent)
{
    // Safe for the caller only because the parent holds its own reference by now.
    if (clone && parent)
        clone->releaseReference();
    return clone;
}

} // namespace ulx::scene

bool kestoBlockHolds(CKestoDeserializer* reader, ulx::s32 end, ulx::s32 bytes, const char* kind)
{
    // With the end at 120 and the position at 112, 8 bytes remain: a request for 8 passes, one for
    // 12 fails.
    if (end - reader->position() >= bytes)
        return true;
    ulx::os::logMessageWithHint("Node block is cut short, keeping the values read so far", kind, ulx::ELL_ERROR);
    return false;
}
