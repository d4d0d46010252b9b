// Opens an archive from memory as a zip and reads every entry it lists; the
// entries listed from header blocks (a small block, the default) must be
// those listed header by header.
#include "foundation/io/CZipReader.h"
#include "foundation/io/IReadFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace ulx;

namespace {

// Adds the count and capacity after the text, so listings differ even when equal names ended up
// with different storage. Appending by length keeps zero bytes inside a name.
void addName(std::string& out, const core::stringc& s)
{
    out.append(s.c_str(), s.length());
    out += '|' + std::to_string(s.getCount()) + '/' + std::to_string(s.getCapacity()) + ';';
}

// The entries and where the file was left, with the given header block.
std::string listing(const uint8_t* data, size_t size, s32 block, bool ignoreCase, bool ignorePaths)
{
    // The block is a static setting, so it has to be in place before the constructor runs. It is
    // put back to the default before returning, and the reader made later in the entry point
    // relies on that.
    io::CZipReader::setHeaderBlock(block);
    io::IReadFile* file = io::makeMemoryReadFile(data, static_cast<s32>(size), "fuzz.zip", false);
    io::CZipReader* zip = new io::CZipReader(file, ignoreCase, ignorePaths);
    std::string out = std::to_string(file->position()) + ';';
    for (u32 i = 0; i < zip->entryCount(); ++i) {
        const io::SZipFileEntry& e = zip->entry(i);
        const io::SZipFileHeader& h = e.header;
        addName(out, e.storedName);
        addName(out, e.lookupName);
        addName(out, e.folderPart);
        for (const s64 v : {s64(e.dataPosition), s64(h.signature), s64(h.versionToExtract), s64(h.generalBitFlag),
                            s64(h.compressionMethod), s64(h.lastModFileTime), s64(h.lastModFileDate),
                            s64(h.dataCrc32), s64(h.compressedSize), s64(h.uncompressedSize),
                            s64(h.fileNameLength), s64(h.extraFieldLength)})
            out += std::to_string(v) + ',';
    }
    zip->releaseReference();
    file->releaseReference();
    io::CZipReader::setHeaderBlock(io::CZipReader::DefaultHeaderBlock);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    // Taken from the parity of the size, so no archive byte is spent on it; all three listings
    // must share it to be comparable.
    const bool ignorePaths = size % 2 == 0;
    const std::string byHeader = listing(data, size, 0, true, ignorePaths);
    // The small block lies between 1 and 97: a size of 200 gives 200 % 97 = 6, so a block of 7.
    if (listing(data, size, 1 + static_cast<s32>(size % 97), true, ignorePaths) != byHeader ||
        listing(data, size, io::CZipReader::DefaultHeaderBlock, true, ignorePaths) != byHeader)
        __builtin_trap();

    io::IReadFile* file = io::makeMemoryReadFile(data, static_cast<s32>(size), "fuzz.zip", false);
    io::CZipReader* zip = new io::CZipReader(file, true, ignorePaths);
    // The archive is still read through this file below, so the zip reader must hold its own
    // reference by now.
    file->releaseReference();
    u8 buffer[4096];
    for (u32 i = 0; i < zip->entryCount(); ++i) {
        const core::stringc name = zip->entry(i).lookupName;
        io::IReadFile* entry = zip->openFile(name.c_str());
        if (!entry)
            continue;
        while (entry->read(buffer, sizeof(buffer)) > 0) {
        }
        // After the read to the end, goes back to the start and then half the size forward, so the
        // last read begins mid-entry.
        entry->seek(0);
        entry->seek(entry->size() / 2, true);
        entry->read(buffer, 16);
        entry->releaseReference();
    }
    zip->releaseReference();
    return 0;
}
