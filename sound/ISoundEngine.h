#pragma once
// The sound engine as its users hold it. Only the ownership part, the
// source look-ups the document loader needs and the listener the player
// moves are declared so far; the playing operations join with the sound
// library.

#include "foundation/core/vector3d.h"
#include "sound/IRefCounted.h"

namespace sonavert {

class ISoundSource;

class ISoundEngine : public virtual IRefCounted
{
public:
    ~ISoundEngine() override = default;

    // The source registered under the name, or null; with addIfMissing
    // false nothing is registered. The engine keeps the source (no
    // reference for the caller). An engine without sources answers null.
    virtual ISoundSource* findSource(const char* name, bool addIfMissing)
    {
        (void)name;
        (void)addIfMissing;
        return nullptr;
    }

    // Registers a source over size bytes of data under the name, copying
    // them when copy is set; null (logged) for empty data or a name that is
    // registered already. The engine keeps the source. An engine that takes
    // no sources answers null.
    virtual ISoundSource* addMemorySource(const void* data, int size, const char* name, bool copy)
    {
        (void)data;
        (void)size;
        (void)name;
        (void)copy;
        return nullptr;
    }

    // Where the listener stands, where it looks, how it moves and which way
    // is up; the engine applies them in its next update. An engine without
    // output ignores them.
    virtual void setListener(const ulx::core::vector3df& position, const ulx::core::vector3df& lookDirection,
                             const ulx::core::vector3df& velocity, const ulx::core::vector3df& upVector)
    {
        (void)position;
        (void)lookDirection;
        (void)velocity;
        (void)upVector;
    }
};

} // namespace sonavert
