/*
 * Builds the sound-name attribute with the engine's sources as its choices, and converts volumes
 * between a fraction and a percentage.
 */
#include "player/KestoSoundAttributes.h"

#include "foundation/io/IAttributes.h"
#include "player/KestoNumbers.h"
#include "sound/ISoundEngine.h"
#include "sound/ISoundSource.h"

#include <cstring>
#include <vector>

void appendSoundNameAttribute(ulx::io::IAttributes* out, const char* attributeName, const char* fileName,
                              sonavert::ISoundEngine* soundEngine)
{
    if (!out)
        return;
    const char* name = fileName ? fileName : "";
    if (!soundEngine) {
        out->appendString(attributeName, name);
        return;
    }
    std::vector<const char*> literals;
    const int count = soundEngine->sourceCount();
    for (int i = 0; i < count; ++i) {
        sonavert::ISoundSource* source = soundEngine->sourceAt(i);
        const char* sourceName = source ? source->getName() : nullptr;
        // A missing source or name still takes a place, so literal i stays source i.
        literals.push_back(sourceName ? sourceName : "");
    }
    literals.push_back("");
    // A name that matches no source gets a literal of its own, so the enum's value is still among
    // its choices.
    if (*name && !soundEngine->findSource(name, false))
        literals.push_back(name);
    literals.push_back("<select>");
    literals.push_back(nullptr);
    // The bag copies the literals before the engine can change them.
    out->appendEnum(attributeName, name, literals.data());
}

ulx::s32 volumeAsPercent(const ulx::f32 volume)
{
    // Truncation drops the fraction: 0.999 gives 99.
    return truncateToIntSaturated(static_cast<ulx::f64>(volume * 100.0f));
}

ulx::f32 volumeFromPercent(const ulx::s32 percent)
{
    const ulx::f32 v = static_cast<ulx::f32>(percent) / 100.0f;
    // 150 percent becomes 1.5 and is held to 1; -20 becomes 0.
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
