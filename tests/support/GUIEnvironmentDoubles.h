/*
 * Provides two levels of GUI environment for tests, built around a single reporting hook. In the
 * base class each operation first passes its own name to the hook and then returns an empty
 * answer; the hook ignores the name. The strict class overrides the hook to record a test failure,
 * which turns all inherited operations into forbidden ones at once. The two operations it does
 * support are overridden separately and bypass the hook. It also owns the sprite banks it creates.
 */
#pragma once
// Stand-ins for the GUI environment in tests of what only talks to one.
//
// NullGUIEnvironment answers every operation with null, false or 0 and does
// nothing else; doubles that need a few real answers derive from it and
// override those. StrictGUIEnvironment answers the video driver it was given
// and new empty sprite banks by name, as fonts ask for them, and fails the
// running test on any other call, for code that must reach nothing else of
// its environment.

#include "gui/CGUISpriteBank.h"
#include "gui/IGUIEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ulx::test {

// Concrete, so a test can use it directly or override just the operations it needs. An override
// that does not call the base version no longer reaches the hook, which is how a derived class
// marks an operation as expected.
class NullGUIEnvironment : public gui::IGUIEnvironment
{
public:
    void drawAll() override { called("drawAll"); }
    // The comma operator runs the hook first, discards its void result and returns the right-hand
    // value. The same form is used in the other operations that return something, so the hook sees
    // the call before the caller gets its answer.
    bool setFocus(gui::IGUIElement*) override { return called("setFocus"), false; }
    // Const operations report too, which is why the hook itself is const.
    gui::IGUIElement* focus() const override { return called("focus"), nullptr; }
    bool removeFocus(gui::IGUIElement*) override { return called("removeFocus"), false; }
    bool hasFocus(gui::IGUIElement*) const override { return called("hasFocus"), false; }
    video::IVideoDriver* videoDriver() const override { return called("videoDriver"), nullptr; }
    io::IFileSystem* fileSystem() const override { return called("fileSystem"), nullptr; }
    IOSOperator* osOperator() const override { return called("osOperator"), nullptr; }
    void clear() override { called("clear"); }
    bool postEvent(const SEngineEvent&) override { return called("postEvent"), false; }
    void setUserEventReceiver(IEventReceiver*) override { called("setUserEventReceiver"); }
    gui::IGUISkin* skin() const override { return called("skin"), nullptr; }
    void setSkin(gui::IGUISkin*) override { called("setSkin"); }
    gui::IGUISkin* createSkin(s32) override { return called("createSkin"), nullptr; }
    gui::IGUIFont* font(const char*, bool) override { return called("font"), nullptr; }
    void renameResource(const char*, const char*) override { called("renameResource"); }
    gui::IGUIFont* builtInFont() const override { return called("builtInFont"), nullptr; }
    gui::IGUISpriteBank* spriteBank(const char*) override { return called("spriteBank"), nullptr; }
    gui::IGUISpriteBank* addEmptySpriteBank(const char*) override { return called("addEmptySpriteBank"), nullptr; }
    gui::IGUIElement* rootElement() override { return called("rootElement"), nullptr; }

    // The add operations create nothing and return null. Code under test that uses the new element
    // straight away needs a double that overrides the operation with a real one.
    gui::IGUIButton* addButton(const core::recti&, gui::IGUIElement*, s32, const wchar*, const wchar*) override
    {
        return called("addButton"), nullptr;
    }
    gui::IGUIWindow* addWindow(const core::recti&, bool, const wchar*, gui::IGUIElement*, s32) override
    {
        return called("addWindow"), nullptr;
    }
    gui::IGUIElement* addModalScreen(gui::IGUIElement*) override { return called("addModalScreen"), nullptr; }
    gui::IGUIWindow* addMessageBox(const wchar*, const wchar*, bool, s32, gui::IGUIElement*, s32) override
    {
        return called("addMessageBox"), nullptr;
    }
    gui::IGUIScrollBar* addScrollBar(bool, const core::recti&, gui::IGUIElement*, s32) override
    {
        return called("addScrollBar"), nullptr;
    }
    gui::IGUIImage* addImage(const core::recti&, gui::IGUIElement*, s32, const wchar*) override
    {
        return called("addImage"), nullptr;
    }
    gui::IGUIImage* addImageAt(video::ITexture*, core::position2di, bool, gui::IGUIElement*, s32,
                               const wchar*) override
    {
        return called("addImageAt"), nullptr;
    }
    gui::IGUICheckBox* addCheckBox(bool, const core::recti&, gui::IGUIElement*, s32, const wchar*) override
    {
        return called("addCheckBox"), nullptr;
    }
    gui::IGUIListBox* addListBox(const core::recti&, gui::IGUIElement*, s32, bool) override
    {
        return called("addListBox"), nullptr;
    }
    gui::IGUIMeshViewer* addMeshViewer(const core::recti&, gui::IGUIElement*, s32, const wchar*) override
    {
        return called("addMeshViewer"), nullptr;
    }
    gui::IGUIFileOpenDialog* addFileOpenDialog(const wchar*, bool, gui::IGUIElement*, s32) override
    {
        return called("addFileOpenDialog"), nullptr;
    }
    gui::IGUIColorSelectDialog* addColorSelectDialog(const wchar*, bool, gui::IGUIElement*, s32) override
    {
        return called("addColorSelectDialog"), nullptr;
    }
    gui::IGUIStaticText* addStaticText(const wchar*, const core::recti&, bool, bool, gui::IGUIElement*, s32,
                                       bool) override
    {
        return called("addStaticText"), nullptr;
    }
    gui::IGUIEditBox* addEditBox(const wchar*, const core::recti&, bool, gui::IGUIElement*, s32) override
    {
        return called("addEditBox"), nullptr;
    }
    gui::IGUISpinBox* addSpinBox(const wchar*, const core::recti&, gui::IGUIElement*, s32) override
    {
        return called("addSpinBox"), nullptr;
    }
    gui::IGUIInOutFader* addInOutFader(const core::recti*, gui::IGUIElement*, s32) override
    {
        return called("addInOutFader"), nullptr;
    }
    gui::IGUITabControl* addTabControl(const core::recti&, gui::IGUIElement*, bool, bool, s32) override
    {
        return called("addTabControl"), nullptr;
    }
    gui::IGUITab* addTab(const core::recti&, gui::IGUIElement*, s32) override { return called("addTab"), nullptr; }
    gui::IGUIContextMenu* addContextMenu(const core::recti&, gui::IGUIElement*, s32) override
    {
        return called("addContextMenu"), nullptr;
    }
    gui::IGUIContextMenu* addMenu(gui::IGUIElement*, s32) override { return called("addMenu"), nullptr; }
    gui::IGUIToolBar* addToolBar(gui::IGUIElement*, s32) override { return called("addToolBar"), nullptr; }
    gui::IGUIComboBox* addComboBox(const core::recti&, gui::IGUIElement*, s32) override
    {
        return called("addComboBox"), nullptr;
    }
    gui::IGUITable* addTable(const core::recti&, gui::IGUIElement*, s32, bool) override
    {
        return called("addTable"), nullptr;
    }

    gui::IGUIElementFactory* defaultElementFactory() const override
    {
        return called("defaultElementFactory"), nullptr;
    }
    void registerElementFactory(gui::IGUIElementFactory*) override { called("registerElementFactory"); }
    // A count of 0 fits elementFactory returning null: a loop over the factories ends before
    // asking for one.
    s32 elementFactoryCount() const override { return called("elementFactoryCount"), 0; }
    gui::IGUIElementFactory* elementFactory(s32) const override { return called("elementFactory"), nullptr; }
    gui::IGUIElement* addElementByTypeName(const char*, gui::IGUIElement*) override
    {
        return called("addElementByTypeName"), nullptr;
    }

    // The stream and file variants report different names, so an overriding hook can tell which of
    // the two was used.
    bool saveGUI(io::IWriteFile*, gui::IGUIElement*) override { return called("saveGUI"), false; }
    bool saveGUIFile(const char*, gui::IGUIElement*) override { return called("saveGUIFile"), false; }
    bool loadGUI(io::IReadFile*, gui::IGUIElement*) override { return called("loadGUI"), false; }
    bool loadGUIFile(const char*, gui::IGUIElement*) override { return called("loadGUIFile"), false; }
    // Adds nothing to the attributes it is given; the caller's object stays as it was.
    void writeAttributes(io::IAttributes*, io::SAttributeReadWriteOptions*) const override
    {
        called("writeAttributes");
    }
    void readAttributes(io::IAttributes*, io::SAttributeReadWriteOptions*) override { called("readAttributes"); }
    void writeElement(io::IXMLWriter*, gui::IGUIElement*) override { called("writeElement"); }
    void readElement(io::IXMLReader*, gui::IGUIElement*) override { called("readElement"); }

protected:
    // Every operation above passes through here; doubles that want to see
    // calls they did not expect override it.
    virtual void called(const char* operation) const { (void)operation; }
};

// Anything not overridden here still goes through the hook. That includes spriteBank: looking up a
// bank by name is reported as unexpected and gives null, even when addEmptySpriteBank has created
// a bank under that name.
class StrictGUIEnvironment : public NullGUIEnvironment
{
public:
    // The driver is stored as a plain pointer with no reference taken or released, so it must stay
    // alive as long as the environment is asked for it. The default null suits code that can do
    // without a driver.
    explicit StrictGUIEnvironment(video::IVideoDriver* driver = nullptr) : Driver(driver) {}
    ~StrictGUIEnvironment() override
    {
        // Gives back the creation reference of each bank. A bank that a font or a test has also
        // referenced lives on after the environment, so such holders should let go first: the bank
        // was built with a pointer to this environment.
        for (auto& [name, bank] : Banks)
            bank->releaseReference();
    }

    // Answers without calling the hook, so asking for the driver is not a failure even when the
    // answer is null.
    video::IVideoDriver* videoDriver() const override { return Driver; }

    // A new bank kept under the name as given, the only reference being the
    // environment's; null when the name is taken.
    gui::IGUISpriteBank* addEmptySpriteBank(const char* name) override
    {
        // A null name is replaced before the string is built, since std::string cannot take a null
        // pointer. All null names therefore share one key, and a second request with null is
        // refused.
        const std::string key = name ? name : "";
        // Refusing a taken name keeps the existing bank from being overwritten, which would lose
        // the only pointer through which its reference is released. Keys compare exactly, so
        // "Font" and "font" are two different banks.
        if (Banks.count(key))
            return nullptr;
        // The map keeps the creation reference and the caller gets a borrowed pointer, so a caller
        // that wants to hold the bank must take its own reference. The new bank is created before
        // the map entry, so a throwing constructor leaves no null entry behind for the destructor
        // to trip over.
        return Banks[key] = new gui::CGUISpriteBank(this);
    }

    video::IVideoDriver* Driver;
    // Public so that a test can check which names were requested. Each entry stands for one
    // reference held by the environment, so an entry removed by hand must be released by hand.
    std::map<std::string, gui::IGUISpriteBank*> Banks;

protected:
    void called(const char* operation) const override
    {
        // Records a non-fatal failure and carries on. The operation that was called still returns
        // its null, false or 0, so the code under test keeps running and several unexpected calls
        // can show up in one run.
        ADD_FAILURE() << "unexpected call of the GUI environment's " << operation;
    }
};

} // namespace ulx::test
