/*
 * Lets tests check what an element asks of its skin without losing the real drawing. Each override
 * appends a Call to the shared list and then forwards its unchanged arguments to CGUISkin, so the
 * driver's records fill as well. Tests empty the list before the draw they care about and pick out
 * one kind by name afterwards. Skin calls not overridden here leave no entry.
 */
#pragma once
// A metallic skin that notes the panes, tab parts and rectangles it is asked
// to draw, in order, before drawing them as the skin does.

#include "gui/CGUISkin.h"

#include <string>
#include <vector>

namespace ulx::gui::test {

class RecordingSkin : public CGUISkin
{
public:
    explicit RecordingSkin(video::IVideoDriver* driver) : CGUISkin(EGSK_WINDOWS_METALLIC, driver) {}

    struct Call
    {
        std::string what;
        // A plain pointer that holds no reference, so it may outlive its element.
        IGUIElement* element;
        core::recti rect;
        // Tab buttons: active; tab bodies: border.
        bool flag = false;
        // Tab bodies: background; sunken panes: fill.
        bool second = false;
        EGUIAlignment alignment = EGUIA_UPPERLEFT;
        s32 tabHeight = 0;
        video::SColor color{0};
    };

    void drawTabButton(IGUIElement* element, bool active, const core::recti& rect, const core::recti* clip,
                       EGUIAlignment alignment) override
    {
        // Call is filled by position, so the order of its fields matters here and in the other
        // overrides; trailing fields left out keep their defaults.
        Calls.push_back({"tabButton", element, rect, active, false, alignment});
        CGUISkin::drawTabButton(element, active, rect, clip, alignment);
    }
    void drawTabBody(IGUIElement* element, bool border, bool background, const core::recti& rect,
                     const core::recti* clip, s32 tabHeight, EGUIAlignment alignment) override
    {
        Calls.push_back({"tabBody", element, rect, border, background, alignment, tabHeight});
        CGUISkin::drawTabBody(element, border, background, rect, clip, tabHeight, alignment);
    }
    void drawToolBarPane(IGUIElement* element, const core::recti& rect, const core::recti* clip) override
    {
        Calls.push_back({"toolBar", element, rect});
        CGUISkin::drawToolBarPane(element, rect, clip);
    }
    void drawSunkenPane(IGUIElement* element, video::SColor color, bool flat, bool fillBackground,
                        const core::recti& rect, const core::recti* clip) override
    {
        // Here flag carries flat, and the alignment and zero height only fill the places before
        // the colour.
        Calls.push_back({"sunken", element, rect, flat, fillBackground, EGUIA_UPPERLEFT, 0, color});
        CGUISkin::drawSunkenPane(element, color, flat, fillBackground, rect, clip);
    }
    void drawRectangle(IGUIElement* element, video::SColor color, const core::recti& rect,
                       const core::recti* clip) override
    {
        Calls.push_back({"rectangle", element, rect, false, false, EGUIA_UPPERLEFT, 0, color});
        CGUISkin::drawRectangle(element, color, rect, clip);
    }

    // The calls of one kind.
    std::vector<Call> of(const std::string& what) const
    {
        // Copies in call order, so the result stays valid after the list is cleared; an unknown
        // name gives an empty list.
        std::vector<Call> out;
        for (const Call& call : Calls)
            if (call.what == what)
                out.push_back(call);
        return out;
    }

    std::vector<Call> Calls;
};

} // namespace ulx::gui::test
