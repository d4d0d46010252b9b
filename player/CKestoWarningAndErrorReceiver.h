#pragma once
// Records the document reader and writer leave while they work: the
// embedded script files of a loaded document (type 2), which the player runs
// after start-up, and the writer's notes. Records arrive in order and are
// never removed.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"

struct CKestoWarningData
{
    enum : ulx::s32 {
        // name: the script's name, text: its script text.
        TYPE_EMBEDDED_SCRIPT = 2,
        // The writer met a rigid physics body while asked to note one.
        TYPE_PHYSICS_BODY_WRITTEN = 4
    };

    ulx::s32 firstValue = 0;
    ulx::s32 type = 0;
    ulx::core::stringc name;
    ulx::core::stringc text;
};

class CKestoWarningAndErrorReceiver : public ulx::IReferenceCounted
{
public:
    CKestoWarningAndErrorReceiver() = default;
    ~CKestoWarningAndErrorReceiver() override = default;

    // Copies both texts; null gives an empty text.
    void add(ulx::s32 firstValue, ulx::s32 type, const char* name, const char* text);
    ulx::s32 count() const { return static_cast<ulx::s32>(Records.size()); }
    // Null for an index outside 0 .. count - 1.
    const CKestoWarningData* record(ulx::s32 index) const;

private:
    ulx::core::array<CKestoWarningData> Records;
};
