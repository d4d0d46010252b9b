#pragma once
// A copy of a list of counted entries for a walk whose callbacks may change
// that list: the entries are copied with one reference each before the
// first call and released after the walk, so an entry that a callback
// removes (and would otherwise destroy) stays valid until the walk is over.
// The walk passes over an entry that left the live list meanwhile, and an
// entry added meanwhile waits for the next walk.
//
// The copies live in a stack of scratch arrays, one per nesting level, that
// keep their capacity: a steady frame allocates nothing, and a walk started
// inside another (a child's walk inside its parent's, or a destructor run by
// one of the releases) takes the level above. Main thread only.

#include "foundation/core/ulxArray.h"

namespace ulx::scene {

template <typename T>
class ListWalkSnapshot
{
public:
    template <typename List>
    explicit ListWalkSnapshot(const List& live) : Entries(acquire())
    {
        for (T* entry : live) {
            entry->addReference();
            Entries.append(entry);
        }
    }
    ~ListWalkSnapshot()
    {
        // The level is given back only after the releases: a destructor they
        // run may walk again.
        for (u32 i = 0; i < Entries.size(); ++i)
            Entries[i]->releaseReference();
        Entries.erase(0, Entries.size());
        --levels().depth;
    }
    ListWalkSnapshot(const ListWalkSnapshot&) = delete;
    ListWalkSnapshot& operator=(const ListWalkSnapshot&) = delete;

    T* const* begin() const { return Entries.begin(); }
    T* const* end() const { return Entries.end(); }

private:
    struct Levels
    {
        core::array<core::array<T*>*> arrays;
        u32 depth = 0;
    };
    // Never destroyed, so walks run by static destructors still find it.
    static Levels& levels()
    {
        static auto* stack = new Levels();
        return *stack;
    }
    static core::array<T*>& acquire()
    {
        Levels& stack = levels();
        if (stack.depth == stack.arrays.size())
            stack.arrays.append(new core::array<T*>());
        return *stack.arrays[stack.depth++];
    }

    core::array<T*>& Entries;
};

// True when the entry is still in the live list.
template <typename List, typename T>
bool isStillListed(const List& live, const T* entry)
{
    for (const T* listed : live)
        if (listed == entry)
            return true;
    return false;
}

} // namespace ulx::scene
