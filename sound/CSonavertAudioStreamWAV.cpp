/*
 * Decodes PCM wave files of 8, 16 or 24 bits with one or two channels. The constructor walks the
 * chunks to "fmt ", checks the format, then walks again from the first chunk to find "data"; a
 * failure on the way drops the reader and leaves it null, which later seeks and reads take as a
 * refusal. dataStart, frameCount and the file's frame size then turn frames into byte positions.
 * The reader's own position is the playing position, so seekToFrame and readFrames share it.
 * 24-bit samples are cut to 16 bits while reading.
 */
#include "sound/CSonavertAudioStreamWAV.h"

#include "sound/IFileReader.h"
#include "sound/svLog.h"
#include "sound/svString.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace sonavert {

namespace {

const char* const GeneralFailure = "Wave file has unknown or not supported format.";

struct STagName
{
    unsigned tag;
    const char* name;
};

// Used for log messages only: being listed does not make a format playable. A tag without an entry
// is logged as a number.
constexpr STagName TagNames[] = {
    {1, "PCM"},
    {2, "MS ADPCM"},
    {5, "IBM CVSD"},
    {6, "ALAW"},
    {7, "MULAW"},
    {16, "OKI ADPCM"},
    {17, "DVI/IMA ADPCM"},
    {18, "MEDIASPACE ADPCM"},
    {19, "SIERRA ADPCM"},
    {20, "G723 ADPCM"},
    {21, "DIGISTD"},
    {22, "DIGIFIX"},
    {23, "DIALOGIC OKI ADPCM"},
    {32, "YAMAHA ADPCM"},
    {33, "SONARC"},
    {34, "DSPGROUP TRUESPEECH"},
    {35, "ECHOSC1"},
    {36, "AUDIOFILE AF36"},
    {37, "APTX"},
    {38, "AUDIOFILE AF10"},
    {48, "DOLBY AC2"},
    {49, "GSM610"},
    {51, "ANTEX ADPCME"},
    {52, "CONTROL RES VQLPC"},
    {53, "CONTROL RES VQLPC"},
    {54, "DIGIADPCM"},
    {55, "CONTROL RES CR10"},
    {56, "NMS VBXADPCM"},
    {57, "CS IMAADPCM"},
    {64, "G721 ADPCM"},
    {80, "MPEG"},
    {82, "RT24"},
    {85, "MPEGLAYER3"},
    {98, "VOXWARE"},
    {257, "IBM mu-law"},
    {258, "IBM a-law"},
    {259, "IBM AVC ADPCM"},
    {512, "CREATIVE ADPCM"},
    {514, "CREATIVE FASTSPEECH8"},
    {515, "CREATIVE FASTSPEECH10"},
    {768, "FM TOWNS SND"},
    {4096, "OLIGSM"},
    {4097, "OLIADPCM"},
    {4098, "OLICELP"},
    {4099, "OLISBC"},
    {4100, "OLIOPR"},
    {65534, "EXTENSIBLE"},
};

unsigned le16(const unsigned char* b)
{
    // The bytes 0x44 0xAC give 0xAC44, which is 44100.
    return b[0] | (unsigned(b[1]) << 8);
}

std::uint32_t le32(const unsigned char* b)
{
    // Each byte is widened to unsigned before the shift, since a top byte of 0x80 or more would
    // not fit a signed int.
    return b[0] | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

// Identifier and size of the next chunk; false unless all 8 bytes came.
bool readChunkHeader(IFileReader* reader, char id[4], std::uint32_t& size)
{
    unsigned char header[8];
    if (reader->read(header, 4) != 4 || reader->read(header + 4, 4) != 4)
        return false;
    std::memcpy(id, header, 4);
    size = le32(header + 4);
    return true;
}

// Skips a chunk's contents. Sizes are unsigned: a skip may only move
// forward and stay within int positions, or a size of 0xFFFFFFF8 taken as
// -8 would land on the same header again and walk forever.
bool skipForward(IFileReader* reader, std::uint32_t size)
{
    const long long position = reader->getPosition();
    if (position < 0 || position + size > INT_MAX)
        return false;
    // The check above bounds size as well as the sum, so the cast keeps its value.
    return reader->seek(static_cast<int>(size), true);
}

void logWithNumber(const char* text, unsigned number)
{
    stringc line(text);
    stringc digits;
    digits.fromInteger(static_cast<int>(number));
    line.appendString(digits);
    sv_internal::logMessage(line.c_str(), 0);
}

} // namespace

const char* waveFormatTagName(unsigned tag)
{
    for (const STagName& entry : TagNames)
        if (entry.tag == tag)
            return entry.name;
    return nullptr;
}

CSonavertAudioStreamWAV::CSonavertAudioStreamWAV(IFileReader* reader) : reader(reader)
{
    if (!reader)
        return;
    reader->grab();
    // The format fields are cleared on failure because readHeader may have filled some before a
    // later step failed.
    if (!readHeader()) {
        reader->drop();
        this->reader = nullptr;
        channelCount = frameCount = sampleRate = 0;
    }
}

CSonavertAudioStreamWAV::~CSonavertAudioStreamWAV()
{
    if (reader)
        reader->drop();
}

bool CSonavertAudioStreamWAV::readHeader()
{
    // Zeroed so that a short read fails the comparisons below instead of comparing leftover
    // memory.
    unsigned char words[12] = {};
    reader->read(words, 12);
    if (std::memcmp(words, "RIFF", 4) != 0 || le32(words + 4) == 0 || std::memcmp(words + 8, "WAVE", 4) != 0) {
        sv_internal::logMessage("Unknown wave header in file", 0);
        return false;
    }
    for (;;) {
        char id[4];
        std::uint32_t size = 0;
        if (!readChunkHeader(reader, id, size)) {
            sv_internal::logMessage(GeneralFailure, 0);
            return false;
        }
        // A "fmt " chunk of less than 16 bytes is skipped like an unknown one, and the search goes
        // on.
        if (std::memcmp(id, "fmt ", 4) == 0 && size > 15)
            return readFormatChunk(size);
        if (!skipForward(reader, size)) {
            sv_internal::logMessage(GeneralFailure, 0);
            return false;
        }
    }
}

bool CSonavertAudioStreamWAV::readFormatChunk(unsigned chunkSize)
{
    unsigned char fields[16];
    if (reader->read(fields, 16) != 16) {
        sv_internal::logMessage(GeneralFailure, 0);
        return false;
    }
    // Little-endian fields: tag at 0, channels at 2, rate at 4, bits at 14. Bytes 8 to 13 are not
    // used; the frame size is worked out from bits and channels instead.
    const unsigned tag = le16(fields);
    const unsigned channels = le16(fields + 2);
    const std::uint32_t rate = le32(fields + 4);
    const unsigned bits = le16(fields + 14);

    // Tag 65534 is refused here too, whatever sample type its extension names.
    if (tag != 1) {
        stringc line("Wave file has an unsupported format: ");
        if (const char* name = waveFormatTagName(tag)) {
            line.appendText(name);
        } else {
            stringc digits;
            digits.fromInteger(static_cast<int>(tag));
            line.appendString(digits);
        }
        line.appendText(" (only PCM supported currently)");
        sv_internal::logMessage(line.c_str(), 0);
        sv_internal::logMessage(GeneralFailure, 0);
        return false;
    }
    if (bits != 8 && bits != 16 && bits != 24) {
        logWithNumber("Wave file has an unsupported bits per sample size: ", bits);
        sv_internal::logMessage(GeneralFailure, 0);
        return false;
    }
    if (channels > 2) {
        logWithNumber("Wave file has an unsupported amount of channels 2 channels: ", channels);
        sv_internal::logMessage(GeneralFailure, 0);
        return false;
    }
    // No channels gives no frames, and every position conversion and the
    // resampler's step divide by the rate.
    if (channels == 0 || rate == 0 || rate > INT_MAX) {
        sv_internal::logMessage(GeneralFailure, 0);
        return false;
    }
    channelCount = static_cast<int>(channels);
    sampleRate = static_cast<int>(rate);
    // 24-bit sound is announced as 16-bit because that is what readFrames delivers; is24Bit
    // remembers the layout in the file.
    sampleFormat = bits == 8 ? ESF_U8 : ESF_S16;
    is24Bit = bits == 24;

    // The caller passes 16 or more, so the subtraction cannot wrap: a 40-byte chunk skips another
    // 24. findDataChunk seeks anew, so this step serves to refuse a chunk size that leads out of
    // range.
    if (!skipForward(reader, chunkSize - 16)) {
        sv_internal::logMessage(GeneralFailure, 0);
        return false;
    }
    return findDataChunk();
}

// A second walk from the first chunk, so that a "data" chunk before
// "fmt " is found as well.
bool CSonavertAudioStreamWAV::findDataChunk()
{
    // Position 12 follows "RIFF", the size and "WAVE", where the first chunk header starts.
    if (reader->seek(12, false)) {
        for (;;) {
            char id[4];
            std::uint32_t size = 0;
            if (!readChunkHeader(reader, id, size))
                break;
            if (std::memcmp(id, "data", 4) == 0) {
                dataStart = reader->getPosition();
                // Writers into pipes declare 0xFFFFFFFF and truncated files
                // declare more than they hold: count only what is there.
                const long long present = static_cast<long long>(reader->getSize()) - dataStart;
                const long long bytes = present < static_cast<long long>(size) ? present : size;
                // With 16-bit stereo, 1000 bytes declared and 402 present, 402 / 4 gives 100
                // frames and the odd 2 bytes are ignored. The divisor is never 0, because
                // readFormatChunk has set one or two channels by now.
                frameCount = bytes > 0 ? static_cast<int>(bytes / fileBytesPerFrame()) : 0;
                return true;
            }
            if (!skipForward(reader, size))
                break;
        }
    }
    sv_internal::logMessage("Wave file has no data chunk.", 0);
    return false;
}

int CSonavertAudioStreamWAV::fileBytesPerFrame() const
{
    // Bytes per frame in the file, not in the caller's buffer: 24-bit stereo takes 6 here but 4
    // once delivered.
    return (is24Bit ? 3 : (sampleFormat == ESF_U8 ? 1 : 2)) * channelCount;
}

SStreamFormat CSonavertAudioStreamWAV::getFormat()
{
    SStreamFormat format;
    format.channelCount = channelCount;
    format.frameCount = frameCount;
    format.sampleRate = sampleRate;
    format.sampleFormat = sampleFormat;
    return format;
}

bool CSonavertAudioStreamWAV::seekToFrame(int frame)
{
    if (!reader)
        return false;
    // Negative frames go to the start. With data at 44 and 16-bit stereo, frame 100 lies at 44 +
    // 400 = 444. The target is not compared with frameCount; readFrames deals with a position past
    // the data.
    const long long target = dataStart + (frame > 0 ? static_cast<long long>(frame) * fileBytesPerFrame() : 0);
    if (target > INT_MAX)
        return false;
    return reader->seek(static_cast<int>(target), false);
}

bool CSonavertAudioStreamWAV::isSeekable()
{
    return true;
}

int CSonavertAudioStreamWAV::readFrames(void* buffer, int count)
{
    if (!reader || !buffer || count <= 0)
        return 0;
    const int bytesPerFrame = fileBytesPerFrame();
    // Reading stops at the end of the data chunk, so chunks that follow it are not played as
    // sound.
    const long long end = dataStart + static_cast<long long>(frameCount) * bytesPerFrame;
    // After a seek beyond the data nothing is left, never a negative amount.
    const long long left = end - reader->getPosition();
    // Computed in 64 bits, since count times the frame size may exceed int. Once limited to what
    // is left it fits again.
    long long wanted = static_cast<long long>(count) * bytesPerFrame;
    if (wanted > left)
        wanted = left;
    if (wanted <= 0)
        return 0;
    // readFrames24 answers in file bytes, so the same division gives frames although fewer bytes
    // were stored.
    if (is24Bit)
        return readFrames24(static_cast<unsigned char*>(buffer), static_cast<int>(wanted)) / bytesPerFrame;
    const int got = reader->read(buffer, static_cast<int>(wanted));
    return got > 0 ? got / bytesPerFrame : 0;
}

// Reads byteCount file bytes of 24-bit samples and stores the upper two
// bytes of each sample that came whole; answers the file bytes read.
int CSonavertAudioStreamWAV::readFrames24(unsigned char* target, int byteCount)
{
    // Whole frames of one or two channels, and whole samples.
    unsigned char block[6 * 1024];
    int total = 0;
    while (total < byteCount) {
        // 1500 stereo frames are 9000 bytes, read as 6144 and then 2856. Both are multiples of 6,
        // so no frame is split between full blocks.
        const int asked = byteCount - total < static_cast<int>(sizeof block) ? byteCount - total
                                                                             : static_cast<int>(sizeof block);
        const int got = reader->read(block, asked);
        if (got <= 0)
            break;
        const int samples = got / 3;
        for (int s = 0; s < samples; ++s) {
            // The lowest byte comes first in the file and is dropped: 56 34 12 (hex) is stored as
            // 34 12, turning 0x123456 into 0x1234.
            target[2 * s] = block[3 * s + 1];
            target[2 * s + 1] = block[3 * s + 2];
        }
        // The target moves 2 bytes per sample while total counts 3, so the two must not be mixed.
        target += 2 * samples;
        total += got;
        // A short read may end inside a sample; reading on would start the next block in
        // mid-sample and shift all that follows.
        if (got < asked)
            break;
    }
    return total;
}

} // namespace sonavert
