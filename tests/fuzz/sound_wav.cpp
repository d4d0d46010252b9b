// Bytes as a WAV stream.
#include "sound/CSonavertAudioStreamWAV.h"
#include "tests/fuzz/sound_stream_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzSoundStream<sonavert::CSonavertAudioStreamWAV>(data, size, 1 << 20);
}
