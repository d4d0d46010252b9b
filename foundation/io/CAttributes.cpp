/*
 * Keeps an ordered list of named, typed values and moves it to and from XML. Calls by name go
 * through indexOf, calls by position through at, and the value is converted by the attribute
 * found, not here. Appending does not look for an equal name, so names can repeat and a lookup
 * answers the first. The list holds one reference to each attribute and one to the driver, if
 * there is one. Reading XML appends one attribute per known element, usually with a starting value
 * before the element's text is assigned; writing walks the list in order.
 */
#include "foundation/io/CAttributes.h"

#include "foundation/io/CBinaryAttribute.h"
#include "foundation/io/CBoolAttribute.h"
#include "foundation/io/CEnumAttribute.h"
#include "foundation/io/CFloatAttribute.h"
#include "foundation/io/CIntAttribute.h"
#include "foundation/io/CNumbersAttribute.h"
#include "foundation/io/CRefCountedUserPointerAttribute.h"
#include "foundation/io/CStringAttribute.h"
#include "foundation/io/CStringWArrayAttribute.h"
#include "foundation/io/CTextureAttribute.h"
#include "foundation/io/CUserPointerAttribute.h"
#include "foundation/io/IXMLWriter.h"
#include "foundation/os/ulxOs.h"
#include "video/IVideoDriver.h"

#include <cstring>

namespace ulx::io {

namespace {

// Used when readXml or writeXml gets a null element name. Both share it, so a list written with
// the default name is also found again with it.
const wchar* const defaultElementName = u"attributes";

// Null equals nothing here, not even another null, so a node without a name does not match any
// element name. The loop stops at the first difference or at the end of a; the last comparison is
// then true only if both texts end there. For "ab" and "abc" it compares the terminator with c and
// answers false.
bool sameText(const wchar* a, const wchar* b)
{
    if (!a || !b)
        return false;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// i for an XML attribute named "value" and the decimal digits of i as
// written (no leading zeros), else -1.
s32 valueIndexOf(const wchar* name)
{
    static const wchar prefix[] = u"value";
    if (!name)
        return -1;
    // A name shorter than the prefix fails at its own terminator, so the loop does not run past
    // its end. Afterwards name points at the first character behind the prefix.
    for (u32 k = 0; prefix[k]; ++k, ++name)
        if (*name != prefix[k])
            return -1;
    // A bare "value" and padded numbers such as "value07" are turned down, while "value0" passes
    // as 0. Each index therefore has one spelling, the one writeAttributeElement produces.
    if (!*name || (name[0] == u'0' && name[1]))
        return -1;
    s64 value = 0;
    for (; *name; ++name) {
        if (*name < u'0' || *name > u'9')
            return -1;
        value = value * 10 + (*name - u'0');
        // Testing after each digit keeps the number small however many digits follow, so value
        // cannot overflow. The limit itself still passes; the caller compares the result with its
        // own count before using it as an index.
        if (value > CAttributes::maxStringArrayCount)
            return -1;
    }
    return static_cast<s32>(value);
}

core::stringw widenedName(const core::stringc& name)
{
    core::stringw wide;
    wide.assignNarrowText(name.c_str());
    return wide;
}

} // namespace

// The driver may be null. It is kept for appendTexture, which hands it to each new texture
// attribute.
CAttributes::CAttributes(video::IVideoDriver* driver) : Driver(driver)
{
    if (Driver)
        Driver->addReference();
}

CAttributes::~CAttributes()
{
    // The attributes go before the driver, because texture attributes were built with this driver
    // pointer.
    clear();
    if (Driver)
        Driver->releaseReference();
}

// ---- lookup and order --------------------------------------------------------

IAttribute* CAttributes::find(const char* name) const
{
    const s32 index = indexOf(name);
    return index < 0 ? nullptr : Attributes[static_cast<u32>(index)];
}

// Out of range, a negative index included, gives null, which is how the calls by index turn into
// no-ops or fallback values. Positions follow the order of appending, and a removal moves the
// later ones down by one.
IAttribute* CAttributes::at(s32 index) const
{
    if (index < 0 || static_cast<u32>(index) >= Attributes.size())
        return nullptr;
    return Attributes[static_cast<u32>(index)];
}

// Takes over the reference that came with the new attribute and adds none; removeAt and clear
// release it. The name index is not touched here, as indexOf catches up with appended attributes
// on its next indexed lookup.
void CAttributes::add(IAttribute* attribute)
{
    Attributes.append(attribute);
}

// The index must be in range. The name index is dropped whole and first: its keys are views into
// the attributes' own names, which may vanish with the release, and the positions behind the
// removed one would be off by one. The next lookup on a long enough list builds it anew.
void CAttributes::removeAt(u32 index)
{
    NameIndex.clear();
    IndexedCount = 0;
    Attributes[index]->releaseReference();
    Attributes.removeAt(index);
}

u32 CAttributes::count() const
{
    return Attributes.size();
}

// The pointer leads into the attribute's own name, so it must not be used after that attribute is
// removed or the list is cleared.
const char* CAttributes::nameAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->name().c_str() : nullptr;
}

EAttributeKind CAttributes::kindIdAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->kindId() : EAK_UNKNOWN;
}

EAttributeKind CAttributes::kindIdOf(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->kindId() : EAK_UNKNOWN;
}

const wchar* CAttributes::kindNameAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->kindName() : u"unknown";
}

const wchar* CAttributes::kindNameOf(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->kindName() : u"unknown";
}

bool CAttributes::contains(const char* name) const
{
    return find(name) != nullptr;
}

// Answers the position of the first attribute with exactly this name, or -1, which is also the
// answer for null. Short lists are scanned; from indexedFrom attributes on, a name index is used.
// That index is brought up to date here, inside a const method, so even a lookup can write to the
// object.
s32 CAttributes::indexOf(const char* name) const
{
    if (!name)
        return -1;
    const size_t length = std::strlen(name);
    if (Attributes.size() >= indexedFrom) {
        // Only attributes appended since the last indexed lookup are entered. try_emplace leaves a
        // name already present alone, so among duplicates the lowest position wins, just as in the
        // scan below. With the names a, b, a the index holds a at 0 and b at 1.
        for (; IndexedCount < Attributes.size(); ++IndexedCount) {
            const core::stringc& added = Attributes[IndexedCount]->name();
            NameIndex.try_emplace(std::string_view(added.c_str(), added.length()), IndexedCount);
        }
        const auto found = NameIndex.find(std::string_view(name, length));
        return found == NameIndex.end() ? -1 : static_cast<s32>(found->second);
    }
    // Lengths first: most names differ there, and property names tend to
    // share long prefixes.
    for (u32 i = 0; i < Attributes.size(); ++i) {
        const core::stringc& candidate = Attributes[i]->name();
        if (candidate.length() == length && std::memcmp(candidate.c_str(), name, length) == 0)
            return static_cast<s32>(i);
    }
    return -1;
}

void CAttributes::clear()
{
    // Same order as in removeAt: the views into the names go before the names do. The driver
    // stays, so the list can be filled again.
    NameIndex.clear();
    IndexedCount = 0;
    for (u32 i = 0; i < Attributes.size(); ++i)
        Attributes[i]->releaseReference();
    Attributes.clearAll();
}

// ---- store pairs -------------------------------------------------------------
// By index: the attribute's assignment, nothing when out of range. By name:
// the first attribute's assignment, or a new attribute at the end.

void CAttributes::storeUserPointerAt(s32 index, void* value)
{
    if (IAttribute* a = at(index))
        a->assignUserPointer(value);
}

// An attribute found by name is not replaced: it keeps its position and its class and gets the
// value through its own assignment for that type. A pointer stored under the name of an int
// attribute, say, goes to that int attribute.
void CAttributes::storeUserPointer(const char* name, void* value)
{
    if (IAttribute* a = find(name))
        a->assignUserPointer(value);
    else
        appendUserPointer(name, value);
}

void CAttributes::storeTextureAt(s32 index, video::ITexture* value)
{
    if (IAttribute* a = at(index))
        a->assignTexture(value);
}

void CAttributes::storeTexture(const char* name, video::ITexture* value)
{
    if (IAttribute* a = find(name))
        a->assignTexture(value);
    else
        appendTexture(name, value);
}

void CAttributes::storeLine3dAt(s32 index, const core::line3d& value)
{
    if (IAttribute* a = at(index))
        a->assignLine3d(value);
}

void CAttributes::storeLine3d(const char* name, const core::line3d& value)
{
    if (IAttribute* a = find(name))
        a->assignLine3d(value);
    else
        appendLine3d(name, value);
}

void CAttributes::storeLine2dAt(s32 index, const core::line2d& value)
{
    if (IAttribute* a = at(index))
        a->assignLine2d(value);
}

void CAttributes::storeLine2d(const char* name, const core::line2d& value)
{
    if (IAttribute* a = find(name))
        a->assignLine2d(value);
    else
        appendLine2d(name, value);
}

void CAttributes::storeTriangleAt(s32 index, const core::triangle3df& value)
{
    if (IAttribute* a = at(index))
        a->assignTriangle(value);
}

void CAttributes::storeTriangle(const char* name, const core::triangle3df& value)
{
    if (IAttribute* a = find(name))
        a->assignTriangle(value);
    else
        appendTriangle(name, value);
}

void CAttributes::storePlaneAt(s32 index, const core::plane3df& value)
{
    if (IAttribute* a = at(index))
        a->assignPlane(value);
}

void CAttributes::storePlane(const char* name, const core::plane3df& value)
{
    if (IAttribute* a = find(name))
        a->assignPlane(value);
    else
        appendPlane(name, value);
}

void CAttributes::storeBox3dAt(s32 index, const core::aabbox3df& value)
{
    if (IAttribute* a = at(index))
        a->assignBox3d(value);
}

void CAttributes::storeBox3d(const char* name, const core::aabbox3df& value)
{
    if (IAttribute* a = find(name))
        a->assignBox3d(value);
    else
        appendBox3d(name, value);
}

void CAttributes::storeQuaternionAt(s32 index, const core::quaternion& value)
{
    if (IAttribute* a = at(index))
        a->assignQuaternion(value);
}

void CAttributes::storeQuaternion(const char* name, const core::quaternion& value)
{
    if (IAttribute* a = find(name))
        a->assignQuaternion(value);
    else
        appendQuaternion(name, value);
}

void CAttributes::storeMatrixAt(s32 index, const core::matrix4& value)
{
    if (IAttribute* a = at(index))
        a->assignMatrix(value);
}

void CAttributes::storeMatrix(const char* name, const core::matrix4& value)
{
    if (IAttribute* a = find(name))
        a->assignMatrix(value);
    else
        appendMatrix(name, value);
}

void CAttributes::storeRectAt(s32 index, const core::recti& value)
{
    if (IAttribute* a = at(index))
        a->assignRect(value);
}

void CAttributes::storeRect(const char* name, const core::recti& value)
{
    if (IAttribute* a = find(name))
        a->assignRect(value);
    else
        appendRect(name, value);
}

void CAttributes::storePosition2dAt(s32 index, const core::position2di& value)
{
    if (IAttribute* a = at(index))
        a->assignPosition2d(value);
}

void CAttributes::storePosition2d(const char* name, const core::position2di& value)
{
    if (IAttribute* a = find(name))
        a->assignPosition2d(value);
    else
        appendPosition2d(name, value);
}

void CAttributes::storeVector3dAt(s32 index, const core::vector3df& value)
{
    if (IAttribute* a = at(index))
        a->assignVector3d(value);
}

void CAttributes::storeVector3d(const char* name, const core::vector3df& value)
{
    if (IAttribute* a = find(name))
        a->assignVector3d(value);
    else
        appendVector3d(name, value);
}

void CAttributes::storeColorfAt(s32 index, video::SColorf value)
{
    if (IAttribute* a = at(index))
        a->assignColorf(value);
}

void CAttributes::storeColorf(const char* name, video::SColorf value)
{
    if (IAttribute* a = find(name))
        a->assignColorf(value);
    else
        appendColorf(name, value);
}

void CAttributes::storeColorAt(s32 index, video::SColor value)
{
    if (IAttribute* a = at(index))
        a->assignColor(value);
}

void CAttributes::storeColor(const char* name, video::SColor value)
{
    if (IAttribute* a = find(name))
        a->assignColor(value);
    else
        appendColor(name, value);
}

void CAttributes::storeBoolAt(s32 index, bool value)
{
    if (IAttribute* a = at(index))
        a->assignBool(value);
}

void CAttributes::storeBool(const char* name, bool value)
{
    if (IAttribute* a = find(name))
        a->assignBool(value);
    else
        appendBool(name, value);
}

void CAttributes::storeStringArrayAt(s32 index, StringArray value)
{
    if (IAttribute* a = at(index))
        a->assignStringArray(value);
}

void CAttributes::storeStringArray(const char* name, StringArray value)
{
    if (IAttribute* a = find(name))
        a->assignStringArray(value);
    else
        appendStringArray(name, value);
}

void CAttributes::storeFloatAt(s32 index, f32 value)
{
    if (IAttribute* a = at(index))
        a->assignFloat(value);
}

void CAttributes::storeFloat(const char* name, f32 value)
{
    if (IAttribute* a = find(name))
        a->assignFloat(value);
    else
        appendFloat(name, value);
}

void CAttributes::storeIntAt(s32 index, s32 value)
{
    if (IAttribute* a = at(index))
        a->assignInt(value);
}

// With duplicate names only the first attribute is changed; a later one keeps its old value and
// can be reached by index only.
void CAttributes::storeInt(const char* name, s32 value)
{
    if (IAttribute* a = find(name))
        a->assignInt(value);
    else
        appendInt(name, value);
}

void CAttributes::storeRefCountedPointerAt(s32 index, IReferenceCounted* value)
{
    if (IAttribute* a = at(index))
        a->assignRefCountedPointer(value);
}

void CAttributes::storeRefCountedPointer(const char* name, IReferenceCounted* value)
{
    if (IAttribute* a = find(name))
        a->assignRefCountedPointer(value);
    else
        appendRefCountedPointer(name, value);
}

void CAttributes::storeEnumAt(s32 index, const char* value, const char* const* literals)
{
    if (IAttribute* a = at(index))
        a->assignEnum(value, literals);
}

void CAttributes::storeEnum(const char* name, const char* value, const char* const* literals)
{
    if (IAttribute* a = find(name))
        a->assignEnum(value, literals);
    else
        appendEnum(name, value, literals);
}

void CAttributes::storeBinaryAt(s32 index, const void* data, s32 byteCount)
{
    if (IAttribute* a = at(index))
        a->assignBinary(data, byteCount);
}

void CAttributes::storeBinary(const char* name, const void* data, s32 byteCount)
{
    if (IAttribute* a = find(name))
        a->assignBinary(data, byteCount);
    else
        appendBinary(name, data, byteCount);
}

// A null text is passed on to the attribute here; only the store by name treats null as a request
// to remove.
void CAttributes::storeWideStringAt(s32 index, const wchar* value)
{
    if (IAttribute* a = at(index))
        a->assignWideString(value);
}

// Null means removal: the first attribute of that name goes, and with no such attribute nothing
// happens. The position is looked up instead of the attribute because removeAt needs it. If the
// name was listed twice, lookups find the second one afterwards.
void CAttributes::storeWideString(const char* name, const wchar* value)
{
    const s32 index = indexOf(name);
    if (index >= 0) {
        if (value)
            Attributes[static_cast<u32>(index)]->assignWideString(value);
        else
            removeAt(static_cast<u32>(index));
    } else if (value) {
        appendWideString(name, value);
    }
}

void CAttributes::storeStringAt(s32 index, const char* value)
{
    if (IAttribute* a = at(index))
        a->assignString(value);
}

// Works as storeWideString does, null removing the attribute, but hands over narrow text. A
// removal shifts the later positions, so indices a caller noted before must be looked up again.
void CAttributes::storeString(const char* name, const char* value)
{
    const s32 index = indexOf(name);
    if (index >= 0) {
        if (value)
            Attributes[static_cast<u32>(index)]->assignString(value);
        else
            removeAt(static_cast<u32>(index));
    } else if (value) {
        appendString(name, value);
    }
}

// ---- appends and fetches -------------------------------------------------------

s32 CAttributes::fetchIntAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toInt() : 0;
}

// The attribute converts its own value, so the request goes to whatever kind carries the name. A
// result of 0 can mean a stored 0 or a missing name; contains tells the two apart.
s32 CAttributes::fetchInt(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toInt() : 0;
}

f32 CAttributes::fetchFloatAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toFloat() : 0.0f;
}

f32 CAttributes::fetchFloat(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toFloat() : 0.0f;
}

core::stringc CAttributes::fetchStringAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toString() : core::stringc();
}

core::stringc CAttributes::fetchString(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toString() : core::stringc();
}

core::stringw CAttributes::fetchWideStringAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toWideString() : core::stringw();
}

core::stringw CAttributes::fetchWideString(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toWideString() : core::stringw();
}

StringArray CAttributes::fetchStringArrayAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toStringArray() : StringArray();
}

StringArray CAttributes::fetchStringArray(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toStringArray() : StringArray();
}

bool CAttributes::fetchBoolAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toBool() : false;
}

bool CAttributes::fetchBool(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toBool() : false;
}

video::SColor CAttributes::fetchColorAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toColor() : video::SColor(0u);
}

video::SColor CAttributes::fetchColor(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toColor() : video::SColor(0u);
}

// The fallback has 1 as its last component, while fetchColor falls back to a value made from 0. A
// missing color therefore does not read alike through the two methods.
video::SColorf CAttributes::fetchColorfAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toColorf() : video::SColorf(0.0f, 0.0f, 0.0f, 1.0f);
}

video::SColorf CAttributes::fetchColorf(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toColorf() : video::SColorf(0.0f, 0.0f, 0.0f, 1.0f);
}

core::vector3df CAttributes::fetchVector3dAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toVector3d() : core::vector3df(0.0f, 0.0f, 0.0f);
}

core::vector3df CAttributes::fetchVector3d(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toVector3d() : core::vector3df(0.0f, 0.0f, 0.0f);
}

core::position2di CAttributes::fetchPosition2dAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toPosition2d() : core::position2di(0, 0);
}

core::position2di CAttributes::fetchPosition2d(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toPosition2d() : core::position2di(0, 0);
}

core::recti CAttributes::fetchRectAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toRect() : core::recti(0, 0, 0, 0);
}

core::recti CAttributes::fetchRect(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toRect() : core::recti(0, 0, 0, 0);
}

core::matrix4 CAttributes::fetchMatrixAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toMatrix() : core::matrix4();
}

core::matrix4 CAttributes::fetchMatrix(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toMatrix() : core::matrix4();
}

core::quaternion CAttributes::fetchQuaternionAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toQuaternion() : core::quaternion(0.0f, 1.0f, 0.0f, 0.0f);
}

core::quaternion CAttributes::fetchQuaternion(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toQuaternion() : core::quaternion(0.0f, 1.0f, 0.0f, 0.0f);
}

// A missing box has all six numbers zero. A box3d element in XML instead starts at -1 to 1 in
// readAttributeElement, before its text is assigned.
core::aabbox3df CAttributes::fetchBox3dAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toBox3d() : core::aabbox3df(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

core::aabbox3df CAttributes::fetchBox3d(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toBox3d() : core::aabbox3df(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

// -0.0f compares equal to 0.0f and differs only in its sign bit, which matters if results are
// compared byte for byte. readAttributeElement starts a plane at the same value.
core::plane3df CAttributes::fetchPlaneAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toPlane() : core::plane3df(core::vector3df(0.0f, 1.0f, 0.0f), -0.0f);
}

core::plane3df CAttributes::fetchPlane(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toPlane() : core::plane3df(core::vector3df(0.0f, 1.0f, 0.0f), -0.0f);
}

core::triangle3df CAttributes::fetchTriangleAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toTriangle() : core::triangle3df();
}

core::triangle3df CAttributes::fetchTriangle(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toTriangle() : core::triangle3df();
}

core::line2d CAttributes::fetchLine2dAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toLine2d() : core::line2d(0.0f, 0.0f, 0.0f, 0.0f);
}

core::line2d CAttributes::fetchLine2d(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toLine2d() : core::line2d(0.0f, 0.0f, 0.0f, 0.0f);
}

core::line3d CAttributes::fetchLine3dAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toLine3d() : core::line3d(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

core::line3d CAttributes::fetchLine3d(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toLine3d() : core::line3d(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

video::ITexture* CAttributes::fetchTextureAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toTexture() : nullptr;
}

video::ITexture* CAttributes::fetchTexture(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toTexture() : nullptr;
}

void* CAttributes::fetchUserPointerAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toUserPointer() : nullptr;
}

void* CAttributes::fetchUserPointer(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toUserPointer() : nullptr;
}

IReferenceCounted* CAttributes::fetchRefCountedPointerAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toRefCountedPointer() : nullptr;
}

IReferenceCounted* CAttributes::fetchRefCountedPointer(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toRefCountedPointer() : nullptr;
}

// Like the other appends, this adds at the end without looking for the name. Appending a name
// already in use makes a second attribute that lookups by name do not see; the store methods are
// the ones that update.
void CAttributes::appendInt(const char* name, s32 value)
{
    add(new CIntAttribute(name, value));
}

void CAttributes::appendFloat(const char* name, f32 value)
{
    add(new CFloatAttribute(name, value));
}

// Wide and narrow texts share one attribute class, so the append that was used does not show in
// the class of the attribute.
void CAttributes::appendWideString(const char* name, const wchar* value)
{
    add(new CStringAttribute(name, value));
}

void CAttributes::appendString(const char* name, const char* value)
{
    add(new CStringAttribute(name, value));
}

void CAttributes::fetchStringInto(const char* name, char* buffer) const
{
    if (!buffer)
        return;
    const IAttribute* a = find(name);
    // A missing attribute still writes a terminator, so the buffer holds an empty text instead of
    // its old content.
    if (!a) {
        buffer[0] = 0;
        return;
    }
    const core::stringc text = a->toString();
    std::memcpy(buffer, text.c_str(), text.getCount());
}

void CAttributes::fetchWideStringInto(const char* name, wchar* buffer) const
{
    if (!buffer)
        return;
    const IAttribute* a = find(name);
    if (!a) {
        buffer[0] = 0;
        return;
    }
    const core::stringw text = a->toWideString();
    std::memcpy(buffer, text.c_str(), sizeof(wchar) * text.getCount());
}

void CAttributes::appendBinary(const char* name, const void* data, s32 byteCount)
{
    add(new CBinaryAttribute(name, data, byteCount));
}

void CAttributes::fetchBinaryAt(s32 index, void* buffer, s32 maxBytes) const
{
    if (const IAttribute* a = at(index))
        a->toBinary(buffer, maxBytes);
}

// A missing attribute leaves the buffer as it was, and nothing is returned to say so. A caller
// that needs to know must preset the buffer or ask contains first.
void CAttributes::fetchBinary(const char* name, void* buffer, s32 maxBytes) const
{
    if (const IAttribute* a = find(name))
        a->toBinary(buffer, maxBytes);
}

void CAttributes::appendStringArray(const char* name, StringArray value)
{
    add(new CStringWArrayAttribute(name, value));
}

void CAttributes::appendBool(const char* name, bool value)
{
    add(new CBoolAttribute(name, value));
}

// The attribute is created first and then given its index through assignInt. getLast is the new
// one because add puts it at the end, so nothing may be appended between the two lines.
void CAttributes::appendEnumIndex(const char* name, s32 index, const char* const* literals)
{
    appendEnum(name, "", literals);
    Attributes.getLast()->assignInt(index);
}

void CAttributes::appendEnum(const char* name, const char* value, const char* const* literals)
{
    add(new CEnumAttribute(name, value, literals));
}

const char* CAttributes::fetchEnumAt(s32 index) const
{
    const IAttribute* a = at(index);
    return a ? a->toEnumText() : nullptr;
}

const char* CAttributes::fetchEnum(const char* name) const
{
    const IAttribute* a = find(name);
    return a ? a->toEnumText() : nullptr;
}

namespace {

// Looks the attribute's enum text up in the caller's list, not in the literals the attribute
// holds. The list must end with a null pointer, since that is what stops the loop. The comparison
// is exact and case sensitive: with the list "none", "add", null, the text "add" gives 1 and "Add"
// gives -1. A missing attribute, list or text gives -1 too.
s32 literalIndex(const IAttribute* a, const char* const* literals)
{
    if (!a || !literals)
        return -1;
    const char* text = a->toEnumText();
    if (!text)
        return -1;
    for (s32 i = 0; literals[i]; ++i)
        if (std::strcmp(literals[i], text) == 0)
            return i;
    return -1;
}

void copyLiterals(const IAttribute* a, core::array<core::stringc>& out)
{
    // The kind test has to come first, because the cast to CEnumAttribute is unchecked. For
    // another kind or a missing attribute, out keeps what it held, so a caller that reuses an
    // array should empty it beforehand.
    if (a && a->kindId() == EAK_ENUM)
        out = static_cast<const CEnumAttribute*>(a)->literals();
}

} // namespace

s32 CAttributes::fetchEnumIndexAt(s32 index, const char* const* literals) const
{
    return literalIndex(at(index), literals);
}

s32 CAttributes::fetchEnumIndex(const char* name, const char* const* literals) const
{
    return literalIndex(find(name), literals);
}

void CAttributes::fetchEnumLiteralsAt(s32 index, core::array<core::stringc>& out) const
{
    copyLiterals(at(index), out);
}

void CAttributes::fetchEnumLiterals(const char* name, core::array<core::stringc>& out) const
{
    copyLiterals(find(name), out);
}

void CAttributes::appendColor(const char* name, video::SColor value)
{
    add(new CColorAttribute(name, value));
}

void CAttributes::appendColorf(const char* name, video::SColorf value)
{
    add(new CColorfAttribute(name, value));
}

void CAttributes::appendVector3d(const char* name, const core::vector3df& value)
{
    add(new CVector3DAttribute(name, value));
}

void CAttributes::appendPosition2d(const char* name, const core::position2di& value)
{
    add(new CPosition2DAttribute(name, value));
}

void CAttributes::appendRect(const char* name, const core::recti& value)
{
    add(new CRectAttribute(name, value));
}

void CAttributes::appendMatrix(const char* name, const core::matrix4& value)
{
    add(new CMatrixAttribute(name, value));
}

void CAttributes::appendQuaternion(const char* name, const core::quaternion& value)
{
    add(new CQuaternionAttribute(name, value));
}

void CAttributes::appendBox3d(const char* name, const core::aabbox3df& value)
{
    add(new CBBoxAttribute(name, value));
}

void CAttributes::appendPlane(const char* name, const core::plane3df& value)
{
    add(new CPlaneAttribute(name, value));
}

void CAttributes::appendTriangle(const char* name, const core::triangle3df& value)
{
    add(new CTriangleAttribute(name, value));
}

void CAttributes::appendLine2d(const char* name, const core::line2d& value)
{
    add(new CLine2dAttribute(name, value));
}

void CAttributes::appendLine3d(const char* name, const core::line3d& value)
{
    add(new CLine3dAttribute(name, value));
}

// The driver handed over is this list's own, null if the list was created without one.
void CAttributes::appendTexture(const char* name, video::ITexture* value)
{
    add(new CTextureAttribute(name, value, Driver));
}

void CAttributes::appendUserPointer(const char* name, void* value)
{
    add(new CUserPointerAttribute(name, value));
}

void CAttributes::appendRefCountedPointer(const char* name, IReferenceCounted* value)
{
    add(new CRefCountedUserPointerAttribute(name, value));
}

// ---- XML ---------------------------------------------------------------------

bool CAttributes::readXml(IXMLReader* reader, bool checkCurrentElement, const wchar* elementName)
{
    // Each call starts with a full budget for strings that have no value in the file.
    // readXmlSharingBudget takes it by reference, so a caller that reads several lists can bound
    // them together.
    u32 unvaluedBudget = static_cast<u32>(maxStringArrayCount);
    return readXmlSharingBudget(reader, unvaluedBudget, checkCurrentElement, elementName);
}

bool CAttributes::readXmlSharingBudget(IXMLReader* reader, u32& unvaluedBudget, bool checkCurrentElement,
                                       const wchar* elementName)
{
    if (!reader)
        return false;
    // The old content goes before the element name is checked, so a mismatch answers false and
    // leaves an empty list. Only a null reader leaves the list as it was.
    clear();
    const wchar* element = elementName ? elementName : defaultElementName;
    if (checkCurrentElement && !sameText(reader->nodeName(), element))
        return false;
    // Runs until the container's end tag or until the reader has no more nodes; both answer true,
    // so a missing end tag is not reported. Elements are taken at whatever depth they appear. If
    // the container's own start tag is still ahead, it reaches readAttributeElement and is ignored
    // there, provided its name is not one of the kinds.
    while (reader->read()) {
        const EXMLNodeKind kind = reader->nodeType();
        if (kind == EXNK_ELEMENT)
            readAttributeElement(reader, unvaluedBudget);
        else if (kind == EXNK_ELEMENT_END && sameText(reader->nodeName(), element))
            break;
    }
    return true;
}

// Turns the current element into one appended attribute, or into none if its name is not a known
// kind. The element's name gives the kind and its XML attribute "name" the attribute's name.
// String arrays are built in full before they are appended; the other kinds are appended first and
// assigned afterwards.
void CAttributes::readAttributeElement(IXMLReader* reader, u32& unvaluedBudget)
{
    const core::stringw kind(reader->nodeName());
    core::stringc name;
    name.assignWideText(reader->attributeValue(u"name"));

    if (kind == u"stringwarray") {
        // A count of zero or below still appends an array, an empty one.
        s32 n = reader->attributeValueAsInt(u"count");
        bool cut = n > maxStringArrayCount;
        if (cut)
            n = maxStringArrayCount;
        u32 wanted = n > 0 ? static_cast<u32>(n) : 0u;
        // Strings without a value cost memory but no bytes of the file: at
        // most the XML attributes present can give values, the budget the rest.
        const s32 present = reader->attributeCount();
        // The sum is done in 64 bits so that it cannot wrap. It is a rough upper bound, as name
        // and count are among the attributes present. With count 5, four XML attributes (name,
        // count, value0, value2) and a budget of 1, reachable is 4 + 1 = 5 and nothing is cut yet.
        const u64 reachable = static_cast<u64>(present > 0 ? present : 0) + unvaluedBudget;
        if (wanted > reachable) {
            wanted = static_cast<u32>(reachable);
            cut = true;
        }
        // One pass over the element's XML attributes finds every "value<i>"
        // (the first of each name, as a lookup by name would), so a long
        // list costs no more than its length.
        core::array<const wchar*> found;
        found.resizeBuffer(wanted);
        for (u32 i = 0; i < wanted; ++i)
            found.append(nullptr);
        for (s32 k = 0; k < present; ++k) {
            const s32 i = valueIndexOf(reader->attributeName(k));
            // Names such as "name" and "count" give -1 and are passed over. The pointers come from
            // the reader and are turned into strings below, before the reader moves on.
            if (i >= 0 && static_cast<u32>(i) < wanted && !found[static_cast<u32>(i)])
                found[static_cast<u32>(i)] = reader->attributeValue(k);
        }
        u32 kept = 0;
        // Each gap uses up one unit of the budget, and the first gap that finds it empty ends the
        // array there, later strings with a value included. In the example slot 1 takes the last
        // unit, slot 2 has a value and slot 3 finds nothing left, so three strings are kept and
        // the warning is logged.
        for (; kept < wanted; ++kept) {
            if (found[kept])
                continue;
            if (unvaluedBudget == 0) {
                cut = true;
                break;
            }
            --unvaluedBudget;
        }
        wanted = kept;
        if (cut)
            os::logMessageWithHint("Too many strings in a string array, the rest is dropped", name.c_str(),
                                   ELL_WARNING);
        StringArray strings;
        strings.resizeBuffer(wanted);
        for (u32 i = 0; i < wanted; ++i)
            strings.append(core::stringw(found[i]));
        appendStringArray(name.c_str(), strings);
        return;
    }

    // The element name picks the attribute's class, and the starting value is in place before the
    // text is assigned at the end. An enum starts without a literal list, as the XML holds only
    // its text.
    if (kind == u"enum")
        appendEnumIndex(name.c_str(), 0, nullptr);
    else if (kind == u"color")
        appendColor(name.c_str(), video::SColor(0u));
    else if (kind == u"colorf")
        appendColorf(name.c_str(), video::SColorf(0.0f, 0.0f, 0.0f, 1.0f));
    else if (kind == u"float")
        appendFloat(name.c_str(), 0.0f);
    else if (kind == u"int")
        appendInt(name.c_str(), 0);
    else if (kind == u"bool")
        appendBool(name.c_str(), false);
    else if (kind == u"string")
        appendString(name.c_str(), "");
    else if (kind == u"texture")
        appendTexture(name.c_str(), nullptr);
    else if (kind == u"vector3d")
        appendVector3d(name.c_str(), core::vector3df(0.0f, 0.0f, 0.0f));
    else if (kind == u"position")
        appendPosition2d(name.c_str(), core::position2di(0, 0));
    else if (kind == u"rect")
        appendRect(name.c_str(), core::recti(0, 0, 0, 0));
    else if (kind == u"matrix")
        appendMatrix(name.c_str(), core::matrix4());
    else if (kind == u"quaternion")
        appendQuaternion(name.c_str(), core::quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    else if (kind == u"box3d")
        appendBox3d(name.c_str(), core::aabbox3df(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f));
    else if (kind == u"plane")
        appendPlane(name.c_str(), core::plane3df(core::vector3df(0.0f, 1.0f, 0.0f), -0.0f));
    else if (kind == u"triangle")
        appendTriangle(name.c_str(), core::triangle3df());
    else if (kind == u"line2d")
        appendLine2d(name.c_str(), core::line2d(0.0f, 0.0f, 1.0f, 1.0f));
    else if (kind == u"line3d")
        appendLine3d(name.c_str(), core::line3d(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f));
    else
        return;  // binary, lists, pointers and unknown names are not read back

    // Relies on a branch above having just appended. The return for unknown names keeps this line
    // from overwriting the previous attribute, or from asking an empty list for its last entry. A
    // new kind needs a branch that appends exactly one attribute. Turning the text into a value is
    // left to the attribute.
    Attributes.getLast()->assignWideString(reader->attributeValueSafe(u"value"));
}

// True tells only that there was a writer; no writing error is reported here. Attributes are
// written in list order, duplicates included, so the first match for a name stays first after
// reading back. Kinds that readAttributeElement ignores, such as binary, are written all the same
// but do not come back.
bool CAttributes::writeXml(IXMLWriter* writer, bool writeHeader, const wchar* elementName)
{
    if (!writer)
        return false;
    if (writeHeader)
        writer->writeXMLHeader();
    const wchar* element = elementName ? elementName : defaultElementName;
    // The container is opened with false and needs the closing tag after the loop; the elements
    // inside are written with true and get none.
    writer->writeElement(element, false);
    writer->writeLineBreak();
    for (u32 i = 0; i < Attributes.size(); ++i) {
        writeAttributeElement(writer, Attributes[i]);
        writer->writeLineBreak();
    }
    writer->writeClosingTag(element);
    writer->writeLineBreak();
    return true;
}

void CAttributes::writeAttributeElement(IXMLWriter* writer, const IAttribute* attribute)
{
    const core::stringw name = widenedName(attribute->name());
    // An array does not fit into one value, so each string gets its own XML attribute. The strings
    // "red" and "blue" become name, count 2, value0 red and value1 blue. The two arrays are
    // matched by position, so each append to names needs its partner in values.
    if (attribute->kindId() == EAK_STRINGWARRAY) {
        const StringArray strings = attribute->toStringArray();
        core::array<core::stringw> names;
        core::array<core::stringw> values;
        names.resizeBuffer(strings.size() + 2);
        values.resizeBuffer(strings.size() + 2);
        names.append(core::stringw(u"name"));
        values.append(name);
        names.append(core::stringw(u"count"));
        // The count is written in full, but readAttributeElement keeps at most maxStringArrayCount
        // strings.
        values.append(core::stringw::fromInt(static_cast<s32>(strings.size())));
        for (u32 i = 0; i < strings.size(); ++i) {
            core::stringw valueName(u"value");
            valueName.appendString(core::stringw::fromUnsigned(i));
            names.append(valueName);
            values.append(strings[i]);
        }
        writer->writeElement(u"stringwarray", true, names, values);
        return;
    }
    // Both texts are held in locals because the writer gets bare pointers into them, which must
    // stay valid during the call.
    const core::stringw value = attribute->toWideString();
    writer->writeElement(attribute->kindName(), true, u"name", name.c_str(), u"value", value.c_str());
}

} // namespace ulx::io
