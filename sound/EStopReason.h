#pragma once
// Why a sound stopped, as its stop receiver is told.

namespace sonavert {

enum EStopReason {
    ESR_FINISHED = 0, // it played to its end
    ESR_STOPPED = 1, // its stop was called
    ESR_SOURCE_REMOVED = 2 // its source was removed from the engine
};

} // namespace sonavert
