/*
 * Reads the directory of a pak archive once, in the constructor, and serves later lookups from the
 * resulting sorted list. openFile finds an entry by name, checks its range against the archive and
 * returns a window onto it. Scanning and opening both seek in the one shared archive file, so each
 * moves its read position.
 */
#include "foundation/io/CPakReader.h"

#include "foundation/io/ulxArchiveNames.h"
#include "foundation/os/ulxOs.h"

#include <cstring>
#include <vector>

namespace ulx {
namespace io {

namespace {

// An entry is the name field followed by two 4-byte numbers, position and length: 56 + 4 + 4 = 64.
constexpr s32 EntrySize = 64;
constexpr s32 NameSize = 56;

// Joins the bytes as unsigned, so a high top byte is never shifted into a signed int. FF FF FF FF
// gives -1, so callers must check for negative results.
s32 le32s(const u8* p)
{
    return static_cast<s32>(static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) |
                            (static_cast<u32>(p[2]) << 16) | (static_cast<u32>(p[3]) << 24));
}

} // namespace

CPakReader::CPakReader(IReadFile* archive, bool ignoreCaseFlag, bool ignorePathsFlag)
    : file(archive), ignoreCase(ignoreCaseFlag), ignorePaths(ignorePathsFlag)
{
    if (file) {
        file->addReference();
        scanDirectory();
    }
}

CPakReader::~CPakReader()
{
    if (file)
        file->releaseReference();
}

void CPakReader::scanDirectory()
{
    u8 raw[12] = {};
    if (file->read(raw, 12) != 12)
        return;
    std::memcpy(header.tag, raw, 4);
    header.directoryOffset = le32s(raw + 4);
    header.directoryLength = le32s(raw + 8);
    if (header.tag[0] != 'P' || header.tag[1] != 'A')
        return;

    // Only the part of the directory that lies inside the file is read.
    const s32 fileSize = file->size();
    s64 count = header.directoryLength >= 0 ? header.directoryLength / EntrySize : 0;
    // Whole entries that fit between the offset and the end: size 1000 and offset 900 leave 100 /
    // 64 = 1, so a stated length of 192 (3 entries) is cut to 1.
    const s64 room = header.directoryOffset >= 0 && header.directoryOffset <= fileSize
                         ? (static_cast<s64>(fileSize) - header.directoryOffset) / EntrySize
                         : 0;
    if (count > room) {
        os::logMessageWithHint("Pak directory runs past the end of the file", file->fileName(), ELL_ERROR);
        count = room;
    }
    if (count == 0)
        return;

    std::vector<u8> directory(static_cast<size_t>(count * EntrySize));
    if (!file->seek(header.directoryOffset))
        return;
    const s32 got = file->read(directory.data(), static_cast<s32>(directory.size()));
    if (got < 0)
        return;
    count = got / EntrySize;

    for (s64 i = 0; i < count; ++i) {
        const u8* d = &directory[static_cast<size_t>(i * EntrySize)];
        // One byte more than the field, because a name that fills it has no terminator.
        char name[NameSize + 1];
        std::memcpy(name, d, NameSize);
        name[NameSize] = 0;
        SPakFileEntry entry;
        deriveEntryNames(core::stringc(name), ignoreCase, ignorePaths, entry.storedName, entry.lookupName,
                         entry.folderPart);
        entry.position = le32s(d + NameSize);
        entry.length = le32s(d + NameSize + 4);
        fileList.append(entry);
    }
    fileList.sort();
}

s32 CPakReader::findFile(const char* fileName)
{
    return findArchiveEntry(fileList, fileName, ignoreCase, ignorePaths);
}

IReadFile* CPakReader::openFile(const char* fileName)
{
    const s32 index = findFile(fileName);
    if (index == -1)
        return nullptr;
    const SPakFileEntry& e = fileList[static_cast<u32>(index)];
    // The sum is taken in 64 bits: 2147483600 + 100 would overflow an s32 and could slip past the
    // size check.
    if (e.position < 0 || e.length < 0 || static_cast<s64>(e.position) + e.length > file->size() ||
        !file->seek(e.position)) {
        os::logMessageWithHint("Pak entry runs past the end of the file", e.lookupName.c_str(), ELL_ERROR);
        return nullptr;
    }
    return createLimitReadFile(e.lookupName.c_str(), file, e.length);
}

} // namespace io
} // namespace ulx
