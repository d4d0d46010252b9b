#pragma once
// The receiver of engine events. Implemented by the player; the logger, the
// device base and the scene manager hand events to it. Not reference counted:
// whoever installs a receiver keeps it alive while it is installed.

#include "scene/device/SEngineEvent.h"

namespace ulx {

class IEventReceiver
{
public:
    virtual ~IEventReceiver() = default;

    // True consumes the event: the next receiver of the chain does not see it.
    virtual bool handleEvent(const SEngineEvent& event) = 0;
};

} // namespace ulx
