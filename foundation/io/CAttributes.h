/*
 * Declares a list of named values that can be read from XML, written back to it, and reached by
 * position or by name. Values enter through readXml or the append methods, are changed by the
 * store methods and come back through the fetch methods; the At forms take a position, their twins
 * a name. The attribute object behind an entry knows its kind and converts its value, so the bag
 * itself deals in IAttribute pointers. Lookups by name can go through an index over the list,
 * which has to be dropped when entries are removed or replaced.
 */
#pragma once
// The attribute bag (see IAttributes). It holds one reference to each of its
// attributes and to the video driver it hands to the texture attributes it
// creates.

#include "foundation/io/IAttributes.h"

#include <string_view>
#include <unordered_map>

namespace ulx::video {
class IVideoDriver;
}

namespace ulx::io {

// A name may occur more than once. Lookups by name then give the first entry, and later ones are
// reached by position: with the names "a", "b", "a", the name "a" leads to entry 0, while entry 2
// needs an At method.
class CAttributes : public IAttributes
{
public:
    // The driver may be null; a bag without one cannot load textures by name.
    explicit CAttributes(video::IVideoDriver* driver = nullptr);
    // Raw pointers release nothing by themselves, so the references the bag holds have to be given
    // back here.
    ~CAttributes() override;

    // The most strings one "stringwarray" element may give; larger counts
    // read from a file are cut to it. One readXml also makes at most this
    // many strings that the file gives no value for, in all its elements.
    static constexpr s32 maxStringArrayCount = 65536;

    u32 count() const override;
    const char* nameAt(s32 index) const override;
    EAttributeKind kindIdAt(s32 index) const override;
    EAttributeKind kindIdOf(const char* name) const override;
    const wchar* kindNameAt(s32 index) const override;
    const wchar* kindNameOf(const char* name) const override;
    bool contains(const char* name) const override;
    s32 indexOf(const char* name) const override;
    void clear() override;

    // Default arguments are taken from the static type of the call, not from the override that
    // runs, so keep these equal to the ones in IAttributes.
    bool readXml(IXMLReader* reader, bool checkCurrentElement = false, const wchar* elementName = nullptr) override;
    // The budget is a reference so that several calls can draw on one allowance. If it starts at
    // 65536 and the first call makes 60000 strings without a value, the next call has 5536 left.
    bool readXmlSharingBudget(IXMLReader* reader, u32& unvaluedBudget, bool checkCurrentElement = false,
                              const wchar* elementName = nullptr) override;
    bool writeXml(IXMLWriter* writer, bool writeHeader = false, const wchar* elementName = nullptr) override;

    void appendInt(const char* name, s32 value) override;

    // A void pointer carries no reference count, so the caller must keep the object alive for as
    // long as the pointer is fetched and used.
    void storeUserPointerAt(s32 index, void* value) override;
    void storeUserPointer(const char* name, void* value) override;
    void storeTextureAt(s32 index, video::ITexture* value) override;
    void storeTexture(const char* name, video::ITexture* value) override;
    void storeLine3dAt(s32 index, const core::line3d& value) override;
    void storeLine3d(const char* name, const core::line3d& value) override;
    void storeLine2dAt(s32 index, const core::line2d& value) override;
    void storeLine2d(const char* name, const core::line2d& value) override;
    void storeTriangleAt(s32 index, const core::triangle3df& value) override;
    void storeTriangle(const char* name, const core::triangle3df& value) override;
    void storePlaneAt(s32 index, const core::plane3df& value) override;
    void storePlane(const char* name, const core::plane3df& value) override;
    void storeBox3dAt(s32 index, const core::aabbox3df& value) override;
    void storeBox3d(const char* name, const core::aabbox3df& value) override;
    void storeQuaternionAt(s32 index, const core::quaternion& value) override;
    void storeQuaternion(const char* name, const core::quaternion& value) override;
    void storeMatrixAt(s32 index, const core::matrix4& value) override;
    void storeMatrix(const char* name, const core::matrix4& value) override;
    void storeRectAt(s32 index, const core::recti& value) override;
    void storeRect(const char* name, const core::recti& value) override;
    void storePosition2dAt(s32 index, const core::position2di& value) override;
    void storePosition2d(const char* name, const core::position2di& value) override;
    void storeVector3dAt(s32 index, const core::vector3df& value) override;
    void storeVector3d(const char* name, const core::vector3df& value) override;
    void storeColorfAt(s32 index, video::SColorf value) override;
    void storeColorf(const char* name, video::SColorf value) override;
    void storeColorAt(s32 index, video::SColor value) override;
    void storeColor(const char* name, video::SColor value) override;
    // The literals must end with a null pointer, because CEnumAttribute::assignEnum walks the list
    // until it meets one. A null list there means that the literals already held stay in use.
    void storeEnumAt(s32 index, const char* value, const char* const* literals) override;
    void storeEnum(const char* name, const char* value, const char* const* literals) override;
    void storeBoolAt(s32 index, bool value) override;
    void storeBool(const char* name, bool value) override;
    void storeStringArrayAt(s32 index, StringArray value) override;
    void storeStringArray(const char* name, StringArray value) override;
    // The bytes are kept as hexadecimal text, two characters for a byte, so 3 bytes take 6
    // characters.
    void storeBinaryAt(s32 index, const void* data, s32 byteCount) override;
    void storeBinary(const char* name, const void* data, s32 byteCount) override;
    void storeWideStringAt(s32 index, const wchar* value) override;
    void storeWideString(const char* name, const wchar* value) override;
    void storeStringAt(s32 index, const char* value) override;
    void storeString(const char* name, const char* value) override;
    void storeFloatAt(s32 index, f32 value) override;
    void storeFloat(const char* name, f32 value) override;
    void storeIntAt(s32 index, s32 value) override;
    void storeInt(const char* name, s32 value) override;

    // Conversion belongs to the attribute's kind: CBoolAttribute::toInt gives 1 or 0, and
    // CEnumAttribute::toInt gives the position of the value among its literals, or -1 when it is
    // not there.
    s32 fetchIntAt(s32 index) const override;
    s32 fetchInt(const char* name) const override;
    void appendFloat(const char* name, f32 value) override;
    f32 fetchFloatAt(s32 index) const override;
    f32 fetchFloat(const char* name) const override;
    void appendWideString(const char* name, const wchar* value) override;
    void appendString(const char* name, const char* value) override;
    core::stringc fetchStringAt(s32 index) const override;
    // No size is passed, so the buffer must already have room for the whole text and its
    // terminator. fetchString has no such precondition.
    void fetchStringInto(const char* name, char* buffer) const override;
    core::stringc fetchString(const char* name) const override;
    core::stringw fetchWideStringAt(s32 index) const override;
    // Room is counted in wchar units, not bytes. These are 16 bits wide, and a character beyond
    // the basic plane takes two.
    void fetchWideStringInto(const char* name, wchar* buffer) const override;
    core::stringw fetchWideString(const char* name) const override;
    void appendBinary(const char* name, const void* data, s32 byteCount) override;
    // Nothing is returned, so a caller that needs the number of bytes must know it from elsewhere.
    void fetchBinaryAt(s32 index, void* buffer, s32 maxBytes) const override;
    void fetchBinary(const char* name, void* buffer, s32 maxBytes) const override;
    void appendStringArray(const char* name, StringArray value) override;
    StringArray fetchStringArrayAt(s32 index) const override;
    StringArray fetchStringArray(const char* name) const override;
    void appendBool(const char* name, bool value) override;
    bool fetchBoolAt(s32 index) const override;
    bool fetchBool(const char* name) const override;
    void appendEnumIndex(const char* name, s32 index, const char* const* literals) override;
    void appendEnum(const char* name, const char* value, const char* const* literals) override;
    const char* fetchEnumAt(s32 index) const override;
    // The caller supplies the list here, whereas CEnumAttribute::toInt searches the one stored in
    // the attribute. The two positions agree if both lists have the same order.
    s32 fetchEnumIndexAt(s32 index, const char* const* literals) const override;
    s32 fetchEnumIndex(const char* name, const char* const* literals) const override;
    const char* fetchEnum(const char* name) const override;
    void fetchEnumLiteralsAt(s32 index, core::array<core::stringc>& out) const override;
    void fetchEnumLiterals(const char* name, core::array<core::stringc>& out) const override;

    void appendColor(const char* name, video::SColor value) override;
    video::SColor fetchColorAt(s32 index) const override;
    video::SColor fetchColor(const char* name) const override;
    void appendColorf(const char* name, video::SColorf value) override;
    video::SColorf fetchColorfAt(s32 index) const override;
    video::SColorf fetchColorf(const char* name) const override;
    void appendVector3d(const char* name, const core::vector3df& value) override;
    core::vector3df fetchVector3dAt(s32 index) const override;
    core::vector3df fetchVector3d(const char* name) const override;
    void appendPosition2d(const char* name, const core::position2di& value) override;
    core::position2di fetchPosition2dAt(s32 index) const override;
    core::position2di fetchPosition2d(const char* name) const override;
    void appendRect(const char* name, const core::recti& value) override;
    core::recti fetchRectAt(s32 index) const override;
    core::recti fetchRect(const char* name) const override;
    void appendMatrix(const char* name, const core::matrix4& value) override;
    core::matrix4 fetchMatrixAt(s32 index) const override;
    core::matrix4 fetchMatrix(const char* name) const override;
    void appendQuaternion(const char* name, const core::quaternion& value) override;
    core::quaternion fetchQuaternionAt(s32 index) const override;
    core::quaternion fetchQuaternion(const char* name) const override;
    void appendBox3d(const char* name, const core::aabbox3df& value) override;
    core::aabbox3df fetchBox3dAt(s32 index) const override;
    core::aabbox3df fetchBox3d(const char* name) const override;
    void appendPlane(const char* name, const core::plane3df& value) override;
    core::plane3df fetchPlaneAt(s32 index) const override;
    core::plane3df fetchPlane(const char* name) const override;
    void appendTriangle(const char* name, const core::triangle3df& value) override;
    core::triangle3df fetchTriangleAt(s32 index) const override;
    core::triangle3df fetchTriangle(const char* name) const override;
    void appendLine2d(const char* name, const core::line2d& value) override;
    core::line2d fetchLine2dAt(s32 index) const override;
    core::line2d fetchLine2d(const char* name) const override;
    void appendLine3d(const char* name, const core::line3d& value) override;
    core::line3d fetchLine3dAt(s32 index) const override;
    core::line3d fetchLine3d(const char* name) const override;
    void appendTexture(const char* name, video::ITexture* value) override;
    video::ITexture* fetchTextureAt(s32 index) const override;
    video::ITexture* fetchTexture(const char* name) const override;
    void appendUserPointer(const char* name, void* value) override;
    void* fetchUserPointerAt(s32 index) const override;
    void* fetchUserPointer(const char* name) const override;

    void appendRefCountedPointer(const char* name, IReferenceCounted* value) override;
    void storeRefCountedPointerAt(s32 index, IReferenceCounted* value) override;
    void storeRefCountedPointer(const char* name, IReferenceCounted* value) override;
    IReferenceCounted* fetchRefCountedPointerAt(s32 index) const override;
    IReferenceCounted* fetchRefCountedPointer(const char* name) const override;

protected:
    // For bags refilled in place: the list itself (the bag holds one
    // reference to each entry), and the name index to drop after changing it.
    core::array<IAttribute*>& attributeList() { return Attributes; }
    // Calling this after attributes are gone is fine: clearing the map destroys its string views
    // without reading the characters they point to. A lookup in between would read them.
    void dropNameIndex()
    {
        // Spares the map's clear when nothing is indexed, so a run of removals without a lookup in
        // between pays for it once.
        if (IndexedCount != 0) {
            NameIndex.clear();
            // Has to go back to 0 together with the map. A count left at 80 beside an empty map
            // would claim that the first 80 entries are indexed when none can be found.
            IndexedCount = 0;
        }
    }

private:
    // Const, yet it may bring the mutable index up to date, so lookups from several threads on one
    // bag need a lock. The attribute returned can be changed even through a const bag.
    IAttribute* find(const char* name) const;
    IAttribute* at(s32 index) const;
    // Takes over the creator's reference.
    void add(IAttribute* attribute);
    // Positions after the removed entry move down, which makes the index wrong: if "a", "b", "c"
    // lose entry 0, "b" is at 0 while the index still says 1. The view of the removed name may
    // also point to freed text.
    void removeAt(u32 index);
    // unvaluedBudget: strings without a value in the file still allowed.
    void readAttributeElement(IXMLReader* reader, u32& unvaluedBudget);
    void writeAttributeElement(IXMLWriter* writer, const IAttribute* attribute);

    // The order here is what the At methods count by. Storing a pointer in the array changes no
    // reference count, so code that replaces an entry must settle the counts itself.
    core::array<IAttribute*> Attributes;
    video::IVideoDriver* Driver;
    // Bags of many values (GUI files give hundreds of thousands) find names
    // through an index of the first attribute of each name, so reading one
    // by name takes linear, not quadratic, time. It is brought up to date
    // on demand: appends extend it, removals drop it.
    static constexpr u32 indexedFrom = 64;
    // The keys are views and own no text, so the attributes' names must stay alive and unchanged
    // while they are indexed. Growing the list moves pointers, not attributes, and leaves the
    // views good.
    mutable std::unordered_map<std::string_view, u32> NameIndex;
    // How many entries from the front of the list the index covers. With 80 covered and 100 in the
    // list, entries 80 to 99 are still to be added.
    mutable u32 IndexedCount = 0;
};

} // namespace ulx::io
