#pragma once
// The named, typed values a scene's author gives an extension script's
// instance: the record, its block in the scene stream, its attribute form
// and the script text that assigns the values to a script object. The
// extension-script behaviour and action share them. Main thread only.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "foundation/core/vector3d.h"

class CKestoSerializer;
class CKestoDeserializer;
class IQBControlInterface;

namespace ulx {
class IQBActionHandler;
namespace io {
class IAttributes;
}
namespace video {
class ITexture;
}
} // namespace ulx

namespace ulx::scene {

class ISceneManager;

enum EExtensionScriptPropertyKind : s32 {
    EESPK_INT = 0,
    EESPK_FLOAT = 1,
    EESPK_TEXT = 2,
    EESPK_BOOL = 3,
    // Handled exactly as EESPK_INT.
    EESPK_INT_TOO = 4,
    EESPK_COLOR = 5,
    EESPK_VECTOR = 6,
    EESPK_TEXTURE = 7,
    // By node id; -1 for none.
    EESPK_NODE = 8,
    EESPK_ACTION_HANDLER = 9
};

struct SExtensionScriptProperty
{
    SExtensionScriptProperty() = default;
    // Releases the handler and the texture.
    ~SExtensionScriptProperty();
    SExtensionScriptProperty(const SExtensionScriptProperty&) = delete;
    SExtensionScriptProperty& operator=(const SExtensionScriptProperty&) = delete;

    // A new record with the same values and texture (referenced); the
    // handler is the handler's own clone, not the same list.
    SExtensionScriptProperty* clone() const;
    // Reference taken on the new one, released on the old one.
    void setActionHandler(IQBActionHandler* handler);
    void setTexture(video::ITexture* texture);

    // Any value; kinds outside the table are kept as ints.
    s32 Kind = EESPK_INT;
    core::stringc Name;
    core::stringc Text;
    core::vector3df Vector{0, 0, 0};
    f32 Float = 0;
    s32 Int = 0;
    IQBActionHandler* ActionHandler = nullptr;
    video::ITexture* Texture = nullptr;
};

using ExtensionScriptProperties = core::array<SExtensionScriptProperty*>;

// Deletes every record and empties the array.
void clearExtensionScriptProperties(ExtensionScriptProperties& properties);
// The array filled with clones of the source's records.
void cloneExtensionScriptProperties(const ExtensionScriptProperties& source, ExtensionScriptProperties& copy);

void writeExtensionScriptProperties(CKestoSerializer* writer, const ExtensionScriptProperties& properties);
// Appends the block's records. A count that the block cannot hold is
// logged and reads none.
void readExtensionScriptProperties(CKestoDeserializer* reader, ExtensionScriptProperties& properties);

// One attribute per property, named by it.
void serializeExtensionScriptProperties(const ExtensionScriptProperties& properties, io::IAttributes* out,
                                        ISceneManager* sceneManager);
// Attribute i updates record i; names are not compared.
void deserializeExtensionScriptProperties(ExtensionScriptProperties& properties, io::IAttributes* in);

// "<prefix><name> = <value>; " for every record in order. Floats print the
// same in every process locale. Handlers are registered with the control
// interface for their index (-1 without one).
core::stringc buildExtensionScriptPropertyAssignments(const char* prefix, const ExtensionScriptProperties& properties,
                                                      IQBControlInterface* control);

// The writer's script folder, when it has one, gets the class's file
// registered for embedding. A class name that could leave the folder
// registers nothing.
void registerExtensionScriptFile(CKestoSerializer* writer, const core::stringc& className);

} // namespace ulx::scene
