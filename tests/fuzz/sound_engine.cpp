// Bytes as a sound embedded in a document: a memory source under a WAV,
// an Ogg and a module name, played on the NULL engine. Reaches all three
// loaders, both passes of the stream opening and the decode-or-stream
// decision with whatever sizes the readers report.
#include "sound/ISoundEngine.h"
#include "sound/ISoundSource.h"
#include "sound/sonavert.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    static sonavert::ISoundEngine* engine = sonavert::createSoundEngine(sonavert::ESD_NULL, 0, nullptr, "1.5.0");
    if (!engine)
        __builtin_trap();
    for (const char* name : {"f.wav", "f.ogg", "f.xm"}) {
        sonavert::ISoundSource* source = engine->addMemorySource(data, static_cast<int>(size), name, false);
        if (!source)
            __builtin_trap();
        // A small threshold: big claims are streamed, the rest decoded whole.
        source->setForcedStreamingThreshold(1 << 22);
        if (engine->playSource2D(source, false, false, true, false))
            __builtin_trap(); // the NULL engine makes no sounds
        source->getPlayLength();
        engine->playSource3D(source, {1.0f, 2.0f, 3.0f}, true, false, false, false);
        engine->update();
    }
    engine->removeAllSources();
    return 0;
}
