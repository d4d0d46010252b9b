#pragma once
// The GUI environment the device creates, which is also the root element of
// its tree (type EGUIET_ELEMENT, id 0, a tab group the size of the screen).

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "gui/IGUIElement.h"
#include "gui/IGUIEnvironment.h"

namespace ulx::gui {

class CGUIEnvironment : public IGUIEnvironment, public IGUIElement
{
public:
    // Each argument may be null; those given are referenced. Without a
    // driver the root has no size and there is no built-in font.
    CGUIEnvironment(io::IFileSystem* fileSystem, video::IVideoDriver* driver, IOSOperator* osOperator);
    ~CGUIEnvironment() override;

    // ---- the root element ------------------------------------------------------------
    // Elements' GUI events, log texts and user events go to the user
    // receiver; mouse and key events and the root's own GUI events do not.
    bool handleEvent(const SEngineEvent& event) override;
    // Opens the tool tip when its time has come, then the children's.
    void afterDraw(u32 timeMs) override;

    // ---- IGUIEnvironment -------------------------------------------------------------
    void drawAll() override;
    bool setFocus(IGUIElement* element) override;
    IGUIElement* focus() const override { return Focused; }
    bool removeFocus(IGUIElement* element) override;
    bool hasFocus(IGUIElement* element) const override { return element == Focused; }
    video::IVideoDriver* videoDriver() const override { return Driver; }
    io::IFileSystem* fileSystem() const override { return Files; }
    IOSOperator* osOperator() const override { return OSServices; }
    void clear() override;
    bool postEvent(const SEngineEvent& event) override;
    void setUserEventReceiver(IEventReceiver* receiver) override { UserReceiver = receiver; }
    IGUISkin* skin() const override { return CurrentSkin; }
    void setSkin(IGUISkin* skin) override;
    IGUISkin* createSkin(s32 type) override;
    IGUIFont* font(const char* fileName, bool loadIfMissing = true) override;
    void renameResource(const char* oldName, const char* newName) override;
    IGUIFont* builtInFont() const override { return BuiltInFont; }
    IGUISpriteBank* spriteBank(const char* fileName) override;
    IGUISpriteBank* addEmptySpriteBank(const char* name) override;
    IGUIElement* rootElement() override { return this; }

    IGUIButton* addButton(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                          const wchar* text = nullptr, const wchar* toolTipText = nullptr) override;
    IGUIWindow* addWindow(const core::recti& rectangle, bool modal = false, const wchar* text = nullptr,
                          IGUIElement* parent = nullptr, s32 id = -1) override;
    IGUIElement* addModalScreen(IGUIElement* parent) override;
    IGUIWindow* addMessageBox(const wchar* caption, const wchar* text = nullptr, bool modal = true, s32 flags = 1,
                              IGUIElement* parent = nullptr, s32 id = -1) override;
    IGUIScrollBar* addScrollBar(bool horizontal, const core::recti& rectangle, IGUIElement* parent = nullptr,
                                s32 id = -1) override;
    IGUIImage* addImage(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                        const wchar* text = nullptr) override;
    IGUIImage* addImageAt(video::ITexture* texture, core::position2di position, bool useAlphaChannel = true,
                          IGUIElement* parent = nullptr, s32 id = -1, const wchar* text = nullptr) override;
    IGUICheckBox* addCheckBox(bool checked, const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                              const wchar* text = nullptr) override;
    IGUIListBox* addListBox(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                            bool drawBackground = false) override;
    IGUIMeshViewer* addMeshViewer(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                                  const wchar* text = nullptr) override;
    IGUIFileOpenDialog* addFileOpenDialog(const wchar* title = nullptr, bool modal = true,
                                          IGUIElement* parent = nullptr, s32 id = -1) override;
    IGUIColorSelectDialog* addColorSelectDialog(const wchar* title = nullptr, bool modal = true,
                                                IGUIElement* parent = nullptr, s32 id = -1) override;
    IGUIStaticText* addStaticText(const wchar* text, const core::recti& rectangle, bool border = false,
                                  bool wordWrap = true, IGUIElement* parent = nullptr, s32 id = -1,
                                  bool fillBackground = false) override;
    IGUIEditBox* addEditBox(const wchar* text, const core::recti& rectangle, bool border = true,
                            IGUIElement* parent = nullptr, s32 id = -1) override;
    IGUISpinBox* addSpinBox(const wchar* text, const core::recti& rectangle, IGUIElement* parent = nullptr,
                            s32 id = -1) override;
    IGUIInOutFader* addInOutFader(const core::recti* rectangle = nullptr, IGUIElement* parent = nullptr,
                                  s32 id = -1) override;
    IGUITabControl* addTabControl(const core::recti& rectangle, IGUIElement* parent = nullptr,
                                  bool fillBackground = false, bool border = true, s32 id = -1) override;
    IGUITab* addTab(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1) override;
    IGUIContextMenu* addContextMenu(const core::recti& rectangle, IGUIElement* parent = nullptr,
                                    s32 id = -1) override;
    IGUIContextMenu* addMenu(IGUIElement* parent = nullptr, s32 id = -1) override;
    IGUIToolBar* addToolBar(IGUIElement* parent = nullptr, s32 id = -1) override;
    IGUIComboBox* addComboBox(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1) override;
    IGUITable* addTable(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                        bool drawBackground = false) override;

    IGUIElementFactory* defaultElementFactory() const override { return elementFactory(0); }
    void registerElementFactory(IGUIElementFactory* factory) override;
    s32 elementFactoryCount() const override { return static_cast<s32>(Factories.size()); }
    IGUIElementFactory* elementFactory(s32 index) const override;
    IGUIElement* addElementByTypeName(const char* typeName, IGUIElement* parent = nullptr) override;

    // GUI files. A load reads at most maxLoadDepth levels of nested
    // elements (deeper ones are skipped with an error) and one budget of
    // strings that the file gives no value for, however many elements it
    // holds.
    static constexpr u32 maxLoadDepth = 256;
    bool saveGUI(io::IWriteFile* file, IGUIElement* start = nullptr) override;
    bool saveGUIFile(const char* fileName, IGUIElement* start = nullptr) override;
    bool loadGUI(io::IReadFile* file, IGUIElement* parent = nullptr) override;
    bool loadGUIFile(const char* fileName, IGUIElement* parent = nullptr) override;
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeElement(io::IXMLWriter* writer, IGUIElement* element) override;
    void readElement(io::IXMLReader* reader, IGUIElement* parent) override;

    // ---- for tests -------------------------------------------------------------------
    IGUIElement* hoveredElement() const { return Hovered; }
    IGUIStaticText* toolTipElement() const { return ToolTip; }

    struct SFont
    {
        core::stringc name;
        IGUIFont* font = nullptr;
        bool operator<(const SFont& other) const { return name < other.name; }
    };
    struct SSpriteBank
    {
        core::stringc name;
        IGUISpriteBank* bank = nullptr;
        bool operator<(const SSpriteBank& other) const { return name < other.name; }
    };

private:
    void loadBuiltInFont();
    // readElement at a nesting depth (1 for the outermost element).
    void readElementAt(io::IXMLReader* reader, IGUIElement* parent, u32 depth);
    // Reads the "attributes" element the reader stands on into element,
    // which may be null.
    void readElementAttributes(io::IXMLReader* reader, IGUIElement* element);
    // A bitmap font from an XML font file of type "bitmap"; null for any
    // other file (a "vector" one is reported).
    IGUIFont* loadXMLFont(const char* fileName, const core::stringc& key);
    // The element under the position becomes the hovered one; a change
    // closes the tool tip and tells both elements.
    void updateHoveredElement(core::position2di position);
    // The tab stop Tab (Shift+Tab backwards, Ctrl+Tab among tab groups)
    // moves to; the root for "no focus", null for none.
    IGUIElement* nextTabStop(bool reverse, bool group);
    void openToolTip(u32 now);

    u32 ToolTipLastTime = 0;
    u32 ToolTipDelay = 1000;
    IGUIStaticText* ToolTip = nullptr;
    core::array<IGUIElementFactory*> Factories;
    core::array<SFont> Fonts;
    core::array<SSpriteBank> SpriteBanks;
    // Also in Fonts, which holds its reference.
    IGUIFont* BuiltInFont = nullptr;
    video::IVideoDriver* Driver;
    IGUIElement* Hovered = nullptr;
    IGUIElement* Focused = nullptr;
    core::position2di LastHoverPosition;
    IGUISkin* CurrentSkin = nullptr;
    io::IFileSystem* Files;
    IEventReceiver* UserReceiver = nullptr;
    IOSOperator* OSServices;
    // Of the load under way: whether one is, and the value-less strings it
    // may still make.
    bool Loading = false;
    u32 LoadBudget = 0;
};

// A new environment with one reference for the caller; the device base's
// GUI creator hook takes this form.
IGUIEnvironment* createGUIEnvironment(io::IFileSystem* fileSystem, video::IVideoDriver* driver,
                                      IOSOperator* osOperator);

} // namespace ulx::gui
