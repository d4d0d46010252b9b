// Bytes as a tracker module stream. DUMB is not instrumented: the coverage
// comes from the DUMB file system over the reader and the stream itself.
#include "sound/CSonavertAudioStreamMOD.h"
#include "tests/fuzz/sound_stream_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzSoundStream<sonavert::CSonavertAudioStreamMOD>(data, size, 1 << 17);
}
