#include "sound/CSonavertAudioStreamOGG.h"

#include "sound/IFileReader.h"

#include <climits>
#include <cstdint>
#include <cstdio>

namespace sonavert {

namespace {

size_t readCallback(void* buffer, size_t size, size_t count, void* source)
{
    if (size == 0 || count == 0)
        return 0;
    const size_t bytes = count > static_cast<size_t>(INT_MAX) / size ? static_cast<size_t>(INT_MAX) : size * count;
    const int got = static_cast<IFileReader*>(source)->read(buffer, static_cast<int>(bytes));
    return got > 0 ? static_cast<size_t>(got) / size : 0;
}

// vorbisfile takes -1 as a failed seek and anything else as success.
// Targets outside the reader's int positions fail instead of being cut to
// their low 32 bits, which would land somewhere else in the file.
int seekCallback(void* source, ogg_int64_t offset, int whence)
{
    auto* reader = static_cast<IFileReader*>(source);
    long long target;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = reader->getPosition() + static_cast<long long>(offset);
        break;
    case SEEK_END:
        target = reader->getSize() + static_cast<long long>(offset);
        break;
    default:
        return -1;
    }
    if (offset > INT_MAX || offset < INT_MIN || target < 0 || target > INT_MAX)
        return -1;
    return reader->seek(static_cast<int>(target), false) ? 0 : -1;
}

// The stream drops the reader itself.
int closeCallback(void*)
{
    return 0;
}

long tellCallback(void* source)
{
    return static_cast<IFileReader*>(source)->getPosition();
}

} // namespace

CSonavertAudioStreamOGG::CSonavertAudioStreamOGG(IFileReader* reader) : reader(reader)
{
    if (!reader)
        return;
    reader->grab();
    const ov_callbacks callbacks = {readCallback, seekCallback, closeCallback, tellCallback};
    if (ov_open_callbacks(reader, &decoder, nullptr, 0, callbacks) != 0) {
        reader->drop();
        this->reader = nullptr;
        return;
    }
    const vorbis_info* info = ov_info(&decoder, -1);
    // Nothing can be read from a cleared decoder; a rate beyond int would
    // turn negative.
    if (!info || info->channels < 1 || info->rate < 1 || info->rate > INT_MAX) {
        ov_clear(&decoder);
        reader->drop();
        this->reader = nullptr;
        return;
    }
    channelCount = info->channels;
    sampleRate = static_cast<int>(info->rate);
    frameCount = countFrames();
}

CSonavertAudioStreamOGG::~CSonavertAudioStreamOGG()
{
    if (!reader)
        return;
    ov_clear(&decoder);
    reader->drop();
}

bool CSonavertAudioStreamOGG::sameFormat(const vorbis_info* info) const
{
    return info && info->channels == channelCount && info->rate == sampleRate;
}

// The frames readFrames delivers: the links from the first up to one that
// changes format. Beyond int, or unknown (a reader that cannot seek), -1.
int CSonavertAudioStreamOGG::countFrames()
{
    const long links = ov_streams(&decoder);
    long long total = 0;
    for (long link = 0; link < links && sameFormat(ov_info(&decoder, link)); ++link) {
        const ogg_int64_t frames = ov_pcm_total(&decoder, static_cast<int>(link));
        if (frames < 0)
            return -1;
        total += frames;
        if (total > INT_MAX)
            return -1;
    }
    return links > 0 ? static_cast<int>(total) : -1;
}

SStreamFormat CSonavertAudioStreamOGG::getFormat()
{
    SStreamFormat format;
    format.channelCount = channelCount;
    format.frameCount = frameCount;
    format.sampleRate = sampleRate;
    format.sampleFormat = sampleFormat;
    return format;
}

bool CSonavertAudioStreamOGG::seekToFrame(int frame)
{
    if (!reader || ov_pcm_tell(&decoder) == 0)
        return false;
    return ov_pcm_seek(&decoder, frame) == 0;
}

bool CSonavertAudioStreamOGG::isSeekable()
{
    return true;
}

int CSonavertAudioStreamOGG::readFrames(void* buffer, int count)
{
    if (!reader || !buffer || count <= 0)
        return 0;
    const int bytesPerFrame = channelCount * 2;
    char* target = static_cast<char*>(buffer);
    int delivered = 0;
    int errors = 0;
    while (delivered < count) {
        if (!sameFormat(ov_info(&decoder, -1)))
            break;
        // Only the room that is left: after a short read the full request
        // would run past the caller's buffer.
        long long room = static_cast<long long>(count - delivered) * bytesPerFrame;
        if (room > INT_MAX)
            room = INT_MAX - INT_MAX % bytesPerFrame;
        int link = -1;
        const long got = ov_read(&decoder, target + static_cast<long long>(delivered) * bytesPerFrame,
                                 static_cast<int>(room), 0, 2, 1, &link);
        if (got == 0)
            break;
        if (got < 0) {
            if (++errors >= count - delivered)
                break;
            continue;
        }
        // One read can cross into the next link of a chained file: data of
        // another format is dropped, not passed on as this one.
        if (!sameFormat(ov_info(&decoder, link)))
            break;
        delivered += static_cast<int>(got / bytesPerFrame);
    }
    return delivered;
}

} // namespace sonavert
