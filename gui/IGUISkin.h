#pragma once
// The look of every element: colours, sizes, default texts, icon sprites and
// fonts by kind, and the standard panes (buttons, sunken boxes, windows,
// menus, tool bars, tabs) drawn as filled rectangles through the video
// driver. Elements read it on every draw. Main thread only.
//
// Ownership: fonts and the sprite bank answered here are not referenced for
// the caller; the skin holds a reference to each one it was given.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/position2d.h"
#include "foundation/core/rect.h"
#include "foundation/io/IAttributeExchangingObject.h"
#include "gui/EGUIElementTypes.h"
#include "video/SColor.h"

namespace ulx::gui {

class IGUIElement;
class IGUIFont;
class IGUISpriteBank;

enum EGUISkinType : s32 {
    EGSK_WINDOWS_CLASSIC = 0,
    EGSK_WINDOWS_METALLIC = 1,
    EGSK_TESSEL = 2,
    EGSK_UNKNOWN = 3
};

// The names GUI files store skin types under; null-terminated.
inline constexpr const char* const guiSkinTypeNames[] = {"windowsClassic", "windowsMetallic", "tessel", "unknown",
                                                         nullptr};

enum EGUISkinColor : s32 {
    EGSC_3D_DARK_SHADOW = 0,
    EGSC_3D_SHADOW,
    EGSC_3D_FACE,
    EGSC_3D_HIGHLIGHT,
    EGSC_3D_LIGHT,
    EGSC_ACTIVE_BORDER,
    EGSC_ACTIVE_CAPTION,
    EGSC_APP_WORKSPACE,
    EGSC_BUTTON_TEXT,
    EGSC_GRAY_TEXT,
    EGSC_HIGHLIGHT,
    EGSC_HIGHLIGHT_TEXT,
    EGSC_INACTIVE_BORDER,
    EGSC_INACTIVE_CAPTION,
    EGSC_TOOLTIP,
    EGSC_TOOLTIP_BACKGROUND,
    EGSC_SCROLLBAR,
    EGSC_WINDOW,
    EGSC_WINDOW_SYMBOL,
    EGSC_ICON,
    EGSC_ICON_HIGHLIGHT,
    EGSC_COUNT
};

inline constexpr const char* const guiSkinColorNames[] = {
    "3DDarkShadow", "3DShadow",       "3DFace",          "3DHighlight",     "3DLight",
    "ActiveBorder", "ActiveCaption",  "AppWorkspace",    "ButtonText",      "GrayText",
    "Highlight",    "HighlightText",  "InactiveBorder",  "InactiveCaption", "ToolTip",
    "ToolTipBackground", "ScrollBar", "Window",          "WindowSymbol",    "Icon",
    "IconHighlight", nullptr};

enum EGUISkinSize : s32 {
    EGSS_SCROLLBAR_SIZE = 0,
    EGSS_MENU_HEIGHT,
    EGSS_WINDOW_BUTTON_WIDTH,
    EGSS_CHECK_BOX_WIDTH,
    EGSS_MESSAGE_BOX_WIDTH,
    EGSS_MESSAGE_BOX_HEIGHT,
    EGSS_BUTTON_WIDTH,
    EGSS_BUTTON_HEIGHT,
    EGSS_TEXT_DISTANCE_X,
    EGSS_TEXT_DISTANCE_Y,
    EGSS_COUNT
};

inline constexpr const char* const guiSkinSizeNames[] = {
    "ScrollBarSize", "MenuHeight", "WindowButtonWidth", "CheckBoxWidth", "MessageBoxWidth", "MessageBoxHeight",
    "ButtonWidth", "ButtonHeight", "TextDistanceX", "TextDistanceY", nullptr};

enum EGUISkinText : s32 {
    EGSX_MESSAGE_BOX_OKAY = 0,
    EGSX_MESSAGE_BOX_CANCEL,
    EGSX_MESSAGE_BOX_YES,
    EGSX_MESSAGE_BOX_NO,
    EGSX_WINDOW_CLOSE,
    EGSX_WINDOW_MAXIMIZE,
    EGSX_WINDOW_MINIMIZE,
    EGSX_WINDOW_RESTORE,
    EGSX_COUNT
};

inline constexpr const char* const guiSkinTextNames[] = {
    "MessageBoxOkay", "MessageBoxCancel", "MessageBoxYes", "MessageBoxNo", "WindowButtonClose",
    "WindowButtonMaximize", "WindowButtonMinimize", "WindowButtonRestore", nullptr};

enum EGUISkinIcon : s32 {
    EGSI_WINDOW_MAXIMIZE = 0,
    EGSI_WINDOW_RESTORE,
    EGSI_WINDOW_CLOSE,
    EGSI_WINDOW_MINIMIZE,
    EGSI_WINDOW_RESIZE,
    EGSI_CURSOR_UP,
    EGSI_CURSOR_DOWN,
    EGSI_CURSOR_LEFT,
    EGSI_CURSOR_RIGHT,
    EGSI_MENU_MORE,
    EGSI_CHECK_BOX_CHECKED,
    EGSI_DROP_DOWN,
    EGSI_SMALL_CURSOR_UP,
    EGSI_SMALL_CURSOR_DOWN,
    EGSI_RADIO_BUTTON_CHECKED,
    EGSI_MORE_LEFT,
    EGSI_MORE_RIGHT,
    EGSI_MORE_UP,
    EGSI_MORE_DOWN,
    EGSI_EXPAND,
    EGSI_COLLAPSE,
    EGSI_FILE,
    EGSI_DIRECTORY,
    EGSI_COUNT
};

inline constexpr const char* const guiSkinIconNames[] = {
    "windowMaximize", "windowRestore", "windowClose", "windowMinimize", "windowResize", "cursorUp",
    "cursorDown", "cursorLeft", "cursorRight", "menuMore", "checkBoxChecked", "dropDown",
    "smallCursorUp", "smallCursorDown", "radioButtonChecked", "moreLeft", "moreRight", "moreUp",
    "moreDown", "expand", "collapse", "file", "directory", nullptr};

enum EGUISkinFont : s32 {
    EGSF_DEFAULT = 0,
    EGSF_BUTTON,
    EGSF_WINDOW,
    EGSF_MENU,
    EGSF_TOOLTIP,
    EGSF_COUNT
};

static_assert(sizeof(guiSkinColorNames) / sizeof(guiSkinColorNames[0]) == EGSC_COUNT + 1);
static_assert(sizeof(guiSkinSizeNames) / sizeof(guiSkinSizeNames[0]) == EGSS_COUNT + 1);
static_assert(sizeof(guiSkinTextNames) / sizeof(guiSkinTextNames[0]) == EGSX_COUNT + 1);
static_assert(sizeof(guiSkinIconNames) / sizeof(guiSkinIconNames[0]) == EGSI_COUNT + 1);

// Kinds outside their ranges (negative ones too) are answered as each
// operation says and change nothing. The element argument of the drawing
// operations names the element being drawn; a clip of null means none.
class IGUISkin : public virtual io::IAttributeExchangingObject, public virtual IReferenceCounted
{
public:
    virtual video::SColor color(EGUISkinColor kind) const = 0;
    virtual void setColor(EGUISkinColor kind, video::SColor color) = 0;
    // 0 out of range.
    virtual s32 size(EGUISkinSize kind) const = 0;
    // Out of range: the text of kind 0. Valid until the text is set again.
    virtual const wchar* defaultText(EGUISkinText kind) const = 0;
    // A null text is the empty text.
    virtual void setDefaultText(EGUISkinText kind, const wchar* text) = 0;
    virtual void setSize(EGUISkinSize kind, s32 size) = 0;
    // The font of the kind when one is set, else the default font.
    virtual IGUIFont* font(EGUISkinFont kind = EGSF_DEFAULT) const = 0;
    // The skin references the new font (null allowed) and releases the old.
    virtual void setFont(IGUIFont* font, EGUISkinFont kind = EGSF_DEFAULT) = 0;
    virtual IGUISpriteBank* spriteBank() const = 0;
    virtual void setSpriteBank(IGUISpriteBank* bank) = 0;
    // The icon's sprite number in the sprite bank; 0 out of range.
    virtual u32 icon(EGUISkinIcon kind) const = 0;
    virtual void setIcon(EGUISkinIcon kind, u32 sprite) = 0;

    // A raised button.
    virtual void drawButtonPane(IGUIElement* element, const core::recti& rect, const core::recti* clip = nullptr) = 0;
    virtual void drawPressedButtonPane(IGUIElement* element, const core::recti& rect,
                                       const core::recti* clip = nullptr) = 0;
    // A box sunk into its surroundings, filled with the colour; flat ones
    // are outlined only.
    virtual void drawSunkenPane(IGUIElement* element, video::SColor color, bool flat, bool fillBackground,
                                const core::recti& rect, const core::recti* clip = nullptr) = 0;
    // Answers the title bar's rectangle, drawn or not.
    virtual core::recti drawWindowBackground(IGUIElement* element, bool drawTitleBar, video::SColor titleBarColor,
                                             const core::recti& rect, const core::recti* clip = nullptr) = 0;
    virtual void drawMenuPane(IGUIElement* element, const core::recti& rect, const core::recti* clip = nullptr) = 0;
    virtual void drawToolBarPane(IGUIElement* element, const core::recti& rect,
                                 const core::recti* clip = nullptr) = 0;
    // Upper-left alignment puts the tabs on top, any other below.
    virtual void drawTabButton(IGUIElement* element, bool active, const core::recti& rect,
                               const core::recti* clip = nullptr, EGUIAlignment alignment = EGUIA_UPPERLEFT) = 0;
    // A tab height of -1 stands for the button height.
    virtual void drawTabBody(IGUIElement* element, bool border, bool background, const core::recti& rect,
                             const core::recti* clip = nullptr, s32 tabHeight = -1,
                             EGUIAlignment alignment = EGUIA_UPPERLEFT) = 0;
    // The icon's sprite centred on the position, animated between the times.
    virtual void drawIcon(IGUIElement* element, EGUISkinIcon icon, const core::position2di& position,
                          u32 startTimeMs = 0, u32 currentTimeMs = 0, bool loop = false,
                          const core::recti* clip = nullptr) = 0;
    virtual void drawRectangle(IGUIElement* element, video::SColor color, const core::recti& rect,
                               const core::recti* clip = nullptr) = 0;

    virtual EGUISkinType skinType() const { return EGSK_UNKNOWN; }
};

} // namespace ulx::gui
