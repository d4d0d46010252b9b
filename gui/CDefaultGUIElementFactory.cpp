/*
 * Creates GUI elements from a type name or a type id by calling the matching add method of the
 * environment. Names live in a table whose positions are the numeric values of the types, so name,
 * index and id convert into each other by a search or a range check and a cast. Creation by name
 * is a lookup followed by creation by id, so the switch there is the one place that decides what
 * can be built. A null result means that there is no environment, that the type has no case, or
 * that the environment's own call gave null.
 */
#include "gui/CDefaultGUIElementFactory.h"

#include "gui/IGUIButton.h"
#include "gui/IGUICheckBox.h"
#include "gui/IGUIColorSelectDialog.h"
#include "gui/IGUIComboBox.h"
#include "gui/IGUIContextMenu.h"
#include "gui/IGUIEditBox.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIFileOpenDialog.h"
#include "gui/IGUIImage.h"
#include "gui/IGUIInOutFader.h"
#include "gui/IGUIListBox.h"
#include "gui/IGUIMeshViewer.h"
#include "gui/IGUIScrollBar.h"
#include "gui/IGUISpinBox.h"
#include "gui/IGUIStaticText.h"
#include "gui/IGUITabControl.h"
#include "gui/IGUITable.h"
#include "gui/IGUIToolBar.h"
#include "gui/IGUIWindow.h"

#include <cstring>

namespace ulx::gui {

EGUIElementType CDefaultGUIElementFactory::typeOfName(const char* typeName)
{
    if (!typeName)
        return EGUIET_ELEMENT;
    // The position of the match becomes the enum value, so the name table and EGUIElementType must
    // keep the same order.
    for (s32 i = 0; i < guiStandardElementTypeCount; ++i)
        if (std::strcmp(guiElementTypeNames[i], typeName) == 0)
            return static_cast<EGUIElementType>(i);
    return EGUIET_ELEMENT;
}

IGUIElement* CDefaultGUIElementFactory::addElementByTypeName(const char* typeName, IGUIElement* parent)
{
    return addElementById(typeOfName(typeName), parent);
}

IGUIElement* CDefaultGUIElementFactory::addElementById(const EGUIElementType type, IGUIElement* parent)
{
    if (!Environment)
        return nullptr;
    IGUIEnvironment& env = *Environment;
    const core::recti r(0, 0, 100, 100);
    switch (type) {
    case EGUIET_BUTTON:
        return env.addButton(r, parent, -1, nullptr, nullptr);
    case EGUIET_CHECK_BOX:
        return env.addCheckBox(false, r, parent, -1, nullptr);
    case EGUIET_COMBO_BOX:
        return env.addComboBox(r, parent, -1);
    case EGUIET_CONTEXT_MENU:
        return env.addContextMenu(r, parent, -1);
    case EGUIET_MENU:
        return env.addMenu(parent, -1);
    case EGUIET_EDIT_BOX:
        return env.addEditBox(nullptr, r, true, parent, -1);
    case EGUIET_FILE_OPEN_DIALOG:
        return env.addFileOpenDialog(nullptr, true, parent, -1);
    case EGUIET_COLOR_SELECT_DIALOG:
        return env.addColorSelectDialog(nullptr, true, parent, -1);
    case EGUIET_IN_OUT_FADER:
        return env.addInOutFader(nullptr, parent, -1);
    case EGUIET_IMAGE:
        return env.addImageAt(nullptr, core::position2di(0, 0), true, parent, -1, nullptr);
    case EGUIET_LIST_BOX:
        return env.addListBox(r, parent, -1, false);
    case EGUIET_MESH_VIEWER:
        return env.addMeshViewer(r, parent, -1, nullptr);
    case EGUIET_MESSAGE_BOX:
        return env.addMessageBox(nullptr, nullptr, false, 0, parent, -1);
    case EGUIET_MODAL_SCREEN:
        return env.addModalScreen(parent);
    case EGUIET_SCROLL_BAR:
        return env.addScrollBar(false, r, parent, -1);
    case EGUIET_SPIN_BOX:
        // The one case that passes a text of its own; the others leave theirs null.
        return env.addSpinBox(u"0.0", r, parent, -1);
    case EGUIET_STATIC_TEXT:
        return env.addStaticText(nullptr, r, false, true, parent, -1, false);
    case EGUIET_TAB:
        return env.addTab(r, parent, -1);
    case EGUIET_TAB_CONTROL:
        return env.addTabControl(r, parent, false, true, -1);
    case EGUIET_TABLE:
        return env.addTable(r, parent, -1, false);
    case EGUIET_TOOL_BAR:
        return env.addToolBar(parent, -1);
    case EGUIET_WINDOW:
        return env.addWindow(r, false, nullptr, parent, -1);
    default:
        return nullptr;
    }
}

EGUIElementType CDefaultGUIElementFactory::creatableTypeId(const s32 index) const
{
    // An index out of range gives EGUIET_ELEMENT, for which addElementById creates nothing.
    if (index >= 0 && index < guiStandardElementTypeCount)
        return static_cast<EGUIElementType>(index);
    return EGUIET_ELEMENT;
}

const char* CDefaultGUIElementFactory::typeNameOfIndex(const s32 index) const
{
    // A negative index reads nothing before the table.
    if (index < 0 || index >= guiStandardElementTypeCount)
        return nullptr;
    return guiElementTypeNames[index];
}

const char* CDefaultGUIElementFactory::typeNameOfId(const EGUIElementType type) const
{
    // The id is used as a table index, so a value outside the table gives null through the same
    // range check.
    return typeNameOfIndex(static_cast<s32>(type));
}

} // namespace ulx::gui
