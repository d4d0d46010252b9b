/*
 * Matches file names to decoders and builds the streams. canLoad judges the name alone;
 * createStream ignores the name and lets the decoder judge the contents, so a matching name can
 * still end in null. The three loaders differ only in their name parts and stream type.
 */
#include "sound/CSonavertAudioStreamLoaders.h"

#include "sound/CSonavertAudioStreamMOD.h"
#include "sound/CSonavertAudioStreamOGG.h"
#include "sound/CSonavertAudioStreamWAV.h"
#include "sound/IFileSystem.h"

#include <cstring>

namespace sonavert {

namespace {

bool contains(const char* fileName, const char* part)
{
    // The match is case-sensitive, so ".WAV" is not found unless the name was lower-cased before.
    return fileName && std::strstr(fileName, part) != nullptr;
}

// The stream when its file was taken, else null (the stream is dropped).
template <typename TStream>
IAudioStream* validOrNothing(IFileReader* reader)
{
    if (!reader)
        return nullptr;
    // The stream takes its own reference to the reader, so dropping a refused stream leaves the
    // caller's reference in place.
    auto* stream = new TStream(reader);
    if (stream->isValid())
        return stream;
    stream->drop();
    return nullptr;
}

} // namespace

CSonavertAudioStreamLoaderBase::CSonavertAudioStreamLoaderBase(sv_internal::io::IFileSystem* fileSystem)
    : fileSystem(fileSystem)
{
    // Paired with the drop in the destructor; a null file system is accepted and skipped in both.
    if (fileSystem)
        fileSystem->grab();
}

CSonavertAudioStreamLoaderBase::~CSonavertAudioStreamLoaderBase()
{
    if (fileSystem)
        fileSystem->drop();
}

bool CSonavertAudioStreamLoaderWAV::canLoad(const char* fileName)
{
    return contains(fileName, ".wav");
}

IAudioStream* CSonavertAudioStreamLoaderWAV::createStream(IFileReader* reader)
{
    return validOrNothing<CSonavertAudioStreamWAV>(reader);
}

bool CSonavertAudioStreamLoaderOGG::canLoad(const char* fileName)
{
    return contains(fileName, ".ogg");
}

IAudioStream* CSonavertAudioStreamLoaderOGG::createStream(IFileReader* reader)
{
    return validOrNothing<CSonavertAudioStreamOGG>(reader);
}

bool CSonavertAudioStreamLoaderMOD::canLoad(const char* fileName)
{
    return contains(fileName, ".mod") || contains(fileName, ".xm") || contains(fileName, ".s3m") ||
           contains(fileName, ".it");
}

IAudioStream* CSonavertAudioStreamLoaderMOD::createStream(IFileReader* reader)
{
    return validOrNothing<CSonavertAudioStreamMOD>(reader);
}

} // namespace sonavert
