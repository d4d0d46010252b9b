#pragma once
// The list of metadata entries a mesh node carries (see
// IKestoMetaDataContainer); entry type 0 is the room mesh.

#include "foundation/core/ulxArray.h"
#include "player/nodes/IKestoMetaDataContainer.h"

class CKestoMetaDataContainer : public IKestoMetaDataContainer
{
public:
    CKestoMetaDataContainer() = default;
    // Releases every entry.
    virtual ~CKestoMetaDataContainer();

    CKestoMetaDataContainer(const CKestoMetaDataContainer&) = delete;
    CKestoMetaDataContainer& operator=(const CKestoMetaDataContainer&) = delete;

    ulx::s32 count() const override;
    IKestoMetaDataEntry* get(ulx::s32 index) const override;
    void add(IKestoMetaDataEntry* entry) override;
    void remove(IKestoMetaDataEntry* entry) override;
    IKestoMetaDataEntry* createEntry(ulx::s32 type) override;
    void writeBlock(CKestoSerializer* writer) override;
    // Entries of types it cannot make, and other chunks, are skipped.
    void readBlock(CKestoDeserializer* reader) override;
    // Copying from itself changes nothing.
    void copyFrom(const IKestoMetaDataContainer* other) override;

protected:
    void clear();

    // One reference on each entry.
    ulx::core::array<IKestoMetaDataEntry*> Entries;
};
