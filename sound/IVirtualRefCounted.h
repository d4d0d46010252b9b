#pragma once
// Ownership of sounds and sources. Their count is changed from the owner's
// thread and from the engine's update thread, so the implementation counts
// with interlocked operations; the interface only fixes the slots.

namespace sonavert {

class IVirtualRefCounted
{
public:
    virtual ~IVirtualRefCounted() = default;

    virtual void grab() = 0;

    // True exactly when this drop destroyed the object.
    virtual bool drop() = 0;
};

} // namespace sonavert
