#pragma once
// The engine's own stream loaders: WAV, Ogg Vorbis and tracker modules.
// Each takes the file's name by substring, anywhere in the (lower-cased)
// name, so "a.wav.bak" goes to the WAV loader and "x.item" to the module
// loader.

#include "sound/IAudioStreamLoader.h"

namespace sv_internal::io {
class IFileSystem;
}

namespace sonavert {

// The file system the loader is given, held with a reference of its own.
class CSonavertAudioStreamLoaderBase : public IAudioStreamLoader
{
public:
    explicit CSonavertAudioStreamLoaderBase(sv_internal::io::IFileSystem* fileSystem);
    ~CSonavertAudioStreamLoaderBase() override;

protected:
    sv_internal::io::IFileSystem* fileSystem;
};

class CSonavertAudioStreamLoaderWAV : public CSonavertAudioStreamLoaderBase
{
public:
    using CSonavertAudioStreamLoaderBase::CSonavertAudioStreamLoaderBase;
    // ".wav"
    bool canLoad(const char* fileName) override;
    IAudioStream* createStream(IFileReader* reader) override;
};

class CSonavertAudioStreamLoaderOGG : public CSonavertAudioStreamLoaderBase
{
public:
    using CSonavertAudioStreamLoaderBase::CSonavertAudioStreamLoaderBase;
    // ".ogg"
    bool canLoad(const char* fileName) override;
    IAudioStream* createStream(IFileReader* reader) override;
};

class CSonavertAudioStreamLoaderMOD : public CSonavertAudioStreamLoaderBase
{
public:
    using CSonavertAudioStreamLoaderBase::CSonavertAudioStreamLoaderBase;
    // ".mod", ".xm", ".s3m" or ".it"
    bool canLoad(const char* fileName) override;
    IAudioStream* createStream(IFileReader* reader) override;
};

} // namespace sonavert
