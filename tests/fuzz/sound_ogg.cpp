// Bytes as an Ogg Vorbis stream. vorbisfile is not instrumented: the
// coverage comes from the reader callbacks and the stream's reads.
#include "sound/CSonavertAudioStreamOGG.h"
#include "tests/fuzz/sound_stream_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzSoundStream<sonavert::CSonavertAudioStreamOGG>(data, size, 1 << 18);
}
