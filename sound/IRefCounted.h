#pragma once
// Ownership root of the sound library's objects. The sound library keeps a
// count of its own, apart from the engine's: a new object holds one
// reference and the last release deletes it.

namespace sonavert {

class IRefCounted
{
public:
    IRefCounted() = default;
    virtual ~IRefCounted() = default;

    IRefCounted(const IRefCounted&) = delete;
    IRefCounted& operator=(const IRefCounted&) = delete;

    void addReference() const { ++referenceCount; }

    // True exactly when this release destroyed the object.
    bool releaseReference() const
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
