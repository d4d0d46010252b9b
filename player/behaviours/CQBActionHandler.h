#pragma once
// The action list: a plain array of actions walked by index, its block in
// the scene stream (chunk 29 of chunk 30s, each {i32 type, block}) and the
// action factory. Also the two forms in which behaviours and actions keep a
// list of their own: in a block, an i32 presence flag followed by the
// list's chunk 29; in an attribute bag, a counted pointer attribute
// ("userPointerRefCounted") under a fixed name. Main thread only.

#include "foundation/core/ulxArray.h"
#include "player/IQBActionHandler.h"

namespace sonavert {
class ISoundEngine;
}

namespace ulx {

class OstriluxDevice;

namespace io {
class IAttributes;
}

class CQBActionHandler : public IQBActionHandler
{
public:
    // Holds a reference on the sound engine; the device is not counted.
    // Both may be null.
    CQBActionHandler(sonavert::ISoundEngine* soundEngine, OstriluxDevice* device);
    ~CQBActionHandler() override;

    IQBActionHandler* clone() const override;
    void runAll(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    s32 count() const override { return static_cast<s32>(Actions.size()); }
    IQBAction* action(s32 index) const override;
    void add(IQBAction* action) override;
    void remove(IQBAction* action) override;
    void removeAt(s32 index) override;
    IQBAction* findByType(s32 type) const override;
    IQBAction* createActionByType(s32 type) override;
    void replaceNodeId(s32 oldId, s32 newId) override;

    // The list's chunk 29: one chunk 30 per action.
    void writeBlock(CKestoSerializer* writer) override;
    // Reads the next chunk; one that is not chunk 29 is skipped and the list
    // stays as it was. Actions are appended; a chunk 30 of an unknown type
    // is skipped. A list nested too deeply in the stream stays empty.
    void readBlock(CKestoDeserializer* reader) override;

    sonavert::ISoundEngine* soundEngine() const { return SoundEngine; }
    OstriluxDevice* device() const { return Device; }

private:
    core::array<IQBAction*> Actions;
    sonavert::ISoundEngine* SoundEngine;
    OstriluxDevice* Device;
};

// ---- lists held by behaviours and actions ----------------------------------------

// The presence flag, then the list's chunk 29 when there is a list.
void writeNestedActionList(CKestoSerializer* writer, IQBActionHandler* list);
// Reads the presence flag; when it is 1, a new list read from the stream
// replaces the held one (released), else the held one stays. The new list
// carries the holder's reference.
void readNestedActionList(CKestoDeserializer* reader, IQBActionHandler*& held);

// Appends the list (or null) as a counted pointer attribute.
void writeActionListAttribute(io::IAttributes* out, const char* name, IQBActionHandler* list);
// When the bag has a counted pointer attribute of that name holding a list,
// it replaces the held one (reference taken on the new one, released on the
// old one); any other attribute or none leaves the held list.
void readActionListAttribute(io::IAttributes* in, const char* name, IQBActionHandler*& held);

// The held list replaced by `list` (reference taken, old one released).
void holdActionList(IQBActionHandler*& held, IQBActionHandler* list);
// A clone of the list with its own reference, or null for none.
IQBActionHandler* cloneActionList(const IQBActionHandler* list);

} // namespace ulx
