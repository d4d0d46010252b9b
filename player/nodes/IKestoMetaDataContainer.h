#pragma once
// The metadata entries that mesh, sky box and water nodes carry through the
// scene stream. Declared here with what the scene reader and writer use;
// the container itself comes with the mesh node.

#include "foundation/core/ulxTypes.h"

class CKestoSerializer;
class CKestoDeserializer;

class IKestoMetaDataContainer
{
public:
    virtual ulx::s32 count() const = 0;
    // Chunk 31 with one chunk 32 per entry, opened and closed here.
    virtual void writeBlock(CKestoSerializer* writer) = 0;
    // Chunk 31's content, its header just read.
    virtual void readBlock(CKestoDeserializer* reader) = 0;

protected:
    ~IKestoMetaDataContainer() = default;
};
