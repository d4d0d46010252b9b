#pragma once
// The factory of the 22 standard element types, which the environment
// registers first. Names compare exactly, letter case included.

#include "gui/IGUIElementFactory.h"

namespace ulx::gui {

class IGUIEnvironment;

class CDefaultGUIElementFactory : public IGUIElementFactory
{
public:
    // The environment owns the factory, so it is not referenced.
    explicit CDefaultGUIElementFactory(IGUIEnvironment* environment) : Environment(environment) {}

    IGUIElement* addElementByTypeName(const char* typeName, IGUIElement* parent = nullptr) override;
    // Each type with the defaults GUI files rely on: rectangle
    // (0, 0, 100, 100), id -1, no texts.
    IGUIElement* addElementById(EGUIElementType type, IGUIElement* parent = nullptr) override;
    s32 creatableTypeCount() const override { return guiStandardElementTypeCount; }
    EGUIElementType creatableTypeId(s32 index) const override;
    const char* typeNameOfIndex(s32 index) const override;
    const char* typeNameOfId(EGUIElementType type) const override;

    // EGUIET_ELEMENT for a name no standard type has (or null).
    static EGUIElementType typeOfName(const char* typeName);

private:
    IGUIEnvironment* Environment;
};

} // namespace ulx::gui
