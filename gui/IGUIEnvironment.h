#pragma once
// The GUI environment: the element tree with its focus and hover state, and
// the routing of input events to the elements. The device creates one once
// its video driver exists and offers it every event its own receiver did not
// take. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "scene/device/SEngineEvent.h"

namespace ulx {
class IEventReceiver;
}

namespace ulx::gui {

class IGUIEnvironment : public virtual IReferenceCounted
{
public:
    // Mouse events go to the focused element, or the hovered one when none
    // has focus; key events to the focused element. True means consumed.
    virtual bool postEvent(const SEngineEvent& event) = 0;

    // The receiver of the elements' GUI events; not counted, may be null.
    virtual void setUserEventReceiver(IEventReceiver* receiver) = 0;
};

} // namespace ulx::gui
