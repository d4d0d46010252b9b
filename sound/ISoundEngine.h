#pragma once
// The sound engine as its users hold it. Only the ownership part and the
// source look-ups the document loader needs are declared so far; the
// playing operations join with the sound library.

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
};

} // namespace sonavert
