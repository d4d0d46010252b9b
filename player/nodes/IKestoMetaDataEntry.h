#pragma once
// One typed metadata entry of a mesh, sky box or water node. Entries travel
// with their node through the scene stream (chunk 32) and through clone; the
// player gives them no meaning. Reference counted; main thread only.

#include "foundation/core/IReferenceCounted.h"

class CKestoSerializer;
class CKestoDeserializer;

class IKestoMetaDataEntry : public ulx::IReferenceCounted
{
public:
    ~IKestoMetaDataEntry() override = default;

    virtual ulx::s32 typeId() const = 0;
    // The entry's fields, inside its chunk 32 after the type.
    virtual void writeBlock(CKestoSerializer* writer) = 0;
    // The same, the reader's currentChunkEnd being the end of its chunk 32.
    virtual void readBlock(CKestoDeserializer* reader) = 0;
    // A copy with one reference for the caller.
    virtual IKestoMetaDataEntry* clone() const = 0;
};
