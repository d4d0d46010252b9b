#include "foundation/io/CZipReader.h"

#include "foundation/io/ulxArchiveNames.h"
#include "foundation/os/ulxOs.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <vector>

namespace ulx {
namespace io {

namespace {

constexpr u32 LocalHeaderSignature = 0x04034B50;
constexpr u32 CentralHeaderSignature = 0x02014B50;
constexpr u32 EndOfCentralSignature = 0x06054B50;
constexpr u32 DataDescriptorSignature = 0x08074B50;
constexpr u16 FlagDataDescriptor = 8;
constexpr u32 MaxNameLength = 1023;
constexpr u16 Zip64ExtraId = 0x0001;
// A 32-bit size of this value stands for the 8-byte one in the Zip64 field.
constexpr u32 Zip64Marker = 0xFFFFFFFFu;
// A size not known, or too large for the reader's 32-bit positions.
constexpr s64 UnknownSize = -1;

u16 le16(const u8* p)
{
    return static_cast<u16>(p[0] | (p[1] << 8));
}

u32 le32(const u8* p)
{
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

u64 le64(const u8* p)
{
    return static_cast<u64>(le32(p)) | (static_cast<u64>(le32(p + 4)) << 32);
}

// The fields of a 30-byte local header, as they stand in the file.
void readLocalHeader(const u8* raw, SZipFileHeader& h)
{
    h.signature = le32(raw);
    h.versionToExtract = le16(raw + 4);
    h.generalBitFlag = le16(raw + 6);
    h.compressionMethod = le16(raw + 8);
    h.lastModFileTime = le16(raw + 10);
    h.lastModFileDate = le16(raw + 12);
    h.dataCrc32 = le32(raw + 14);
    h.compressedSize = static_cast<s32>(le32(raw + 18));
    h.uncompressedSize = static_cast<s32>(le32(raw + 22));
    h.fileNameLength = le16(raw + 26);
    h.extraFieldLength = le16(raw + 28);
}

// A size as the reader's 32-bit positions hold it; -1 when it does not fit.
s32 asPosition(s64 size)
{
    return size < 0 || size > INT32_MAX ? -1 : static_cast<s32>(size);
}

// The data of the Zip64 field (id 0x0001) within an extra field, cut to the
// bytes the extra field really holds; null when there is none.
const u8* findZip64Field(const u8* extra, u32 extraLength, u32& fieldLength)
{
    for (u32 p = 0; p + 4 <= extraLength;) {
        const u32 length = le16(extra + p + 2);
        if (le16(extra + p) == Zip64ExtraId) {
            fieldLength = std::min(length, extraLength - p - 4);
            return extra + p + 4;
        }
        p += 4 + length;
    }
    fieldLength = 0;
    return nullptr;
}

// Replaces each marked size by the next 8 bytes of the Zip64 field (the
// uncompressed size comes first), or by UnknownSize when the field is too
// short for it or the size too large.
void takeZip64Sizes(const u8* field, u32 fieldLength, s64& uncompressedSize, s64& compressedSize)
{
    u32 at = 0;
    for (s64* size : {&uncompressedSize, &compressedSize}) {
        if (*size != Zip64Marker)
            continue;
        if (at + 8 > fieldLength) {
            *size = UnknownSize;
            continue;
        }
        const u64 value = le64(field + at);
        *size = value > static_cast<u64>(INT32_MAX) ? UnknownSize : static_cast<s64>(value);
        at += 8;
    }
}

// Sizes of the entries that do not carry them in the local header (data
// descriptor, or Zip64 sizes without a Zip64 field), taken from the
// central directory, keyed by the offset of their local header.
class CentralDirectory
{
public:
    struct Record
    {
        u32 localOffset;
        u32 crc;
        u32 compressedSize;
        u32 uncompressedSize;
        bool operator<(const Record& o) const { return localOffset < o.localOffset; }
    };

    // Reads the directory once; leaves the file's position where it was.
    void load(IReadFile* file, s32 archiveStart)
    {
        if (loaded)
            return;
        loaded = true;
        const s32 back = file->position();
        readRecords(file, archiveStart);
        file->seek(back);
        std::sort(records.begin(), records.end());
    }

    const Record* find(u32 localOffset) const
    {
        const Record key{localOffset, 0, 0, 0};
        auto it = std::lower_bound(records.begin(), records.end(), key);
        return it != records.end() && it->localOffset == localOffset ? &*it : nullptr;
    }

private:
    void readRecords(IReadFile* file, s32 archiveStart)
    {
        const s32 fileSize = file->size();
        if (archiveStart < 0 || fileSize - archiveStart < 22)
            return;
        // The end record is the last 22 bytes, or comes before a comment of
        // up to 65535 bytes.
        const s32 tailLength = std::min(fileSize - archiveStart, 22 + 65535);
        std::vector<u8> tail(static_cast<size_t>(tailLength));
        if (!file->seek(fileSize - tailLength) || file->read(tail.data(), tailLength) != tailLength)
            return;
        s32 end = -1;
        for (s32 i = tailLength - 22; i >= 0; --i) {
            if (le32(&tail[i]) == EndOfCentralSignature && i + 22 + le16(&tail[i + 20]) <= tailLength) {
                end = i;
                break;
            }
        }
        if (end < 0)
            return;
        const u32 directorySize = le32(&tail[end + 12]);
        const u32 directoryOffset = le32(&tail[end + 16]);
        const s64 endRecordPos = static_cast<s64>(fileSize) - tailLength + end;
        // Offsets count from the start of the archive; an archive behind a
        // stub may also give them from the start of the file.
        s64 start = static_cast<s64>(archiveStart) + directoryOffset;
        if (start + directorySize > endRecordPos)
            start = directoryOffset;
        if (start < 0 || start + directorySize > endRecordPos)
            return;
        std::vector<u8> block(directorySize);
        if (directorySize == 0 || !file->seek(static_cast<s32>(start)) ||
            file->read(block.data(), static_cast<s32>(directorySize)) != static_cast<s32>(directorySize))
            return;
        const s64 base = start - directoryOffset;
        for (u32 p = 0; p + 46 <= directorySize;) {
            const u8* h = &block[p];
            if (le32(h) != CentralHeaderSignature)
                break;
            const u32 recordSize = 46u + le16(h + 28) + le16(h + 30) + le16(h + 32);
            const s64 local = base + le32(h + 42);
            if (local >= 0 && local <= UINT32_MAX)
                records.push_back(Record{static_cast<u32>(local), le32(h + 16), le32(h + 20), le32(h + 24)});
            p += recordSize;
        }
    }

    bool loaded = false;
    std::vector<Record> records;
};

} // namespace

CZipReader::CZipReader(IReadFile* archive, bool ignoreCaseFlag, bool ignorePathsFlag)
    : file(archive), ignoreCase(ignoreCaseFlag), ignorePaths(ignorePathsFlag)
{
    if (file) {
        file->addReference();
        scanLocalHeaders();
    }
}

CZipReader::~CZipReader()
{
    if (file)
        file->releaseReference();
}

namespace {
thread_local s32 headerBlock = CZipReader::DefaultHeaderBlock;
} // namespace

void CZipReader::setHeaderBlock(s32 bytes)
{
    headerBlock = bytes < 0 ? 0 : bytes;
}

struct CZipReader::ScanState
{
    s32 fileSize = 0;
    s32 archiveStart = 0;
    CentralDirectory central;
    std::vector<u8> nameBytes;
    std::vector<u8> extraBytes;
    // Copied into the list and filled there.
    const SZipFileEntry blank{};
    // The file's bytes from blockStart on, blockLength of them (0: none
    // held). The block path is off once a read delivered less than asked.
    std::vector<u8> block;
    s32 blockStart = 0;
    s32 blockLength = 0;
    bool blockOn = false;
    // Whether the file stands at the next header.
    bool fileAtNext = true;
};

void CZipReader::scanLocalHeaders()
{
    ScanState scan;
    scan.fileSize = file->size();
    scan.archiveStart = file->position();
    scan.blockOn = headerBlock > 0;

    // Where the next header starts. The block path moves the file ahead and
    // leaves it to the header-by-header path to seek back.
    s32 at = scan.archiveStart;
    if (scan.blockOn) {
        reserveFromEndRecord(scan.fileSize, scan.archiveStart);
        scan.fileAtNext = false;
    }
    for (;;) {
        if (scan.blockOn) {
            const s32 next = takeFromBlock(scan, at);
            if (next >= 0) {
                at = next;
                scan.fileAtNext = false;
                continue;
            }
            if (!scan.fileAtNext)
                file->seek(at);
        }
        if (!scanOneHeader(scan))
            break;
        at = file->position();
        scan.fileAtNext = true;
    }

    fileList.sort();
}

// The list gets room for the entries the end record counts, when it is the
// last 22 bytes and the count fits the file; only the list's capacity
// depends on it.
void CZipReader::reserveFromEndRecord(s32 fileSize, s32 archiveStart)
{
    u8 end[22];
    if (fileSize - archiveStart < 22 || !file->seek(fileSize - 22) || file->read(end, 22) != 22)
        return;
    if (le32(end) != EndOfCentralSignature || le16(end + 20) != 0)
        return;
    // Each entry takes at least a local header and a central record.
    const u32 count = le16(end + 10);
    if (static_cast<s64>(count) * (30 + 46) <= static_cast<s64>(fileSize) - archiveStart &&
        static_cast<s64>(count) * 46 <= le32(end + 12) && count > fileList.getCapacity())
        fileList.resizeBuffer(count);
}

// `length` bytes of the file from `at` on, read into the block when it does
// not hold them; null when the file does not deliver them.
const u8* CZipReader::blockBytes(ScanState& scan, s32 at, s32 length)
{
    if (at >= scan.blockStart && static_cast<s64>(at) + length <= static_cast<s64>(scan.blockStart) + scan.blockLength)
        return scan.block.data() + (at - scan.blockStart);
    const s32 want = std::min(scan.fileSize - at, std::max(length, headerBlock));
    if (scan.block.size() < static_cast<size_t>(want))
        scan.block.resize(static_cast<size_t>(want));
    scan.blockLength = 0;
    scan.fileAtNext = false;
    if (!file->seek(at) || file->read(scan.block.data(), want) != want) {
        scan.blockOn = false;
        return nullptr;
    }
    scan.blockStart = at;
    scan.blockLength = want;
    return scan.block.data();
}

// Lists the entry whose local header starts at `at` from the block and gives
// the position of the next header, when the entry is whole in the file, has
// its sizes in the local header and its data ends within the file; else -1
// and nothing changed, and the header-by-header path takes the entry (and
// ends the scan where it must).
s32 CZipReader::takeFromBlock(ScanState& scan, s32 at)
{
    if (at < 0 || at > scan.fileSize - 30)
        return -1;
    const u8* raw = blockBytes(scan, at, 30);
    if (!raw || le32(raw) != LocalHeaderSignature)
        return -1;
    const u16 flags = le16(raw + 6);
    const u32 nameLength = le16(raw + 26);
    const u32 extraLength = le16(raw + 28);
    const s32 compressedSize = static_cast<s32>(le32(raw + 18));
    if ((flags & FlagDataDescriptor) || le32(raw + 18) == Zip64Marker || le32(raw + 22) == Zip64Marker ||
        compressedSize < 0)
        return -1;
    const s64 dataPosition = static_cast<s64>(at) + 30 + nameLength + extraLength;
    if (dataPosition + compressedSize > scan.fileSize)
        return -1;
    raw = blockBytes(scan, at, static_cast<s32>(dataPosition - at));
    if (!raw)
        return -1;

    fileList.append(scan.blank);
    SZipFileEntry& entry = fileList.getLast();
    readLocalHeader(raw, entry.header);
    entry.dataPosition = static_cast<s32>(dataPosition);

    // The names as deriveEntryNames gives them (the name up to its first
    // zero, at most 1023 bytes), each built once in its final block.
    const u8* name = raw + 30;
    const u32 kept = std::min(nameLength, MaxNameLength);
    u32 length = 0;
    while (length < kept && name[length])
        ++length;
    if (length > 0) {
        scan.nameBytes.resize(length + 1);
        char* text = reinterpret_cast<char*>(scan.nameBytes.data());
        s32 lastSlash = -1;
        for (u32 i = 0; i < length; ++i) {
            char c = static_cast<char>(name[i]);
            if (ignoreCase && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + ('a' - 'A'));
            if (c == '/')
                lastSlash = static_cast<s32>(i);
            text[i] = c;
        }
        text[length] = 0;
        entry.storedName.resizeBuffer(length + 1);
        entry.storedName.appendText(text);
        if (lastSlash > 0) {
            entry.folderPart.resizeBuffer(static_cast<u32>(lastSlash) + 2);
            entry.folderPart.appendPrefix(entry.storedName, static_cast<u32>(lastSlash) + 1);
        }
        if (!ignorePaths || lastSlash <= 0) {
            entry.lookupName = entry.storedName;
        } else if (static_cast<u32>(lastSlash) + 1 < length) {
            entry.lookupName.resizeBuffer(length - static_cast<u32>(lastSlash));
            entry.lookupName.appendText(text + lastSlash + 1);
        }
    }
    return static_cast<s32>(dataPosition + compressedSize);
}

// One local header read part by part straight from the file, as a file that
// may end or lie anywhere needs; false ends the scan.
bool CZipReader::scanOneHeader(ScanState& scan)
{
    const s32 headerPosition = file->position();
    u8 raw[30] = {};
    const s32 got = file->read(raw, 30);
    if (got < 4 || le32(raw) != LocalHeaderSignature || got < 30)
        return false;

    SZipFileEntry entry;
    SZipFileHeader& h = entry.header;
    readLocalHeader(raw, h);

    // The whole name is read so the scan stays in step; only the first
    // 1023 bytes are kept, and opening such an entry is refused.
    scan.nameBytes.assign(static_cast<size_t>(h.fileNameLength) + 1, 0);
    if (h.fileNameLength && file->read(scan.nameBytes.data(), h.fileNameLength) != h.fileNameLength)
        return false;
    scan.nameBytes[std::min<u32>(h.fileNameLength, MaxNameLength)] = 0;
    if (h.fileNameLength) {
        const core::stringc name(reinterpret_cast<const char*>(scan.nameBytes.data()));
        deriveEntryNames(name, ignoreCase, ignorePaths, entry.storedName, entry.lookupName, entry.folderPart);
    }

    // The extra field is read, not skipped: it may hold the Zip64 sizes.
    scan.extraBytes.resize(h.extraFieldLength);
    if (h.extraFieldLength && file->read(scan.extraBytes.data(), h.extraFieldLength) != h.extraFieldLength) {
        // The file ends inside the extra field: the entry is refused and
        // nothing can follow it.
        h.compressedSize = -1;
        h.uncompressedSize = -1;
        entry.dataPosition = file->position();
        fileList.append(entry);
        return false;
    }
    entry.dataPosition = file->position();
    u32 zip64Length = 0;
    const u8* zip64 = findZip64Field(scan.extraBytes.data(), h.extraFieldLength, zip64Length);

    if (h.generalBitFlag & FlagDataDescriptor) {
        // The local sizes are zero; the real ones follow the data and are
        // repeated in the central directory.
        // The records hold positions in this file, however the
        // directory counts its offsets.
        scan.central.load(file, scan.archiveStart);
        const CentralDirectory::Record* r = scan.central.find(static_cast<u32>(headerPosition));
        if (!r) {
            // Without the sizes the next header cannot be found either.
            h.compressedSize = -1;
            h.uncompressedSize = -1;
            fileList.append(entry);
            return false;
        }
        h.dataCrc32 = r->crc;
        h.compressedSize = static_cast<s32>(r->compressedSize);
        h.uncompressedSize = static_cast<s32>(r->uncompressedSize);
    } else if (le32(raw + 18) == Zip64Marker || le32(raw + 22) == Zip64Marker) {
        // Sizes the writer did not know in advance, or forced to Zip64.
        // A field too short for them leaves them unknown, which refuses
        // the entry; only where there is no field at all does the central
        // directory tell them.
        s64 compressedSize = le32(raw + 18), uncompressedSize = le32(raw + 22);
        if (zip64) {
            takeZip64Sizes(zip64, zip64Length, uncompressedSize, compressedSize);
        } else {
            scan.central.load(file, scan.archiveStart);
            const CentralDirectory::Record* r = scan.central.find(static_cast<u32>(headerPosition));
            if (compressedSize == Zip64Marker)
                compressedSize = r ? r->compressedSize : UnknownSize;
            if (uncompressedSize == Zip64Marker)
                uncompressedSize = r ? r->uncompressedSize : UnknownSize;
        }
        // Data running past the end is refused here, whatever the method.
        if (compressedSize > static_cast<s64>(scan.fileSize) - entry.dataPosition)
            compressedSize = UnknownSize;
        h.compressedSize = asPosition(compressedSize);
        h.uncompressedSize = asPosition(uncompressedSize);
    }

    fileList.append(entry);

    // An entry running past the end (or with a negative size) ends the
    // scan; it is refused when opened.
    const s64 dataEnd = static_cast<s64>(entry.dataPosition) + h.compressedSize;
    if (h.compressedSize < 0 || dataEnd > scan.fileSize || !file->seek(static_cast<s32>(dataEnd)))
        return false;

    if (h.generalBitFlag & FlagDataDescriptor) {
        // CRC and the two sizes, with or without a leading signature; the
        // sizes take 8 bytes each when the header has a Zip64 field.
        u8 sig[4] = {};
        const s32 n = file->read(sig, 4);
        const s64 skip = (zip64 ? 20 : 12) + ((n == 4 && le32(sig) == DataDescriptorSignature) ? 4 : 0);
        if (dataEnd + skip > scan.fileSize || !file->seek(static_cast<s32>(dataEnd + skip)))
            return false;
    }
    return file->position() > headerPosition;
}

s32 CZipReader::findFile(const char* fileName)
{
    return findArchiveEntry(fileList, fileName, ignoreCase, ignorePaths);
}

IReadFile* CZipReader::openFile(const char* fileName)
{
    const s32 index = findFile(fileName);
    if (index == -1)
        return nullptr;
    const SZipFileEntry& e = fileList[static_cast<u32>(index)];
    switch (e.header.compressionMethod) {
    case 0:
        return openStored(e);
    case 8:
        return openDeflated(e);
    default:
        os::logMessageWithHint("file has unsupported compression method.", e.lookupName.c_str(), ELL_ERROR);
        return nullptr;
    }
}

IReadFile* CZipReader::openStored(const SZipFileEntry& e)
{
    const SZipFileHeader& h = e.header;
    const s64 end = static_cast<s64>(e.dataPosition) + h.uncompressedSize;
    // A stored entry is its own bytes: a window larger than the stored data
    // would show the next entry's header or run off the file.
    if (h.fileNameLength > MaxNameLength || h.compressedSize < 0 || h.uncompressedSize < 0 ||
        h.uncompressedSize > h.compressedSize || e.dataPosition < 0 || end > file->size() ||
        !file->seek(e.dataPosition)) {
        os::logMessageWithHint("Error decompressing", e.lookupName.c_str(), ELL_ERROR);
        return nullptr;
    }
    return createLimitReadFile(e.lookupName.c_str(), file, h.uncompressedSize);
}

IReadFile* CZipReader::openDeflated(const SZipFileEntry& e)
{
    const SZipFileHeader& h = e.header;
    const s32 csize = h.compressedSize;
    const s32 usize = h.uncompressedSize;
    if (h.fileNameLength > MaxNameLength || csize < 0 || usize < 0 || e.dataPosition < 0 ||
        static_cast<s64>(e.dataPosition) + csize > file->size() || usize > MaxUncompressedSize ||
        static_cast<s64>(usize) > static_cast<s64>(csize) * MaxDeflateRatio + 64) {
        os::logMessageWithHint("Error decompressing", e.lookupName.c_str(), ELL_ERROR);
        return nullptr;
    }

    u8* output = new (std::nothrow) u8[static_cast<size_t>(usize)];
    u8* input = new (std::nothrow) u8[static_cast<size_t>(csize)];
    if (!output || !input) {
        delete[] output;
        delete[] input;
        os::logMessageWithHint("Not enough memory for decompressing", e.lookupName.c_str(), ELL_ERROR);
        return nullptr;
    }

    bool ok = file->seek(e.dataPosition) && file->read(input, csize) == csize;
    if (ok) {
        z_stream stream = {};
        stream.next_in = input;
        stream.avail_in = static_cast<uInt>(csize);
        stream.next_out = output;
        stream.avail_out = static_cast<uInt>(usize);
        ok = inflateInit2(&stream, -MAX_WBITS) == Z_OK;
        if (ok) {
            // Anything but a complete stream of exactly the declared size is
            // damage: never hand out a partly filled buffer.
            const int err = inflate(&stream, Z_FINISH);
            ok = err == Z_STREAM_END && stream.total_out == static_cast<uLong>(usize);
            inflateEnd(&stream);
        }
    }
    delete[] input;
    if (!ok) {
        delete[] output;
        os::logMessageWithHint("Error decompressing", e.lookupName.c_str(), ELL_ERROR);
        return nullptr;
    }
    return makeMemoryReadFile(output, usize, e.storedName.c_str(), true);
}

} // namespace io
} // namespace ulx
