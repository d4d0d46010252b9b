/*
 * Reads a little-endian stream of nested chunks, each a tag and a length followed by its content,
 * and supplies the primitive values stored inside them. Reads are held back by both the file's
 * size and a movable limit, and a value that cannot be read whole is replaced by a default, so
 * damaged input yields partial results. Chunk lengths are clamped as headers are read, and the
 * skip methods only move forward, which keeps loops over chunks advancing. A read that comes up
 * short or a failed seek marks the stream exhausted, and nextSubChunk then ends such loops.
 */
#include "player/CKestoDeserializer.h"

#include "foundation/device/OstriluxDevice.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "player/KestoChunks.h"
#include "sound/ISoundEngine.h"

#include <cstring>
#include <new>

using namespace ulx;

namespace {

// Two bytes of tag and four bytes of length.
constexpr s32 chunkHeaderSize = 6;

} // namespace

CKestoDeserializer::CKestoDeserializer(io::IReadFile* file, OstriluxDevice* device, sonavert::ISoundEngine* soundEngine)
    : File(file), Device(device), SoundEngine(soundEngine)
{
    setDebugName("CKestoDeserializer");
    if (File)
        File->addReference();
    if (Device)
        Device->addReference();
    if (SoundEngine)
        SoundEngine->grab();
}

CKestoDeserializer::~CKestoDeserializer()
{
    if (SoundEngine)
        SoundEngine->drop();
    if (Device)
        Device->releaseReference();
    if (File)
        File->releaseReference();
}

// ---- low level --------------------------------------------------------------

void CKestoDeserializer::reportTruncated()
{
    // Once per reader: a cut stream would otherwise report every value after.
    if (TruncationReported)
        return;
    TruncationReported = true;
    os::logMessageWithHint("Scene stream ends inside a value, keeping what was read",
                           File ? File->fileName() : "", ELL_WARNING);
}

// Succeeds only when all the bytes arrive. On failure the buffer may be partly filled, so callers
// either discard it or zero it beforehand.
bool CKestoDeserializer::readExactly(void* buffer, s32 count)
{
    if (count <= 0)
        return true;
    if (!File)
        return false;
    // A value cut by the limit still consumes the bytes before it, so that
    // every loop over a stream moves on.
    s32 wanted = count;
    if (ReadLimit != INT32_MAX) {
        const s32 allowed = bytesBefore(ReadLimit);
        wanted = count < allowed ? count : allowed;
    }
    const s32 got = File->read(buffer, wanted);
    // Only the file falling short marks the stream exhausted. If the limit allows 2 of 4 bytes and
    // both arrive, the call fails but reading can continue beyond that limit later.
    if (got < wanted)
        Exhausted = true;
    if (got != count) {
        reportTruncated();
        return false;
    }
    return true;
}

// Unlike readExactly, hands back however many bytes were read, so a caller can use a partial
// block. A failed read counts as 0.
s32 CKestoDeserializer::readData(void* buffer, s32 count)
{
    if (!File || count <= 0)
        return 0;
    const s32 allowed = ReadLimit != INT32_MAX ? bytesBefore(ReadLimit) : count;
    const s32 wanted = count < allowed ? count : allowed;
    const s32 got = File->read(buffer, wanted);
    if (got < wanted)
        Exhausted = true;
    if (got < count)
        reportTruncated();
    return got < 0 ? 0 : got;
}

s32 CKestoDeserializer::position() const
{
    return File ? File->position() : 0;
}

bool CKestoDeserializer::isEndOfFile() const
{
    // A file that delivers less than its size promises (a document window
    // reaching past the executable) ends where its data ends.
    return !File || Exhausted || File->position() >= File->size();
}

// Takes the nearest of the given end, the file size and the read limit, and never answers less
// than 0. With end 300, size 250, limit 200 and position 180, the answer is 20.
s32 CKestoDeserializer::bytesBefore(s32 end) const
{
    if (!File)
        return 0;
    const s32 size = File->size();
    if (end > size)
        end = size;
    if (end > ReadLimit)
        end = ReadLimit;
    const s32 pos = File->position();
    return end > pos ? end - pos : 0;
}

// ---- framing ----------------------------------------------------------------

bool CKestoDeserializer::readHeader(s32& version)
{
    char magic[4] = {};
    if (!readExactly(magic, 4))
        return false;
    // Both spellings of the signature are accepted; version stays untouched when neither matches.
    if (std::memcmp(magic, "ksto", 4) != 0 && std::memcmp(magic, "kstO", 4) != 0)
        return false;
    u8 digits[4] = {};
    // The result is not checked: the zeroed buffer leaves missing bytes at 0, and a stream cut
    // here still counts as having a valid signature.
    readExactly(digits, 4);
    std::memcpy(&version, digits, sizeof version);
    u8 reserved[4];
    readExactly(reserved, 4);
    return true;
}

u16 CKestoDeserializer::readChunkHeader()
{
    // Zeroed so that a cut header gives a defined tag and length.
    u8 bytes[chunkHeaderSize] = {};
    const s32 headerStart = position();
    if (File)
        readExactly(bytes, chunkHeaderSize);
    // Less than 6 when the header was cut; unreadChunkHeader steps back by exactly this much.
    LastHeaderBytes = position() - headerStart;
    // The low byte comes first: 0x34 0x12 gives the tag 0x1234.
    const u16 tag = static_cast<u16>(bytes[0] | (bytes[1] << 8));
    s32 length = static_cast<s32>(u32At(bytes + 2));
    const s32 contentStart = position();
    // INT32_MAX sets no end of its own, so the file size and the current read limit decide. With
    // 50 bytes left, a stored length of 80 becomes 50.
    const s32 remaining = bytesBefore(INT32_MAX);
    // A length that points backwards or past the file would make the
    // enclosing loop go round again or read beyond what exists.
    if (length < 0) {
        os::logMessageWithHint("Scene stream chunk with a negative length, taken as empty",
                               File ? File->fileName() : "", ELL_WARNING);
        length = 0;
    } else if (length > remaining) {
        os::logMessageWithHint("Scene stream chunk runs past the end of the file, cut there",
                               File ? File->fileName() : "", ELL_WARNING);
        length = remaining;
    }
    LastChunkLength = length;
    // Overwritten by every header read, nested ones included. To leave an outer chunk after
    // reading its children, keep its end and use skipTo.
    CurrentChunkEnd = contentStart + length;
    return tag;
}

void CKestoDeserializer::skipChunk()
{
    // Never seeks backwards, so content already read past the end is not read twice. A failed seek
    // counts as the end of the stream, or a loop would read the same place again.
    if (File && CurrentChunkEnd > File->position() && !File->seek(CurrentChunkEnd))
        Exhausted = true;
}

void CKestoDeserializer::skipTo(s32 end)
{
    if (!File)
        return;
    const s32 size = File->size();
    if (end > size)
        end = size;
    if (end > File->position() && !File->seek(end))
        Exhausted = true;
}

// Can only tighten: with a limit of 200, asking for 300 keeps 200. An inner chunk therefore cannot
// read beyond its parent. The earlier limit is returned so that the caller can remember it.
s32 CKestoDeserializer::limitReads(s32 end)
{
    const s32 previous = ReadLimit;
    if (end < ReadLimit)
        ReadLimit = end;
    return previous;
}

void CKestoDeserializer::unreadChunkHeader()
{
    // A header cut by the end of the file is given back only as far as it
    // was read.
    if (File && LastHeaderBytes > 0 && File->position() >= LastHeaderBytes && File->seek(-LastHeaderBytes, true))
        Exhausted = false;
    // A second call in a row then does nothing, since only the latest header can be given back.
    LastHeaderBytes = 0;
}

// Lifts the exhausted mark only if the seek worked. The read limit and nesting depth stay as they
// are.
void CKestoDeserializer::rewind()
{
    if (File && File->seek(0))
        Exhausted = false;
}

// Leaves tag unchanged when it answers false, which happens at the given end or when the stream is
// used up.
bool CKestoDeserializer::nextSubChunk(s32 end, u16& tag)
{
    if (isEndOfFile() || position() >= end)
        return false;
    tag = readChunkHeader();
    return true;
}

// Counts a level only when it answers true, so leaveNesting belongs after a successful call alone;
// otherwise the depth would drop too far and the bound would loosen.
bool CKestoDeserializer::enterNesting()
{
    if (NestingDepth >= maxNestingDepth) {
        os::logMessageWithHint("Scene stream nests its chunks too deeply, skipping the rest",
                               File ? File->fileName() : "", ELL_WARNING);
        return false;
    }
    ++NestingDepth;
    return true;
}

void CKestoDeserializer::leaveNesting()
{
    if (NestingDepth > 0)
        --NestingDepth;
}

// ---- primitives -------------------------------------------------------------

s32 CKestoDeserializer::readInt()
{
    u8 b[4];
    return readExactly(b, 4) ? static_cast<s32>(u32At(b)) : 0;
}

f32 CKestoDeserializer::readFloat()
{
    u8 b[4];
    return readExactly(b, 4) ? f32At(b) : 0.0f;
}

u8 CKestoDeserializer::readByte()
{
    u8 b = 0;
    return readExactly(&b, 1) ? b : 0;
}

bool CKestoDeserializer::readBool()
{
    u8 b = 0;
    return readExactly(&b, 1) && b != 0;
}

core::vector2df CKestoDeserializer::readVector2()
{
    // All components are fetched in one read, so a cut vector becomes (0, 0) as a whole, never
    // half read.
    u8 b[8];
    if (!readExactly(b, 8))
        return core::vector2df(0, 0);
    return core::vector2df(f32At(b), f32At(b + 4));
}

core::vector3df CKestoDeserializer::readVector3()
{
    u8 b[12];
    if (!readExactly(b, 12))
        return core::vector3df(0, 0, 0);
    return core::vector3df(f32At(b), f32At(b + 4), f32At(b + 8));
}

core::aabbox3df CKestoDeserializer::readBox()
{
    u8 b[24];
    // The fallback is a box of side 2 around the origin, not an empty one.
    if (!readExactly(b, 24))
        return core::aabbox3df(-1, -1, -1, 1, 1, 1);
    return core::aabbox3df(f32At(b), f32At(b + 4), f32At(b + 8), f32At(b + 12), f32At(b + 16), f32At(b + 20));
}

video::SColorf CKestoDeserializer::readColorf()
{
    u8 b[16];
    if (!readExactly(b, 16))
        return video::SColorf(0, 0, 0, 1);
    return video::SColorf(f32At(b), f32At(b + 4), f32At(b + 8), f32At(b + 12));
}

// On a cut length, an oversized count or a failed allocation, target keeps its earlier value.
void CKestoDeserializer::readString(core::stringc& target)
{
    u8 b[4] = {};
    if (!readExactly(b, 4))
        return;
    u32 count = u32At(b);
    // The limit judges the stored count; the data is then not skipped.
    if (count > maxStringLength) {
        os::logMessageWithHint("Scene stream string longer than 100 MiB, left out",
                               File ? File->fileName() : "", ELL_WARNING);
        return;
    }
    const u32 available = static_cast<u32>(bytesBefore(ReadLimit));
    // A string cut by the limit or the file is kept as far as it goes: a count of 40 with 25 bytes
    // available reads 25.
    if (count > available) {
        reportTruncated();
        count = available;
    }
    // Names and paths are short: they are read on the stack.
    char small[256];
    // One byte is kept for the terminator, so 255 characters still fit on the stack and 256 take a
    // heap block of 257.
    char* text = count < sizeof small ? small : new (std::nothrow) char[count + 1];
    if (!text)
        return;
    const s32 got = count ? File->read(text, static_cast<s32>(count)) : 0;
    if (got < static_cast<s32>(count))
        Exhausted = true;
    // Terminates after the bytes that really arrived; a failed read gives an empty string.
    text[got > 0 ? got : 0] = 0;
    // Only a pointer is passed, so a zero byte within the data ends the string there.
    target = text;
    if (text != small)
        delete[] text;
}
