#pragma once
// What every program node kind shares: which attribute set a caller asks
// for, the five common keys of the simple set, the editor-mode parameters of
// the scene manager, the creation reference of a clone, and the bounds check
// of a node block. Main thread only.

#include "foundation/core/ulxString.h"
#include "foundation/io/IAttributeExchangingObject.h"

class CKestoDeserializer;

namespace ulx::io {
class IAttributes;
}

namespace ulx::scene {

class ISceneManager;
class ISceneNode;

// The option flag that selects a node's full attribute set (the engine's
// base node keys, then the keys of the engine class of that kind).
inline constexpr s32 EKAO_FULL_ATTRIBUTE_SET = 8;

// True when options is given and its flags hold the full-set flag; every
// other caller (scripts, the scene manager's XML writer) sees the simple set.
bool wantsFullAttributeSet(const io::SAttributeReadWriteOptions* options);

// "Name", "Position", "Rotation" (degrees), "Scale" and "Visible", in this
// order. Nothing when node or out is null.
void writeSimpleNodeAttributes(const ISceneNode* node, io::IAttributes* out, io::SAttributeReadWriteOptions* options);
// The same keys back through the raw setters (no change notification), then
// the absolute transformation. Missing keys read as the bag's defaults.
void readSimpleNodeAttributes(ISceneNode* node, io::IAttributes* in, io::SAttributeReadWriteOptions* options);

// The bool "ULX_Editor" of the scene manager's parameters; false when it is
// missing or there is no scene manager. The player never sets it.
bool isEditorMode(ISceneManager* sceneManager);
// The text "ULX_Editor_Defaulttextures" put before editor icon names; empty
// when missing.
core::stringc editorTexturePrefix(ISceneManager* sceneManager);

// The end of a clone: a clone made under a parent belongs to it, so the
// creation reference goes; one made without any parent keeps it for the
// caller (releasing it would hand back a freed node).
ISceneNode* handOverClone(ISceneNode* clone, ISceneNode* parent);

} // namespace ulx::scene

// True when `bytes` more of a node block lie between the reader's position
// and the block's end; otherwise logs that the block of `kind` is cut short,
// and the caller keeps what it has read so far.
bool kestoBlockHolds(CKestoDeserializer* reader, ulx::s32 end, ulx::s32 bytes, const char* kind);
