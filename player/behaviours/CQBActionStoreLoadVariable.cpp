/*
 * Moves one player variable to or from storage through the control interface. Load picks the
 * direction and also decides how execute() looks the variable up. Attributes store that direction
 * as a literal, blocks as a bool.
 */
#include "player/behaviours/CQBActionStoreLoadVariable.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/IQBControlInterface.h"
#include "player/IQBVariable.h"
#include "player/behaviours/QBVariableActionSupport.h"

#include <cstring>

namespace ulx {

const char* const CQBActionStoreLoadVariable::modeLiterals[] = {"Load Variable", "Save Variable", nullptr};

IQBAction* CQBActionStoreLoadVariable::clone() const
{
    auto* copy = new CQBActionStoreLoadVariable();
    copy->VariableName = VariableName;
    copy->Load = Load;
    return copy;
}

void CQBActionStoreLoadVariable::execute(scene::ISceneNode*, scene::ISceneManager*)
{
    if (VariableName.empty())
        return;
    IQBControlInterface* control = qbControlInterface();
    if (!control)
        return;
    // Load doubles as the create argument: loading needs a variable to fill, while saving one that
    // does not exist ends at the null test.
    IQBVariable* variable = control->getVariable(VariableName.c_str(), Load);
    if (!variable)
        return;
    control->storeOrLoadVariable(variable, Load);
    variable->releaseReference();
}

void CQBActionStoreLoadVariable::writeAttributes(io::IAttributes* out, scene::ISceneManager*,
                                                 io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->appendString("VariableName", VariableName.c_str());
    // The index follows modeLiterals, where loading comes first, so true maps to 0.
    out->appendEnumIndex("Mode", Load ? 0 : 1, modeLiterals);
}

void CQBActionStoreLoadVariable::readAttributes(io::IAttributes* in, scene::ISceneManager*,
                                                io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    VariableName = in->fetchString("VariableName");
    // Only the exact load literal selects loading; a null or any other text means saving.
    const char* mode = in->fetchEnum("Mode");
    Load = mode && std::strcmp(mode, modeLiterals[0]) == 0;
}

void CQBActionStoreLoadVariable::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(0);
    writer->writeString(VariableName);
    writer->writeBool(Load);
}

void CQBActionStoreLoadVariable::readBlock(CKestoDeserializer* reader)
{
    // Consumes the leading 0 from writeBlock() so that the name is read from its proper place.
    reader->readInt();
    reader->readString(VariableName);
    Load = reader->readBool();
}

} // namespace ulx
