/*
 * Keeps the element tree and works out each element's place in it. A change of rectangle goes
 * through setDesiredRect into updateAbsoluteRect, which derives the relative, absolute and clip
 * rectangles in that order and then descends, so a parent is settled before its children read it.
 * Between updates LastParentRect and ScaleRect hold what the edges need to follow a resize.
 * addChild and setAlignment only store state, which shows after a later update. Drawing, searches
 * and hit tests run down the child lists, while unhandled events run up through Parent.
 */
#include "gui/IGUIElement.h"

#include "foundation/io/IAttributes.h"
#include "gui/GUIClampedMath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ulx::gui {

namespace {

using clamped::saturated;
using clamped::truncated;
using clamped::widthOf;
using clamped::heightOf;

// The sums are made in 64 bits, since a coordinate near the int limit plus an offset would
// overflow s32 before it could be limited.
core::recti movedBy(const core::recti& r, const core::position2di& offset)
{
    return {saturated(static_cast<s64>(r.UpperLeftCorner.X) + offset.X),
            saturated(static_cast<s64>(r.UpperLeftCorner.Y) + offset.Y),
            saturated(static_cast<s64>(r.LowerRightCorner.X) + offset.X),
            saturated(static_cast<s64>(r.LowerRightCorner.Y) + offset.Y)};
}

// A parent without width or height gives no fraction: the division would
// store an infinity or a NaN that the next update cannot turn into an edge.
f32 fractionOf(const s32 position, const s64 extent)
{
    // A right edge at 150 in a parent 200 wide gives 0.75.
    return extent != 0 ? static_cast<f32>(position) / static_cast<f32>(extent) : 0.0f;
}

// rect within clip. A rectangle wholly beyond one edge of clip collapses
// onto that edge (not onto its own far edge, which lies outside clip), so
// that no point outside clip counts as inside the result.
core::recti clippedTo(core::recti rect, const core::recti& clip)
{
    core::position2di& ul = rect.UpperLeftCorner;
    core::position2di& lr = rect.LowerRightCorner;
    // For a clip from 0 to 100, a rectangle from 120 to 150 first becomes 120 to 100; the crossed
    // edges then both become 100. One from -50 to -20 becomes 0 to -20 and collapses onto 0.
    lr.X = std::min(lr.X, clip.LowerRightCorner.X);
    lr.Y = std::min(lr.Y, clip.LowerRightCorner.Y);
    ul.X = std::max(ul.X, clip.UpperLeftCorner.X);
    ul.Y = std::max(ul.Y, clip.UpperLeftCorner.Y);
    if (lr.Y < ul.Y)
        ul.Y = lr.Y = std::max(lr.Y, clip.UpperLeftCorner.Y);
    if (lr.X < ul.X)
        ul.X = lr.X = std::max(lr.X, clip.UpperLeftCorner.X);
    return rect;
}

// True when node is start or one of start's ancestors: linking it below
// start would close a loop that every walk of the tree follows forever.
bool isSelfOrAncestor(const IGUIElement* node, const IGUIElement* start)
{
    // The walk begins at start itself, so adding an element to itself is caught as well.
    for (const IGUIElement* n = start; n; n = n->parent())
        if (n == node)
            return true;
    return false;
}

} // namespace

IGUIElement::IGUIElement(const EGUIElementType type, IGUIEnvironment* environment, IGUIElement* parent,
                         const s32 id, const core::recti& rectangle)
    : RelativeRect(rectangle), AbsoluteRect(rectangle), AbsoluteClipRect(rectangle), DesiredRect(rectangle),
      ID(id), Environment(environment), Type(type)
{
    if (!parent)
        return;
    // addChild takes the parent's reference and sets Parent; the creator's own reference is
    // untouched and remains the creator's to release.
    parent->addChild(this);
    // With the parent's present rectangle remembered, the first update sees no resize and leaves
    // the edges where the caller put them.
    LastParentRect = parent->AbsoluteRect;
    AbsoluteRect = movedBy(rectangle, parent->AbsoluteRect.UpperLeftCorner);
    AbsoluteClipRect = clippedTo(AbsoluteRect, parent->AbsoluteClipRect);
}

IGUIElement::~IGUIElement()
{
    // The head is taken afresh each round, so no node pointer outlives its erasure. Parent is
    // cleared before the release because a child that someone else still references lives on and
    // would otherwise point at a destroyed parent.
    while (auto* entry = Children.getFirst()) {
        IGUIElement* child = entry->element;
        Children.eraseNode(entry);
        child->Parent = nullptr;
        child->releaseReference();
    }
}

bool IGUIElement::handleEvent(const SEngineEvent& event)
{
    return Parent ? Parent->handleEvent(event) : false;
}

void IGUIElement::updateAbsoluteRect()
{
    core::recti parentRect;
    core::recti parentClip;
    if (Parent) {
        parentRect = Parent->AbsoluteRect;
        parentClip = Parent->AbsoluteClipRect;
        // An unclipped element escapes the clip of its direct parent and those between, but is
        // still held within the topmost ancestor's clip rectangle.
        if (NoClip) {
            const IGUIElement* top = Parent;
            while (top->Parent)
                top = top->Parent;
            parentClip = top->AbsoluteClipRect;
        }
    }

    // Only a change of the parent's size counts here; a parent that merely moves shifts its
    // children through the absolute rectangle below.
    const s64 dx = widthOf(parentRect) - widthOf(LastParentRect);
    const s64 dy = heightOf(parentRect) - heightOf(LastParentRect);
    const bool scalesX = AlignLeft == EGUIA_SCALE || AlignRight == EGUIA_SCALE;
    const bool scalesY = AlignTop == EGUIA_SCALE || AlignBottom == EGUIA_SCALE;
    const f32 fw = scalesX ? static_cast<f32>(widthOf(parentRect)) : 0.0f;
    const f32 fh = scalesY ? static_cast<f32>(heightOf(parentRect)) : 0.0f;

    // For a parent that grows from 200 to 260, delta is 60: a lower-right edge at 190 goes to 250,
    // a centred edge at 100 to 130, and a scaled edge with fraction 0.75 to 195. The scaled edge
    // is computed from its fraction each time, not from its last position, so rounding does not
    // build up.
    const auto aligned = [](const s32 edge, const EGUIAlignment alignment, const s64 delta, const f32 extent,
                            const f32 fraction) {
        switch (alignment) {
        case EGUIA_LOWERRIGHT:
            return saturated(edge + delta);
        case EGUIA_CENTER:
            return saturated(edge + delta / 2);
        case EGUIA_SCALE:
            return truncated(extent * fraction);
        default:
            return edge;
        }
    };
    core::position2di& desiredUL = DesiredRect.UpperLeftCorner;
    core::position2di& desiredLR = DesiredRect.LowerRightCorner;
    desiredUL.X = aligned(desiredUL.X, AlignLeft, dx, fw, ScaleRect.UpperLeftCorner.X);
    desiredLR.X = aligned(desiredLR.X, AlignRight, dx, fw, ScaleRect.LowerRightCorner.X);
    desiredUL.Y = aligned(desiredUL.Y, AlignTop, dy, fh, ScaleRect.UpperLeftCorner.Y);
    desiredLR.Y = aligned(desiredLR.Y, AlignBottom, dy, fh, ScaleRect.LowerRightCorner.Y);

    // Both limits are tested against the desired size, so a maximum below
    // the minimum wins.
    RelativeRect = DesiredRect;
    // The limits go into RelativeRect only. DesiredRect keeps the size asked for, so it comes back
    // once a limit is relaxed. The upper left corner stays put and the lower right one gives way.
    const s64 w = widthOf(DesiredRect);
    const s64 h = heightOf(DesiredRect);
    core::position2di& ul = RelativeRect.UpperLeftCorner;
    core::position2di& lr = RelativeRect.LowerRightCorner;
    if (w < MinSize.Width)
        lr.X = saturated(static_cast<s64>(ul.X) + MinSize.Width);
    if (h < MinSize.Height)
        lr.Y = saturated(static_cast<s64>(ul.Y) + MinSize.Height);
    if (MaxSize.Width != 0 && MaxSize.Width < w)
        lr.X = saturated(static_cast<s64>(ul.X) + MaxSize.Width);
    if (MaxSize.Height != 0 && MaxSize.Height < h)
        lr.Y = saturated(static_cast<s64>(ul.Y) + MaxSize.Height);
    // A negative limit can cross the corners: a maximum width of -5 puts the right edge five
    // pixels left of the left one. The swap keeps the relative rectangle ordered.
    if (lr.X < ul.X)
        std::swap(lr.X, ul.X);
    if (lr.Y < ul.Y)
        std::swap(lr.Y, ul.Y);

    AbsoluteRect = movedBy(RelativeRect, parentRect.UpperLeftCorner);
    // Without a parent the element is its own clip area, which the whole tree below inherits.
    if (!Parent)
        parentClip = AbsoluteRect;
    AbsoluteClipRect = clippedTo(AbsoluteRect, parentClip);
    // The edges above were changed in DesiredRect itself, so this resize must count as done;
    // otherwise the next update would add the same delta again.
    LastParentRect = parentRect;

    // Runs last because the children read this element's absolute and clip rectangles. A child may
    // leave the list during its call, but the sibling after it must stay, as next already points
    // at that node.
    for (auto* entry = Children.getFirst(); entry;) {
        auto* next = entry->next;
        entry->element->updateAbsoluteRect();
        entry = next;
    }
}

bool IGUIElement::isPointInside(const core::position2di& point) const
{
    // Tests the clipped rectangle, so a part cut off by an ancestor does not take the mouse.
    return AbsoluteClipRect.containsPoint(point);
}

void IGUIElement::addChild(IGUIElement* child)
{
    if (!child || isSelfOrAncestor(child, this))
        return;
    // The new reference comes before remove, which releases the old parent's and could otherwise
    // destroy the child. For a child already in this list the net effect is a move to the end.
    child->addReference();
    child->remove();
    // The child's desired rectangle is now read relative to this element, and this keeps the
    // difference in size between old and new parent from counting as a resize. Its absolute
    // rectangle is stale until the next update.
    child->LastParentRect = AbsoluteRect;
    child->Parent = this;
    Children.pushBack(child);
}

void IGUIElement::removeChild(IGUIElement* child)
{
    for (auto* entry = Children.getFirst(); entry; entry = entry->next) {
        if (entry->element != child)
            continue;
        child->Parent = nullptr;
        // Unlink first: the release may destroy the child.
        Children.eraseNode(entry);
        child->releaseReference();
        return;
    }
}

void IGUIElement::remove()
{
    if (Parent)
        Parent->removeChild(this);
}

void IGUIElement::draw()
{
    if (!IsVisible)
        return;
    // The next entry is taken first so that a child may leave while it draws.
    for (auto* entry = Children.getFirst(); entry;) {
        auto* next = entry->next;
        entry->element->draw();
        entry = next;
    }
}

void IGUIElement::afterDraw(const u32 timeMs)
{
    if (!IsVisible)
        return;
    for (auto* entry = Children.getFirst(); entry;) {
        auto* next = entry->next;
        entry->element->afterDraw(timeMs);
        entry = next;
    }
}

void IGUIElement::move(const core::position2di offset)
{
    setDesiredRect(movedBy(DesiredRect, offset));
}

bool IGUIElement::bringToFront(IGUIElement* child)
{
    for (auto* entry = Children.getFirst(); entry; entry = entry->next) {
        if (entry->element != child)
            continue;
        // The node is replaced but the list's reference carries over, so no count changes and
        // Parent stays valid.
        Children.eraseNode(entry);
        Children.pushBack(child);
        return true;
    }
    return false;
}

IGUIElement* IGUIElement::findById(const s32 id, const bool searchChildren) const
{
    // Each child is tested before its own subtree, and that subtree before the next sibling; this
    // element itself is never tested.
    for (IGUIElement* child : Children) {
        if (child->ID == id)
            return child;
        if (searchChildren)
            if (IGUIElement* found = child->findById(id, true))
                return found;
    }
    return nullptr;
}

const char* IGUIElement::typeName() const
{
    // Guards the table lookup, since a type may lie outside the range of named ones.
    if (Type < 0 || Type >= guiStandardElementTypeCount)
        return nullptr;
    return guiElementTypeNames[Type];
}

void IGUIElement::storeScaleFractions(const core::recti& rectangle)
{
    if (!Parent)
        return;
    // The fractions refer to the parent's size at this moment. Edges with another alignment keep
    // their old fraction, which updateAbsoluteRect does not use.
    const s64 width = widthOf(Parent->AbsoluteRect);
    const s64 height = heightOf(Parent->AbsoluteRect);
    if (AlignLeft == EGUIA_SCALE)
        ScaleRect.UpperLeftCorner.X = fractionOf(rectangle.UpperLeftCorner.X, width);
    if (AlignRight == EGUIA_SCALE)
        ScaleRect.LowerRightCorner.X = fractionOf(rectangle.LowerRightCorner.X, width);
    if (AlignTop == EGUIA_SCALE)
        ScaleRect.UpperLeftCorner.Y = fractionOf(rectangle.UpperLeftCorner.Y, height);
    if (AlignBottom == EGUIA_SCALE)
        ScaleRect.LowerRightCorner.Y = fractionOf(rectangle.LowerRightCorner.Y, height);
}

void IGUIElement::setDesiredRect(const core::recti& rectangle)
{
    // Must precede the update, which recomputes scaled edges from their fractions: with an old
    // fraction the edge would jump back. In a parent 200 wide, a right edge set to 50 stores 0.25,
    // and the update yields 50 again.
    storeScaleFractions(rectangle);
    DesiredRect = rectangle;
    updateAbsoluteRect();
}

void IGUIElement::setAlignment(const EGUIAlignment left, const EGUIAlignment right, const EGUIAlignment top,
                               const EGUIAlignment bottom)
{
    AlignLeft = left;
    AlignRight = right;
    AlignTop = top;
    AlignBottom = bottom;
    // Needs the new alignments in place, as they decide which fractions are stored. Taking them
    // from the current rectangle keeps an edge from jumping when it switches to scaling.
    storeScaleFractions(DesiredRect);
}

IGUIElement* IGUIElement::elementAt(const core::position2di& point)
{
    if (!IsVisible)
        return nullptr;
    // Backwards through the list, so what is drawn last is found first. Children are asked before
    // this element's own area is tested, because an unclipped child may reach outside it.
    for (auto* entry = Children.getLast(); entry; entry = entry->previous)
        if (IGUIElement* found = entry->element->elementAt(point))
            return found;
    return isPointInside(point) ? this : nullptr;
}

bool IGUIElement::isDescendant(const IGUIElement* element) const
{
    if (!element)
        return false;
    if (!element->Parent)
        return element == this;
    for (const IGUIElement* e = element->Parent; e; e = e->Parent)
        if (e == this)
            return true;
    return false;
}

void IGUIElement::setTabOrder(const s32 index)
{
    if (index >= 0) {
        TabOrder = index;
        return;
    }
    // Reset before the search, which may meet this very element: with siblings at 3 and 7 and an
    // old order of 9 the result is 8, not 10. Without an enclosing tab group the order stays 0.
    TabOrder = 0;
    const IGUIElement* searchRoot = this;
    while (searchRoot && !searchRoot->IsTabGroup)
        searchRoot = searchRoot->Parent;
    if (!searchRoot)
        return;
    // A tab group is numbered among the other groups of the whole tree, so the search starts from
    // the topmost ancestor.
    if (IsTabGroup)
        while (searchRoot->Parent)
            searchRoot = searchRoot->Parent;
    IGUIElement* first = nullptr;
    IGUIElement* closest = nullptr;
    // Searching backwards from -1 leaves the highest order in first.
    searchRoot->nextTabElement(-1, true, IsTabGroup, first, closest, true);
    if (first)
        TabOrder = saturated(static_cast<s64>(first->TabOrder) + 1);
}

bool IGUIElement::nextTabElement(const s32 startOrder, const bool reverse, const bool group, IGUIElement*& first,
                                 IGUIElement*& closest, const bool includeInvisible) const
{
    // In 64 bits: a tab order read from a file may sit at either end of the
    // int range.
    s64 wanted = reverse ? static_cast<s64>(startOrder) - 1 : static_cast<s64>(startOrder) + 1;
    // From -1 backwards nothing is wanted exactly: the highest order wins.
    if (wanted == -2)
        wanted = s64{1} << 30;

    // With orders 1, 4 and 7, going forward from 4 wants 5, finds no match and leaves closest at 7
    // and first at 1; from 7, closest stays null and first gives the wrap-around. Both pointers
    // are carried through the recursion, so the caller must start them at null.
    for (IGUIElement* child : Children) {
        // Skipping a child skips its subtree too: the stops of a nested tab group belong to that
        // group and take no part in this search.
        if ((!child->IsVisible && !includeInvisible) || (!group && child->IsTabGroup))
            continue;
        if (child->IsTabStop && child->IsTabGroup == group) {
            const s32 order = child->TabOrder;
            if (order == wanted) {
                closest = child;
                return true;
            }
            if (reverse) {
                if (order < startOrder && (!closest || order > closest->TabOrder))
                    closest = child;
                if (!first || order > first->TabOrder)
                    first = child;
            } else {
                if (order > startOrder && (!closest || order < closest->TabOrder))
                    closest = child;
                if (!first || order < first->TabOrder)
                    first = child;
            }
        }
        if (child->nextTabElement(startOrder, reverse, group, first, closest, false))
            return true;
    }
    return false;
}

void IGUIElement::setMaxSize(const core::size2di size)
{
    MaxSize = size;
    updateAbsoluteRect();
}

void IGUIElement::setMinSize(const core::size2di size)
{
    MinSize = size;
    updateAbsoluteRect();
}

void IGUIElement::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->appendInt("Id", ID);
    out->appendWideString("Caption", Text.c_str());
    // The desired rectangle is written, not the limited one, so that the size limits are not baked
    // into it. Scale fractions are not written because reading recomputes them.
    out->appendRect("Rect", DesiredRect);
    out->appendPosition2d("MinSize", core::position2di(MinSize.Width, MinSize.Height));
    out->appendPosition2d("MaxSize", core::position2di(MaxSize.Width, MaxSize.Height));
    out->appendBool("NoClip", NoClip);
    out->appendEnumIndex("LeftAlign", AlignLeft, guiAlignmentNames);
    out->appendEnumIndex("RightAlign", AlignRight, guiAlignmentNames);
    out->appendEnumIndex("TopAlign", AlignTop, guiAlignmentNames);
    out->appendEnumIndex("BottomAlign", AlignBottom, guiAlignmentNames);
    out->appendBool("Visible", IsVisible);
    out->appendBool("Enabled", IsEnabled);
    out->appendBool("TabStop", IsTabStop);
    out->appendBool("TabGroup", IsTabGroup);
    out->appendInt("TabOrder", TabOrder);
}

void IGUIElement::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    setId(in->fetchInt("Id"));
    setText(in->fetchWideString("Caption").c_str());
    setVisible(in->fetchBool("Visible"));
    setEnabled(in->fetchBool("Enabled"));
    IsTabStop = in->fetchBool("TabStop");
    IsTabGroup = in->fetchBool("TabGroup");
    // Assigned directly, since setTabOrder would replace a stored negative order with a computed
    // one.
    TabOrder = in->fetchInt("TabOrder");

    // Files are outside data: edges and sizes are brought within a range
    // that leaves the geometry arithmetic room.
    const auto limited = [](const s32 value) { return std::clamp(value, -maxFileCoordinate, maxFileCoordinate); };
    const core::position2di maxSize = in->fetchPosition2d("MaxSize");
    setMaxSize(core::size2di(limited(maxSize.X), limited(maxSize.Y)));
    const core::position2di minSize = in->fetchPosition2d("MinSize");
    // A minimum of 0 becomes 1, while a maximum of 0 passes unchanged above and still means no
    // limit.
    setMinSize(core::size2di(minSize.X < 1 ? 1 : limited(minSize.X), minSize.Y < 1 ? 1 : limited(minSize.Y)));

    NoClip = in->fetchBool("NoClip");
    const auto alignment = [in](const char* key) {
        return static_cast<EGUIAlignment>(in->fetchEnumIndex(key, guiAlignmentNames));
    };
    // The alignments must be in place before the rectangle is set below, which stores the scale
    // fractions by them; its update also brings NoClip into effect.
    setAlignment(alignment("LeftAlign"), alignment("RightAlign"), alignment("TopAlign"), alignment("BottomAlign"));
    const core::recti r = in->fetchRect("Rect");
    setDesiredRect(core::recti(limited(r.UpperLeftCorner.X), limited(r.UpperLeftCorner.Y),
                               limited(r.LowerRightCorner.X), limited(r.LowerRightCorner.Y)));
}

} // namespace ulx::gui
