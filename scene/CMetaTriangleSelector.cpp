#include "scene/CMetaTriangleSelector.h"

#include "foundation/os/ulxOs.h"

namespace ulx::scene {

CMetaTriangleSelector::~CMetaTriangleSelector()
{
    removeAllSelectors();
}

s32 CMetaTriangleSelector::triangleCount() const
{
    s32 total = 0;
    for (const ITriangleSelector* s : Selectors)
        total += s->triangleCount();
    return total;
}

template <class Query>
void CMetaTriangleSelector::gather(core::triangle3df* out, const s32 size, s32& count, const Query& query) const
{
    s32 written = 0;
    ISceneNode* skip = NodeToSkip.get();
    for (const ITriangleSelector* s : Selectors) {
        if (skip && s->sceneNode() == skip)
            continue;
        const s32 room = size - written;
        if (room <= 0)
            break;
        s32 got = 0;
        query(s, out + written, room, got);
        // Never trust an entry to keep within the room it was given.
        if (got > 0)
            written += got < room ? got : room;
    }
    count = written;
}

void CMetaTriangleSelector::trianglesOnLine(core::triangle3df* out, const s32 size, s32& count,
                                            const core::line3d& line, const core::matrix4* transform) const
{
    gather(out, size, count, [&](const ITriangleSelector* s, core::triangle3df* o, s32 room, s32& got) {
        s->trianglesOnLine(o, room, got, line, transform);
    });
}

void CMetaTriangleSelector::trianglesInBox(core::triangle3df* out, const s32 size, s32& count,
                                           const core::aabbox3df& box, const core::matrix4* transform) const
{
    gather(out, size, count, [&](const ITriangleSelector* s, core::triangle3df* o, s32 room, s32& got) {
        s->trianglesInBox(o, room, got, box, transform);
    });
}

void CMetaTriangleSelector::allTriangles(core::triangle3df* out, const s32 size, s32& count,
                                         const core::matrix4* transform) const
{
    gather(out, size, count, [&](const ITriangleSelector* s, core::triangle3df* o, s32 room, s32& got) {
        s->allTriangles(o, room, got, transform);
    });
}

namespace {

// True when selector is meta or holds it at any depth. Adds are refused
// before they close a loop, so the entries form no cycle to follow.
bool holds(const ITriangleSelector* selector, const ITriangleSelector* meta)
{
    if (selector == meta)
        return true;
    const auto* list = dynamic_cast<const IMetaTriangleSelector*>(selector);
    if (!list)
        return false;
    for (s32 i = 0; i < list->selectorCount(); ++i)
        if (holds(list->selector(i), meta))
            return true;
    return false;
}

} // namespace

void CMetaTriangleSelector::addSelector(ITriangleSelector* selector)
{
    if (!selector)
        return;
    // An entry that holds this selector would make every count and query
    // recurse without end, and the entries would keep each other alive.
    if (holds(selector, this)) {
        os::logMessage("Meta triangle selector: refused an entry that contains the selector itself", ELL_WARNING);
        return;
    }
    selector->addReference();
    Selectors.append(selector);
}

bool CMetaTriangleSelector::removeSelector(ITriangleSelector* selector)
{
    for (u32 i = 0; i < Selectors.size(); ++i) {
        if (Selectors[i] == selector) {
            Selectors.removeAt(i);
            selector->releaseReference();
            return true;
        }
    }
    return false;
}

void CMetaTriangleSelector::removeAllSelectors()
{
    // Releasing may destroy an entry; take the list first.
    core::array<ITriangleSelector*> entries = Selectors;
    Selectors.clearAll();
    for (ITriangleSelector* s : entries)
        s->releaseReference();
}

ITriangleSelector* CMetaTriangleSelector::selector(const s32 index) const
{
    if (index < 0 || index >= static_cast<s32>(Selectors.size()))
        return nullptr;
    return Selectors[static_cast<u32>(index)];
}

} // namespace ulx::scene
