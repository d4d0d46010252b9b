#pragma once
// Turns sound files into audio streams. The engine registers its own three;
// plug-ins may register more through the engine's registerStreamLoader.

#include "sound/IRefCounted.h"

namespace sonavert {

class IAudioStream;
class IFileReader;

class IAudioStreamLoader : public virtual IRefCounted
{
public:
    // Whether the (lower-cased) file name looks like this loader's format.
    virtual bool canLoad(const char* fileName) = 0;

    // A new stream over the reader (one reference for the caller; the stream
    // takes its own reference to the reader), or null when the data is not
    // this loader's format.
    virtual IAudioStream* createStream(IFileReader* reader) = 0;
};

} // namespace sonavert
