/*
 * Keeps a reference-counted list of metadata entries and stores it as one chunk with a sub-chunk
 * per entry. Each sub-chunk starts with the entry's type id, from which readBlock has createEntry
 * make the right object before that object reads its own fields. Entries are shared between
 * containers by copyFrom, not duplicated.
 */
#include "player/nodes/CKestoMetaDataContainer.h"

#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/KestoChunks.h"
#include "player/nodes/CKestoMetaDataEntryRoomMesh.h"

using namespace ulx;

CKestoMetaDataContainer::~CKestoMetaDataContainer()
{
    clear();
}

void CKestoMetaDataContainer::clear()
{
    for (IKestoMetaDataEntry* entry : Entries)
        if (entry)
            entry->releaseReference();
    Entries.clearAll();
}

s32 CKestoMetaDataContainer::count() const
{
    return static_cast<s32>(Entries.size());
}

IKestoMetaDataEntry* CKestoMetaDataContainer::get(const s32 index) const
{
    return index >= 0 && index < count() ? Entries[static_cast<u32>(index)] : nullptr;
}

void CKestoMetaDataContainer::add(IKestoMetaDataEntry* entry)
{
    if (!entry)
        return;
    entry->addReference();
    Entries.append(entry);
}

void CKestoMetaDataContainer::remove(IKestoMetaDataEntry* entry)
{
    if (!entry)
        return;
    for (u32 i = 0; i < Entries.size(); ++i) {
        if (Entries[i] == entry) {
            // Taken out of the list before the release, which may destroy the entry. Just the
            // first match goes: an entry added twice holds two references and needs two calls.
            Entries.removeAt(i);
            entry->releaseReference();
            return;
        }
    }
}

IKestoMetaDataEntry* CKestoMetaDataContainer::createEntry(const s32 type)
{
    if (type == CKestoMetaDataEntryRoomMesh::entryType)
        return new CKestoMetaDataEntryRoomMesh();
    return nullptr;
}

void CKestoMetaDataContainer::writeBlock(CKestoSerializer* writer)
{
    writer->beginChunk(CHUNK_METADATA);
    for (IKestoMetaDataEntry* entry : Entries) {
        if (!entry)
            continue;
        writer->beginChunk(CHUNK_METADATA_ENTRY);
        // Has to come before the entry's own data, because the reader needs the type to know which
        // object can read the rest.
        writer->writeInt(entry->typeId());
        entry->writeBlock(writer);
        writer->endChunk(CHUNK_METADATA_ENTRY);
    }
    writer->endChunk(CHUNK_METADATA);
}

void CKestoMetaDataContainer::readBlock(CKestoDeserializer* reader)
{
    const s32 end = reader->currentChunkEnd();
    u16 tag;
    while (reader->nextSubChunk(end, tag)) {
        const s32 entryEnd = reader->currentChunkEnd();
        if (tag != CHUNK_METADATA_ENTRY) {
            reader->skipChunk();
            continue;
        }
        // An entry shorter than its fields reads presets, not the next one.
        const s32 outerLimit = reader->limitReads(entryEnd);
        IKestoMetaDataEntry* entry = createEntry(reader->readInt());
        if (entry) {
            entry->readBlock(reader);
            add(entry);
            // Gives back the reference from creation; the one taken by add keeps the entry alive.
            entry->releaseReference();
        } else {
            reader->skipTo(entryEnd);
        }
        // Undone for known and unknown types alike, otherwise the next entry would be read under
        // this one's limit.
        reader->restoreReadLimit(outerLimit);
    }
}

void CKestoMetaDataContainer::copyFrom(const IKestoMetaDataContainer* other)
{
    // Clearing first would free the entries of a copy from itself.
    if (!other || other == this)
        return;
    clear();
    // Both containers end up holding the same objects, so a change to an entry shows in both.
    for (s32 i = 0; i < other->count(); ++i)
        add(other->get(i));
}
