/*
 * Keeps the notes in one growing list and finds them again by their position in it.
 */
#include "player/CKestoWarningAndErrorReceiver.h"

using namespace ulx;

void CKestoWarningAndErrorReceiver::add(s32 firstValue, s32 type, const char* name, const char* text)
{
    CKestoWarningData data;
    data.firstValue = firstValue;
    data.type = type;
    data.name = name;
    data.text = text;
    Records.append(data);
}

const CKestoWarningData* CKestoWarningAndErrorReceiver::record(s32 index) const
{
    // Testing for negatives while the index is signed stops -1 from becoming a huge unsigned
    // position.
    if (index < 0 || index >= count())
        return nullptr;
    return &Records[static_cast<u32>(index)];
}
