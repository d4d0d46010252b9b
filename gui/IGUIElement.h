#pragma once
// Base of every GUI element and of the root element the environment is.
//
// An element owns its children (one reference each, drawn in list order, the
// last on top) and knows its parent without a reference. Its geometry is the
// rectangle asked for relative to the parent (desired), that rectangle after
// the size limits with ordered corners (relative), the same in screen pixels
// (absolute) and the absolute one clipped by the parent's clip rectangle.
// Each edge follows the parent's resizes by its alignment. Main thread only.

#include "foundation/core/rect.h"
#include "foundation/core/size2d.h"
#include "foundation/core/ulxList.h"
#include "foundation/core/ulxString.h"
#include "foundation/io/IAttributeExchangingObject.h"
#include "gui/EGUIElementTypes.h"
#include "scene/device/SEngineEvent.h"

namespace ulx::gui {

class IGUIEnvironment;

class IGUIElement : public virtual io::IAttributeExchangingObject, public virtual IReferenceCounted
{
public:
    // Joins parent (which takes a reference of its own) when one is given
    // and places itself in the parent's pixels; alignment and size limits
    // first apply at the next update. The environment is not referenced.
    IGUIElement(EGUIElementType type, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                const core::recti& rectangle);
    // Releases every child.
    ~IGUIElement() override;

    // Hands the event to the parent; false without one.
    virtual bool handleEvent(const SEngineEvent& event);

    // Realigns to the parent, applies the size limits, recomputes the
    // absolute and clip rectangles, then does the same for every child.
    virtual void updateAbsoluteRect();

    // Inside the clip rectangle, edges included.
    virtual bool isPointInside(const core::position2di& point) const;

    // Takes a reference and moves child to the end of the list, out of its
    // old parent. Null, this element and its ancestors are ignored.
    virtual void addChild(IGUIElement* child);
    // Releases the child; one that is not a child is ignored.
    virtual void removeChild(IGUIElement* child);
    // Leaves the parent, which may destroy this element.
    virtual void remove();

    // Both do nothing, children included, while this element is hidden.
    virtual void draw();
    virtual void afterDraw(u32 timeMs);

    virtual void move(core::position2di offset);

    virtual bool isVisible() const { return IsVisible; }
    virtual void setVisible(bool visible) { IsVisible = visible; }
    virtual bool isSubElement() const { return IsSubElement; }
    virtual void setSubElement(bool subElement) { IsSubElement = subElement; }
    virtual bool isEnabled() const { return IsEnabled; }
    virtual void setEnabled(bool enabled) { IsEnabled = enabled; }

    // A null text is the empty text.
    virtual void setText(const wchar* text) { Text = text; }
    virtual const wchar* text() const { return Text.c_str(); }
    virtual void setToolTipText(const wchar* text) { ToolTipText = text; }
    virtual const core::stringw& toolTipText() const { return ToolTipText; }

    virtual s32 id() const { return ID; }
    virtual void setId(s32 id) { ID = id; }

    // Moves the child to the end of the list (drawn last, found first);
    // false when it is not a child.
    virtual bool bringToFront(IGUIElement* child);

    virtual const core::list<IGUIElement*>& children() const { return Children; }

    // The first child with the id, depth first when searching children.
    virtual IGUIElement* findById(s32 id, bool searchChildren = false) const;

    // The type's name, null for the root and other unnamed types.
    virtual const char* typeName() const;

    static constexpr s32 maxFileCoordinate = 1000000;

    // Base keys, read through setId, setText, setVisible and setEnabled
    // first so that element classes see them; classes append their own keys.
    // Edges and sizes read are limited to +-maxFileCoordinate.
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // ---- not virtual ---------------------------------------------------------

    // Stores the fractions of "scale" edges, then updates.
    void setDesiredRect(const core::recti& rectangle);
    // Stores the fractions of "scale" edges; no update. A value that is no
    // alignment leaves its edge where it is at every update.
    void setAlignment(EGUIAlignment left, EGUIAlignment right, EGUIAlignment top, EGUIAlignment bottom);

    // The topmost visible element under the point, this one included; the
    // enabled state does not matter.
    IGUIElement* elementAt(const core::position2di& point);
    // True when element lies below this one.
    bool isDescendant(const IGUIElement* element) const;

    // A negative index takes the order after the highest one of the tab
    // group this element belongs to.
    void setTabOrder(s32 index);
    s32 tabOrder() const { return TabOrder; }
    void setTabStop(bool tabStop) { IsTabStop = tabStop; }
    bool isTabStop() const { return IsTabStop; }
    void setTabGroup(bool tabGroup) { IsTabGroup = tabGroup; }
    bool isTabGroup() const { return IsTabGroup; }

    // Searches the children for the tab stop after (before, when reverse)
    // startOrder. True with closest set on an exact match; otherwise first
    // and closest collect the wrap-around and the nearest candidate.
    bool nextTabElement(s32 startOrder, bool reverse, bool group, IGUIElement*& first, IGUIElement*& closest,
                        bool includeInvisible = false) const;

    void setNoClip(bool noClip) { NoClip = noClip; }
    bool isNoClip() const { return NoClip; }
    // 0 means no limit. Both update.
    void setMaxSize(core::size2di size);
    void setMinSize(core::size2di size);
    core::size2di maxSize() const { return MaxSize; }
    core::size2di minSize() const { return MinSize; }

    IGUIElement* parent() const { return Parent; }
    IGUIEnvironment* environment() const { return Environment; }
    EGUIElementType type() const { return Type; }
    const core::recti& relativeRect() const { return RelativeRect; }
    const core::recti& absoluteRect() const { return AbsoluteRect; }
    const core::recti& absoluteClipRect() const { return AbsoluteClipRect; }
    const core::recti& desiredRect() const { return DesiredRect; }
    EGUIAlignment alignLeft() const { return AlignLeft; }
    EGUIAlignment alignRight() const { return AlignRight; }
    EGUIAlignment alignTop() const { return AlignTop; }
    EGUIAlignment alignBottom() const { return AlignBottom; }

protected:
    core::list<IGUIElement*> Children;
    IGUIElement* Parent = nullptr;
    core::recti RelativeRect;
    core::recti AbsoluteRect;
    core::recti AbsoluteClipRect;
    core::recti DesiredRect;
    core::recti LastParentRect;
    // Edge positions of "scale" alignment as fractions of the parent's width
    // (left, right) and height (top, bottom).
    core::rectf ScaleRect;
    core::size2di MaxSize{0, 0};
    core::size2di MinSize{1, 1};
    bool IsVisible = true;
    bool IsEnabled = true;
    bool IsSubElement = false;
    bool NoClip = false;
    core::stringw Text;
    core::stringw ToolTipText;
    s32 ID;
    bool IsTabStop = false;
    s32 TabOrder = -1;
    bool IsTabGroup = false;
    EGUIAlignment AlignLeft = EGUIA_UPPERLEFT;
    EGUIAlignment AlignRight = EGUIA_UPPERLEFT;
    EGUIAlignment AlignTop = EGUIA_UPPERLEFT;
    EGUIAlignment AlignBottom = EGUIA_UPPERLEFT;
    IGUIEnvironment* Environment;
    EGUIElementType Type;

private:
    // The fractions of the "scale" edges of rectangle under the parent.
    void storeScaleFractions(const core::recti& rectangle);
};

} // namespace ulx::gui
