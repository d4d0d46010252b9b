#pragma once
// The argument bag of a native call. To its users it is a new, empty
// attribute bag holding one reference, like the file system's. When its last
// reference goes it is not destroyed but emptied and kept for the next call
// on this thread, together with the attributes of its arguments that nothing
// else holds, so a call in the steady state allocates nothing.

#include "foundation/io/CAttributes.h"

#include <new>

namespace ulx::script {

class CArgumentBag final : public io::CAttributes
{
public:
    // An empty bag holding one reference: a kept one, else a new one.
    static CArgumentBag* take();

    // Each appends one attribute with an empty name, as the bag's appends
    // with the name "" do, reusing a kept attribute of the same kind.
    void addInt(s32 value);
    void addFloat(f32 value);
    void addBool(bool value);
    void addUserPointer(void* value);
    void addVector3d(const core::vector3df& value);

    // The last release keeps the bag when it can, else destroys it.
    void operator delete(CArgumentBag* bag, std::destroying_delete_t);

    // Destroys the bags kept on this thread (the thread's end does too).
    static void releaseKeptBags();

private:
    CArgumentBag() : CAttributes(nullptr) {}
    ~CArgumentBag() override;

    // Empties the bag for the next call; false when it is not worth keeping.
    bool emptyForReuse();
    // The kept attribute at that place when it is of that kind, taken out.
    io::IAttribute* reusable(io::EAttributeKind kind);

    // Attributes of the last arguments, by place, that only this bag holds
    // (null where none is kept).
    core::array<io::IAttribute*> Kept;
};

} // namespace ulx::script
