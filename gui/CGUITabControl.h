#pragma once
// The tab control the environment's addTabControl makes and its pages.

#include "foundation/core/ulxArray.h"
#include "gui/IGUITabControl.h"

namespace ulx::gui {

class IGUIButton;
class IGUIFont;

class CGUITab : public IGUITab
{
public:
    // The caption colour is the skin's "ButtonText", opaque black without a
    // skin.
    CGUITab(s32 number, IGUIEnvironment* environment, IGUIElement* parent, const core::recti& rectangle, s32 id);

    void draw() override;

    s32 number() const override { return Number; }
    void setDrawBackground(bool draw) override { DrawBackground = draw; }
    void setBackgroundColor(video::SColor color) override { BackgroundColor = color; }
    bool isDrawingBackground() const override { return DrawBackground; }
    video::SColor backgroundColor() const override { return BackgroundColor; }
    void setTextColor(video::SColor color) override { TextColor = color; }
    video::SColor textColor() const override { return TextColor; }
    void setNumber(s32 number) override { Number = number; }

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // A page read under a tab control puts itself into the control's slot
    // of its number, and becomes the active page when it is visible.
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    s32 Number;
    bool DrawBackground = false;
    video::SColor BackgroundColor{0};
    video::SColor TextColor;
};

class CGUITabControl : public IGUITabControl
{
public:
    CGUITabControl(IGUIEnvironment* environment, IGUIElement* parent, const core::recti& rectangle,
                   bool fillBackground = true, bool border = true, s32 id = -1);
    ~CGUITabControl() override;

    bool handleEvent(const SEngineEvent& event) override;
    void draw() override;
    void updateAbsoluteRect() override;
    // A page leaving the tree leaves its slot; the pages after it move down
    // and are renumbered, the active index stays.
    void removeChild(IGUIElement* child) override;

    IGUITab* addTab(const wchar* caption, s32 id = -1) override;
    s32 tabCount() const override { return static_cast<s32>(Tabs.size()); }
    IGUITab* tab(s32 index) const override;
    bool setActiveTab(IGUITab* tab) override;
    bool setActiveTab(s32 index) override;
    s32 activeTab() const override { return ActiveTab; }
    void setTabHeight(s32 height) override;
    s32 tabHeight() const override { return TabHeight; }
    void setTabVerticalAlignment(EGUIAlignment alignment) override;
    EGUIAlignment tabVerticalAlignment() const override { return VerticalAlignment; }
    void setTabExtraWidth(s32 width) override;
    s32 tabExtraWidth() const override { return TabExtraWidth; }
    // A number below -1 or above maxTabNumber counts as -1 (append).
    void insertTab(IGUITab* tab) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // The highest slot a page's number may name; numbers come from GUI
    // files, and each slot up to the number is made.
    static constexpr s32 maxTabNumber = 1000;

    // ---- for tests -------------------------------------------------------------------
    IGUIButton* scrollLeftButton() const { return UpButton; }
    IGUIButton* scrollRightButton() const { return DownButton; }
    s32 firstVisibleTab() const { return FirstVisibleTab; }
    s32 scrollAreaWidth() const { return ScrollAreaWidth; }
    bool showsScrollButtons() const { return ScrollControl; }

private:
    // The default font of the skin; null without either.
    IGUIFont* font() const;
    // The button width of the slot: its caption's width (an empty slot's
    // caption is empty) plus the extra width.
    s64 buttonWidth(IGUIFont* font, u32 index) const;
    // Whether the buttons from start on pass the right edge, less the
    // scroll area when reserve is set.
    bool tabsOverflow(s32 start, bool reserve) const;
    void updateScrollButtons();
    bool selectTabAt(core::position2di at);
    void scrollLeft();
    void scrollRight();

    // Entries may be null: slots without a page.
    core::array<IGUITab*> Tabs;
    s32 ActiveTab = -1;
    bool Border;
    bool FillBackground;
    bool ScrollControl = false;
    s32 TabHeight;
    EGUIAlignment VerticalAlignment = EGUIA_UPPERLEFT;
    // Each also held by the child list.
    IGUIButton* UpButton = nullptr;
    IGUIButton* DownButton = nullptr;
    s32 ScrollAreaWidth = 0;
    s32 FirstVisibleTab = 0;
    s32 TabExtraWidth = 20;
};

} // namespace ulx::gui
