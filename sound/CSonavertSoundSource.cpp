/*
 * Turns a registered name, memory block, block of raw frames or alias into sounds the engine can
 * play. The work meets in load: it reuses samples that are already decoded, otherwise takes a
 * reader from openReader, lets the engine find a stream for it, records the format and then
 * decodes the whole file or leaves it streaming. The memory source changes only where the reader
 * comes from, the raw frame source fills its samples at construction so that load never needs a
 * reader, and the alias forwards data questions to its target. Questions about the format trigger
 * a first load through the engine while the format is unknown.
 */
#include "sound/CSonavertSoundSource.h"

#include "sound/CMemoryReadFile.h"
#include "sound/CSonavertBufferedSamples.h"
#include "sound/CSonavertSound.h"
#include "sound/CSonavertSoundEngine.h"
#include "sound/IAudioStream.h"
#include "sound/IFileSystem.h"
#include "sound/svLog.h"

#include <climits>
#include <cstring>

namespace sonavert {

namespace {

// Beyond this a source in automatic mode is streamed.
constexpr long long AutoStreamBytes = 512000;

} // namespace

CSonavertSoundSource::CSonavertSoundSource(const char* name, EStreamMode streamMode, CSonavertSoundEngine* engine)
    : name(name), streamMode(streamMode), engine(engine)
{
}

CSonavertSoundSource::~CSonavertSoundSource()
{
    if (samples)
        samples->drop();
}

const char* CSonavertSoundSource::getName()
{
    return name.c_str();
}

void CSonavertSoundSource::setStreamMode(EStreamMode mode)
{
    streamMode = mode;
}

EStreamMode CSonavertSoundSource::getStreamMode()
{
    return streamMode;
}

int CSonavertSoundSource::getPlayLength()
{
    ensureFormatKnown();
    // An unknown length (negative frame count) or a format that could not be found out gives -1.
    if (format.channelCount <= 0 || format.sampleRate <= 0 || format.frameCount < 0)
        return -1;
    // In double because the product would overflow an int from 2147484 frames on, about 49 seconds
    // at 44100 Hz. 66150 frames at 44100 Hz give 1500 ms.
    return static_cast<int>(static_cast<double>(format.frameCount) * 1000.0 / format.sampleRate);
}

SStreamFormat CSonavertSoundSource::getFormat()
{
    ensureFormatKnown();
    return format;
}

bool CSonavertSoundSource::isSeekable()
{
    // load sets the flag from the stream. A raw frame source never gets that far and keeps the
    // initial true.
    ensureFormatKnown();
    return seekable;
}

void CSonavertSoundSource::setDefaultVolume(float volume)
{
    defaultVolume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
}

float CSonavertSoundSource::getDefaultVolume()
{
    return defaultVolume;
}

void CSonavertSoundSource::setDefaultMinDistance(float distance)
{
    defaultMinDistance = distance;
}

float CSonavertSoundSource::getDefaultMinDistance()
{
    // Zero or less means not set. The engine is asked on each call, so a later change of its
    // default reaches this source too; a detached source answers with the engine's own initial
    // value.
    if (defaultMinDistance > 0.0f)
        return defaultMinDistance;
    return engine ? engine->defaultMinDistance() : 1.0f;
}

void CSonavertSoundSource::setDefaultMaxDistance(float distance)
{
    defaultMaxDistance = distance;
}

float CSonavertSoundSource::getDefaultMaxDistance()
{
    if (defaultMaxDistance > 0.0f)
        return defaultMaxDistance;
    return engine ? engine->defaultMaxDistance() : 1.0e9f;
}

void CSonavertSoundSource::forceReload()
{
    // load takes a non-null pointer as already decoded, so clearing it is what makes the next load
    // open the file again. Format and stream mode stay as they were, and getSampleData gives null
    // until that load.
    if (samples) {
        samples->drop();
        samples = nullptr;
    }
}

void CSonavertSoundSource::setForcedStreamingThreshold(int bytes)
{
    forcedStreamingThreshold = bytes;
}

int CSonavertSoundSource::getForcedStreamingThreshold()
{
    return forcedStreamingThreshold;
}

void* CSonavertSoundSource::getSampleData()
{
    // Null for a streamed source, as only a whole decode fills the samples.
    ensureFormatKnown();
    return samples ? samples->samples : nullptr;
}

void CSonavertSoundSource::preload(sv_internal::io::IFileSystem* fileSystem)
{
    // Without create no sound is made: a short file ends up decoded in samples, a streamed one
    // only has its format and mode settled.
    load(false, fileSystem, false, false, false, 0.0f, 0.0f);
}

CSonavertSound* CSonavertSoundSource::createSound(sv_internal::io::IFileSystem* fileSystem, bool looped, bool is3D,
                                                  bool effects, float minDistance, float maxDistance)
{
    return load(true, fileSystem, looped, is3D, effects, minDistance, maxDistance);
}

IFileReader* CSonavertSoundSource::openReader(sv_internal::io::IFileSystem* fileSystem)
{
    return fileSystem ? fileSystem->openFile(name.c_str()) : nullptr;
}

CSonavertSound* CSonavertSoundSource::load(bool create, sv_internal::io::IFileSystem* fileSystem, bool looped,
                                           bool is3D, bool effects, float minDistance, float maxDistance)
{
    if (!engine)
        return nullptr;
    // Decoded once, the same samples serve each later sound, and no file is opened.
    if (samples)
        return create ? engine->createBufferedSound(samples, this, looped, is3D, minDistance, maxDistance, effects)
                      : nullptr;

    IFileReader* reader = openReader(fileSystem);
    if (!reader) {
        sv_internal::logMessageDetail("Could not open sound file", name.c_str(), 0);
        return nullptr;
    }
    IAudioStream* stream = engine->openAudioStream(reader);
    if (!stream) {
        reader->drop();
        return nullptr;
    }
    // Recorded before the mode is chosen and also on a preload, so ensureFormatKnown has nothing
    // left to do afterwards.
    format = stream->getFormat();
    seekable = stream->isSeekable();

    // 64-bit: a frame count from a file times the frame size overflows an
    // int from 537 million 16-bit stereo frames on.
    const long long bytes = CSonavertBufferedSamples::byteSizeOf(format);
    // Automatic mode is settled for good by the first load. 128000 frames of 16-bit stereo are
    // exactly 512000 bytes and are decoded whole; one frame more is streamed. An unknown length is
    // streamed because no block can be sized for it.
    if (streamMode == ESM_AUTO) {
        streamMode = format.frameCount < 0 || bytes > AutoStreamBytes ? ESM_STREAM : ESM_NO_STREAM;
    } else if (streamMode == ESM_NO_STREAM) {
        // A whole decode needs a block whose size an int can hold.
        const bool overThreshold = forcedStreamingThreshold > 0 && forcedStreamingThreshold < bytes;
        // A threshold of zero or less switches that test off. With the initial 2000000, 500000
        // frames of 16-bit stereo are still decoded whole and 500001 are streamed. The new mode is
        // kept for later loads.
        if (format.frameCount < 0 || overThreshold || bytes > INT_MAX) {
            sv_internal::logMessageDetail("No streaming was specified, but forcing to play sound streamed (See "
                                          "ISoundSource::setForcedStreamingThreshold)",
                                          name.c_str(), 0);
            streamMode = ESM_STREAM;
        }
    }

    CSonavertSound* sound = nullptr;
    if (streamMode != ESM_STREAM) {
        samples = new CSonavertBufferedSamples(format, nullptr);
        if (samples->samples) {
            const int read = stream->readFrames(samples->samples, format.frameCount);
            // A file may hold fewer frames than it claims. If 1000 are announced and 900 decoded,
            // both counts become 900, so that neither playback nor getPlayLength runs past the
            // real data.
            if (read >= 0 && read < format.frameCount) {
                samples->frameCount = read;
                format.frameCount = read;
            }
        } else {
            // With no block to decode into, the count must be zero so that no frame is read
            // through the null pointer.
            samples->frameCount = 0;
        }
        if (create)
            sound = engine->createBufferedSound(samples, this, looped, is3D, minDistance, maxDistance, effects);
    } else if (create) {
        sound = engine->createStreamSound(stream, this, looped, is3D, minDistance, maxDistance, effects);
    }
    // The references taken here are given back whether or not a sound was made, the stream before
    // the reader it reads from.
    stream->drop();
    reader->drop();
    return sound;
}

void CSonavertSoundSource::ensureFormatKnown()
{
    // A channel count of zero stands for a format not yet known. When the load fails it stays
    // zero, so the next question tries again.
    if (format.channelCount != 0 || !engine)
        return;
    if (ISound* sound = engine->playSource2D(this, false, true, false, false)) {
        // The sound was started paused, so nothing is heard. stop ends it in the engine, drop
        // gives back the reference the play returned.
        sound->stop();
        sound->drop();
    }
}

CSonavertMemorySoundSource::CSonavertMemorySoundSource(const void* block, int blockSize, const char* name,
                                                       bool copy, CSonavertSoundEngine* engine)
    : CSonavertSoundSource(name, ESM_NO_STREAM, engine), data(static_cast<const unsigned char*>(block)),
      size(blockSize < 0 ? 0 : blockSize), copied(copy)
{
    // From here data points to the source's own block, which the destructor frees because copied
    // is set. A null block is left null, which delete[] accepts.
    if (copy && data) {
        auto* own = new unsigned char[static_cast<size_t>(size)];
        std::memcpy(own, block, static_cast<size_t>(size));
        data = own;
    }
}

CSonavertMemorySoundSource::~CSonavertMemorySoundSource()
{
    if (copied)
        delete[] data;
}

IFileReader* CSonavertMemorySoundSource::openReader(sv_internal::io::IFileSystem*)
{
    // Each load gets a fresh reader and drops it itself. The name goes along because
    // openAudioStream first tries the loaders that accept the file name.
    return new sv_internal::io::CMemoryReadFile(data, size, name.c_str(), false);
}

CSonavertSoundSourceAlias::CSonavertSoundSourceAlias(ISoundSource* target, const char* aliasName,
                                                     CSonavertSoundEngine* engine)
    : CSonavertSoundSource(aliasName, ESM_AUTO, engine), target(target)
{
    // The reference keeps the target alive as long as the alias, even after the engine has removed
    // the target.
    if (target)
        target->grab();
}

CSonavertSoundSourceAlias::~CSonavertSoundSourceAlias()
{
    if (target)
        target->drop();
}

void CSonavertSoundSourceAlias::setStreamMode(EStreamMode mode)
{
    if (target)
        target->setStreamMode(mode);
}

EStreamMode CSonavertSoundSourceAlias::getStreamMode()
{
    return target ? target->getStreamMode() : ESM_AUTO;
}

int CSonavertSoundSourceAlias::getPlayLength()
{
    return target ? target->getPlayLength() : -1;
}

SStreamFormat CSonavertSoundSourceAlias::getFormat()
{
    return target ? target->getFormat() : SStreamFormat();
}

bool CSonavertSoundSourceAlias::isSeekable()
{
    return target ? target->isSeekable() : false;
}

void CSonavertSoundSourceAlias::forceReload()
{
    if (target)
        target->forceReload();
}

void CSonavertSoundSourceAlias::setForcedStreamingThreshold(int bytes)
{
    if (target)
        target->setForcedStreamingThreshold(bytes);
}

int CSonavertSoundSourceAlias::getForcedStreamingThreshold()
{
    return target ? target->getForcedStreamingThreshold() : 0;
}

void* CSonavertSoundSourceAlias::getSampleData()
{
    return target ? target->getSampleData() : nullptr;
}

void CSonavertSoundSourceAlias::preload(sv_internal::io::IFileSystem* fileSystem)
{
    if (target)
        target->preload(fileSystem);
}

CSonavertSound* CSonavertSoundSourceAlias::createSound(sv_internal::io::IFileSystem* fileSystem, bool looped,
                                                       bool is3D, bool effects, float minDistance,
                                                       float maxDistance)
{
    // The target's load passes its own this to the engine, so the sound names the target and
    // shares its decoded samples. The distances go through unchanged, and an alias of an alias
    // follows the chain down.
    return target ? target->createSound(fileSystem, looped, is3D, effects, minDistance, maxDistance) : nullptr;
}

CSonavertPurePCMSoundSource::CSonavertPurePCMSoundSource(const void* data, int size, const char* name,
                                                         const SStreamFormat& given, bool copy,
                                                         CSonavertSoundEngine* engine)
    : CSonavertSoundSource(name, ESM_NO_STREAM, engine), copied(copy)
{
    format = given;
    // Never more frames than the caller's block holds; no frames without a
    // frame size.
    const long long frameBytes = static_cast<long long>(given.bytesPerSample()) * given.channelCount;
    // The smaller of what fits and what was announced. 1002 bytes of 16-bit stereo hold 250 whole
    // frames: an announced 300 becomes 250, an announced 200 stays, a negative count becomes 0.
    long long frames = 0;
    if (frameBytes > 0 && size > 0)
        frames = size / frameBytes;
    if (given.frameCount < frames)
        frames = given.frameCount;
    if (frames < 0)
        frames = 0;
    format.frameCount = static_cast<int>(frames);
    if (copy) {
        samples = new CSonavertBufferedSamples(format, data);
    } else {
        // Made empty, then pointed at the caller's block.
        SStreamFormat empty = format;
        // With zero frames the constructor has no block of its own to make, which would be lost
        // when the pointer is replaced below.
        empty.frameCount = 0;
        samples = new CSonavertBufferedSamples(empty, nullptr);
        samples->frameCount = format.frameCount;
        if (format.frameCount > 0)
            samples->samples = static_cast<unsigned char*>(const_cast<void*>(data));
    }
}

CSonavertPurePCMSoundSource::~CSonavertPurePCMSoundSource()
{
    // Runs before the base destructor drops the samples. The pointer must be cleared by then, or
    // the caller's block would be freed with them.
    if (samples && !copied)
        samples->samples = nullptr;
}

// Does nothing on purpose: the samples are the only source of the frames, and once dropped they
// could not be read again.
void CSonavertPurePCMSoundSource::forceReload()
{
}

IFileReader* CSonavertPurePCMSoundSource::openReader(sv_internal::io::IFileSystem*)
{
    // samples is set from construction on, so load returns before it would ask for a reader.
    return nullptr;
}

} // namespace sonavert
