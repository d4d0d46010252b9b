#pragma once
// Ownership root of the sound library's objects (engine, streams, loaders,
// readers, file system, logger, lock, device lists, plug-in manager). The
// library keeps a count of its own, apart from the engine's: a new object
// holds one reference and the last drop deletes it. The count is plain;
// sounds and sources, which the update thread drops, count with
// IVirtualRefCounted instead.

namespace sonavert {

class IRefCounted
{
public:
    IRefCounted() = default;
    virtual ~IRefCounted() = default;

    IRefCounted(const IRefCounted&) = delete;
    IRefCounted& operator=(const IRefCounted&) = delete;

    void grab() const { ++referenceCount; }

    // True exactly when this drop destroyed the object.
    bool drop() const
    {
        if (--referenceCount == 0) {
            delete this;
            return true;
        }
        return false;
    }

    int getReferenceCount() const { return referenceCount; }

private:
    mutable int referenceCount = 1;
};

} // namespace sonavert
