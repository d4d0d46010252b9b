#pragma once
// The metadata entries that mesh, sky box and water nodes carry through the
// scene stream and through clone. The container holds one reference to each
// entry. Main thread only.

#include "foundation/core/ulxTypes.h"

class CKestoSerializer;
class CKestoDeserializer;
class IKestoMetaDataEntry;

class IKestoMetaDataContainer
{
public:
    virtual ulx::s32 count() const = 0;
    // Null for an index outside 0 .. count - 1; no reference for the caller.
    virtual IKestoMetaDataEntry* get(ulx::s32 index) const = 0;
    // Appends the entry with a reference of the container's; null is ignored.
    virtual void add(IKestoMetaDataEntry* entry) = 0;
    // Takes out the first place holding the entry and releases it.
    virtual void remove(IKestoMetaDataEntry* entry) = 0;
    // A new entry of that type with one reference for the caller, or null
    // for a type it does not know.
    virtual IKestoMetaDataEntry* createEntry(ulx::s32 type) = 0;
    // Chunk 31 with one chunk 32 per entry, opened and closed here.
    virtual void writeBlock(CKestoSerializer* writer) = 0;
    // Chunk 31's content, its header just read.
    virtual void readBlock(CKestoDeserializer* reader) = 0;
    // Replaces the entries by those of other, shared with a reference each.
    virtual void copyFrom(const IKestoMetaDataContainer* other) = 0;

protected:
    ~IKestoMetaDataContainer() = default;
};
