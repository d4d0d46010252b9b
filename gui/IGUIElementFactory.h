#pragma once
// Makes GUI elements by type id or type name, for GUI files and for
// addElementByTypeName of the environment. Elements made belong to their
// parent (a null parent is the root); the caller does not release them.
// Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "gui/EGUIElementTypes.h"

namespace ulx::gui {

class IGUIElement;

class IGUIElementFactory : public virtual IReferenceCounted
{
public:
    // Null when the factory does not know the name.
    virtual IGUIElement* addElementByTypeName(const char* typeName, IGUIElement* parent = nullptr) = 0;
    // Null when the factory does not make that type.
    virtual IGUIElement* addElementById(EGUIElementType type, IGUIElement* parent = nullptr) = 0;

    // The types the factory makes, by index.
    virtual s32 creatableTypeCount() const = 0;
    // EGUIET_ELEMENT for an index out of range.
    virtual EGUIElementType creatableTypeId(s32 index) const = 0;
    // Null for an index out of range.
    virtual const char* typeNameOfIndex(s32 index) const = 0;
    // Null for a type the factory does not make.
    virtual const char* typeNameOfId(EGUIElementType type) const = 0;
};

} // namespace ulx::gui
