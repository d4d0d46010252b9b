#pragma once
// The GUI environment: the element tree with its focus and hover state, the
// routing of input events to the elements, the creation of the standard
// elements, the font and sprite-bank caches, the skin, the element factories
// and GUI files. The device creates one once its video driver exists and
// offers it every event its own receiver did not take. The environment is
// also the root element of its tree. Main thread only.
//
// Ownership: elements made by the add operations belong to their parent; the
// caller does not release them. Fonts and sprite banks belong to the caches;
// drivers, file systems and skins answered here are not referenced for the
// caller. createSkin is the exception: its caller owns the new skin.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/position2d.h"
#include "foundation/core/rect.h"
#include "foundation/io/IAttributeExchangingObject.h"
#include "foundation/io/IUlxXMLReader.h"
#include "scene/device/SEngineEvent.h"

namespace ulx {
class IEventReceiver;
class IOSOperator;
}

namespace ulx::io {
class IFileSystem;
class IReadFile;
class IWriteFile;
class IXMLWriter;
}

namespace ulx::video {
class ITexture;
class IVideoDriver;
}

namespace ulx::gui {

class IGUIButton;
class IGUICheckBox;
class IGUIColorSelectDialog;
class IGUIComboBox;
class IGUIContextMenu;
class IGUIEditBox;
class IGUIElement;
class IGUIElementFactory;
class IGUIFileOpenDialog;
class IGUIFont;
class IGUIImage;
class IGUIInOutFader;
class IGUIListBox;
class IGUIMeshViewer;
class IGUIScrollBar;
class IGUISkin;
class IGUISpinBox;
class IGUISpriteBank;
class IGUIStaticText;
class IGUITab;
class IGUITabControl;
class IGUITable;
class IGUIToolBar;
class IGUIWindow;

class IGUIEnvironment : public virtual io::IAttributeExchangingObject, public virtual IReferenceCounted
{
public:
    // Realigns the tree to the screen size, then draws it and its tool tip.
    virtual void drawAll() = 0;

    // False when the element already has the focus or the focus change was
    // vetoed; the root element stands for "no focus".
    virtual bool setFocus(IGUIElement* element) = 0;
    virtual IGUIElement* focus() const = 0;
    virtual bool removeFocus(IGUIElement* element) = 0;
    virtual bool hasFocus(IGUIElement* element) const = 0;

    virtual video::IVideoDriver* videoDriver() const = 0;
    virtual io::IFileSystem* fileSystem() const = 0;
    virtual IOSOperator* osOperator() const = 0;

    // Removes every element below the root and clears focus and hover.
    virtual void clear() = 0;

    // Mouse events go to the focused element, or the hovered one when none
    // has focus; key events to the focused element. True means consumed.
    virtual bool postEvent(const SEngineEvent& event) = 0;

    // The receiver of the elements' GUI events; not counted, may be null.
    virtual void setUserEventReceiver(IEventReceiver* receiver) = 0;

    virtual IGUISkin* skin() const = 0;
    // The environment references the new skin; null is allowed.
    virtual void setSkin(IGUISkin* skin) = 0;
    // A new skin of the type (0 classic, 1 metallic, 2 tessel); the caller
    // owns its reference.
    virtual IGUISkin* createSkin(s32 type) = 0;

    // A cached font by its lower-cased file name, loaded on a miss when
    // asked to; null when it cannot be had.
    virtual IGUIFont* font(const char* fileName, bool loadIfMissing = true) = 0;
    virtual void renameResource(const char* oldName, const char* newName) = 0;
    // The font the program carries; null when it could not be loaded.
    virtual IGUIFont* builtInFont() const = 0;

    // A cached bank by its lower-cased name; null when none is cached.
    virtual IGUISpriteBank* spriteBank(const char* fileName) = 0;
    // A new empty bank cached under the name as given; null when the name
    // is taken.
    virtual IGUISpriteBank* addEmptySpriteBank(const char* name) = 0;

    virtual IGUIElement* rootElement() = 0;

    // ---- standard elements -------------------------------------------------
    // Rectangles are relative to the parent; a null parent is the root; null
    // texts mean none.

    virtual IGUIButton* addButton(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                                  const wchar* text = nullptr, const wchar* toolTipText = nullptr) = 0;
    // A modal window first gets a modal screen of its own as its parent.
    virtual IGUIWindow* addWindow(const core::recti& rectangle, bool modal = false, const wchar* text = nullptr,
                                  IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual IGUIElement* addModalScreen(IGUIElement* parent) = 0;
    // flags: 1 OK, 2 Cancel, 4 Yes, 8 No. Null without a skin.
    virtual IGUIWindow* addMessageBox(const wchar* caption, const wchar* text = nullptr, bool modal = true,
                                      s32 flags = 1, IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual IGUIScrollBar* addScrollBar(bool horizontal, const core::recti& rectangle, IGUIElement* parent = nullptr,
                                        s32 id = -1) = 0;
    virtual IGUIImage* addImage(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                                const wchar* text = nullptr) = 0;
    // Sized to the texture's requested size.
    virtual IGUIImage* addImageAt(video::ITexture* texture, core::position2di position, bool useAlphaChannel = true,
                                  IGUIElement* parent = nullptr, s32 id = -1, const wchar* text = nullptr) = 0;
    virtual IGUICheckBox* addCheckBox(bool checked, const core::recti& rectangle, IGUIElement* parent = nullptr,
                                      s32 id = -1, const wchar* text = nullptr) = 0;
    virtual IGUIListBox* addListBox(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                                    bool drawBackground = false) = 0;
    virtual IGUIMeshViewer* addMeshViewer(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                                          const wchar* text = nullptr) = 0;
    virtual IGUIFileOpenDialog* addFileOpenDialog(const wchar* title = nullptr, bool modal = true,
                                                  IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual IGUIColorSelectDialog* addColorSelectDialog(const wchar* title = nullptr, bool modal = true,
                                                        IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual IGUIStaticText* addStaticText(const wchar* text, const core::recti& rectangle, bool border = false,
                                          bool wordWrap = true, IGUIElement* parent = nullptr, s32 id = -1,
                                          bool fillBackground = false) = 0;
    virtual IGUIEditBox* addEditBox(const wchar* text, const core::recti& rectangle, bool border = true,
                                    IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual IGUISpinBox* addSpinBox(const wchar* text, const core::recti& rectangle, IGUIElement* parent = nullptr,
                                    s32 id = -1) = 0;
    // A null rectangle covers the screen.
    virtual IGUIInOutFader* addInOutFader(const core::recti* rectangle = nullptr, IGUIElement* parent = nullptr,
                                          s32 id = -1) = 0;
    virtual IGUITabControl* addTabControl(const core::recti& rectangle, IGUIElement* parent = nullptr,
                                          bool fillBackground = false, bool border = true, s32 id = -1) = 0;
    virtual IGUITab* addTab(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual IGUIContextMenu* addContextMenu(const core::recti& rectangle, IGUIElement* parent = nullptr,
                                            s32 id = -1) = 0;
    // The menu bar spans the parent's width.
    virtual IGUIContextMenu* addMenu(IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual IGUIToolBar* addToolBar(IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual IGUIComboBox* addComboBox(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual IGUITable* addTable(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                                bool drawBackground = false) = 0;

    // ---- element factories ---------------------------------------------------

    virtual IGUIElementFactory* defaultElementFactory() const = 0;
    // The environment references the factory; null is ignored.
    virtual void registerElementFactory(IGUIElementFactory* factory) = 0;
    virtual s32 elementFactoryCount() const = 0;
    // Null for an index out of range.
    virtual IGUIElementFactory* elementFactory(s32 index) const = 0;
    // Asks each factory in registration order; null when none makes one.
    virtual IGUIElement* addElementByTypeName(const char* typeName, IGUIElement* parent = nullptr) = 0;

    // ---- GUI files -----------------------------------------------------------
    // A null start element means the whole tree; a null parent the root.

    virtual bool saveGUI(io::IWriteFile* file, IGUIElement* start = nullptr) = 0;
    virtual bool saveGUIFile(const char* fileName, IGUIElement* start = nullptr) = 0;
    virtual bool loadGUI(io::IReadFile* file, IGUIElement* parent = nullptr) = 0;
    virtual bool loadGUIFile(const char* fileName, IGUIElement* parent = nullptr) = 0;

    // The skin type and the skin's values.
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override = 0;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override = 0;

    // One element and its children that are not sub-elements, as XML.
    virtual void writeElement(io::IXMLWriter* writer, IGUIElement* element) = 0;
    // Reads the element the reader stands on, and its children, into parent.
    virtual void readElement(io::IXMLReader* reader, IGUIElement* parent) = 0;
};

} // namespace ulx::gui
