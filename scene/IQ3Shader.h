#pragma once
// The records of Quake 3 shader scripts and level entity text: a line is a
// variable (lower-cased name and content), the lines of one brace level a
// group, the groups of one top-level block a counted group list. A shader
// or an entity names its block. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"

namespace ulx::scene::quake3 {

// The value of every variable that does not exist.
inline const core::stringc& emptyValue()
{
    static const core::stringc empty;
    return empty;
}

struct SVariable
{
    // The first token of the line.
    core::stringc name;
    // The other tokens joined by single blanks; empty for a one-token line.
    core::stringc content;
};

struct SVarGroup
{
    // In file order; names may repeat and lookups take the first.
    core::array<SVariable> Variable;

    s32 findVariable(const core::stringc& name) const
    {
        for (u32 i = 0; i < Variable.size(); ++i)
            if (Variable[i].name == name)
                return static_cast<s32>(i);
        return -1;
    }
    s32 getIndex(const char* name) const
    {
        for (u32 i = 0; name && i < Variable.size(); ++i)
            if (Variable[i].name.equalsText(name))
                return static_cast<s32>(i);
        return -1;
    }
    // The content of the first variable of that name, or emptyValue().
    const core::stringc& valueOf(const char* name) const
    {
        const s32 i = getIndex(name);
        return i < 0 ? emptyValue() : Variable[static_cast<u32>(i)].content;
    }
    // Some variable has exactly that name and, when a value is given,
    // exactly that content.
    bool isDefined(const char* name, const char* value = nullptr) const
    {
        for (const SVariable& v : Variable)
            if (v.name.equalsText(name) && (!value || v.content.equalsText(value)))
                return true;
        return false;
    }
};

// Group 0: the lines before the block; group 1: the lines directly inside
// its braces; 2, 3, ...: the nested blocks in the order they open (a
// shader's stages).
class SVarGroupList : public virtual IReferenceCounted
{
public:
    SVarGroupList() { setDebugName("quake3::SVarGroupList"); }
    core::array<SVarGroup> VariableGroup;
};

// A shader or an entity. Copies share the group list (each holds one
// reference), so tables of records may be sorted and copied freely.
struct SShader
{
    // A shader: its index in the shader table when added. An entity: the
    // number of shaders when it was added.
    s32 ID = 0;
    core::stringc name;
    SVarGroupList* VarGroup = nullptr;

    SShader() = default;
    SShader(s32 id, const core::stringc& shaderName, SVarGroupList* groups) : ID(id), name(shaderName), VarGroup(groups)
    {
        if (VarGroup)
            VarGroup->addReference();
    }
    SShader(const SShader& other) : ID(other.ID), name(other.name), VarGroup(other.VarGroup)
    {
        if (VarGroup)
            VarGroup->addReference();
    }
    SShader& operator=(const SShader& other)
    {
        if (other.VarGroup)
            other.VarGroup->addReference();
        if (VarGroup)
            VarGroup->releaseReference();
        ID = other.ID;
        name = other.name;
        VarGroup = other.VarGroup;
        return *this;
    }
    ~SShader()
    {
        if (VarGroup)
            VarGroup->releaseReference();
    }

    u32 groupCount() const { return VarGroup ? VarGroup->VariableGroup.size() : 0; }
    // Group i, or null past the list.
    const SVarGroup* group(u32 i) const { return i < groupCount() ? &VarGroup->VariableGroup[i] : nullptr; }

    bool operator<(const SShader& other) const { return name < other.name; }
    bool operator==(const SShader& other) const { return name == other.name; }
};

} // namespace ulx::scene::quake3
