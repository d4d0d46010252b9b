#pragma once
// Output devices of a driver: identifiers for the engine's creation and
// descriptions for people. Entry 0 is the default device (empty identifier).

#include "sound/IRefCounted.h"

namespace sonavert {

class ISoundDeviceList : public virtual IRefCounted
{
public:
    virtual int getCount() = 0;

    // Texts owned by the list; null for indexes outside 0 to count - 1.
    virtual const char* getId(int index) = 0;
    virtual const char* getDescription(int index) = 0;
};

} // namespace sonavert
