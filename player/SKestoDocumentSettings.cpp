/*
 * Completes a default application identifier; constructing one advances the C library's rand
 * sequence.
 */
#include "player/SKestoDocumentSettings.h"

#include <cstdlib>

SKestoSettingsGroup38::SKestoSettingsGroup38() : applicationId(applicationIdPrefix)
{
    applicationId.appendString(ulx::core::stringc::fromInt(std::rand() % 90000));
}
