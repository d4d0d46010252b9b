#pragma once
// An attribute bag: an ordered list of named, typed values, the one medium
// through which objects expose their properties, with an XML form.
//
// Names are compared byte for byte and need not be unique: operations by
// name act on the first attribute of that name; a null name never matches.
// Indices outside 0 .. count - 1 find nothing. The bag does not convert: the
// attribute found converts the value by its kind. Absent attributes give
// fixed defaults (see the fetch operations).

#include "foundation/io/IAttribute.h"
#include "foundation/io/IUlxXMLReader.h"

namespace ulx::io {

class IXMLWriter;

class IAttributes : public virtual IReferenceCounted
{
public:
    virtual u32 count() const = 0;
    // Null for an index out of range.
    virtual const char* nameAt(s32 index) const = 0;
    // EAK_UNKNOWN and "unknown" for an absent attribute.
    virtual EAttributeKind kindIdAt(s32 index) const = 0;
    virtual EAttributeKind kindIdOf(const char* name) const = 0;
    virtual const wchar* kindNameAt(s32 index) const = 0;
    virtual const wchar* kindNameOf(const char* name) const = 0;
    virtual bool contains(const char* name) const = 0;
    // The first attribute of that name, or -1.
    virtual s32 indexOf(const char* name) const = 0;
    virtual void clear() = 0;

    // Reads the bag from a wide reader: the bag is cleared, then every
    // element is one attribute until the end of the element named
    // elementName ("attributes" when null). With checkCurrentElement the
    // reader must stand on that element.
    virtual bool readXml(IXMLReader* reader, bool checkCurrentElement = false, const wchar* elementName = nullptr) = 0;
    // As readXml, but the strings that the file gives no value for come out
    // of the caller's budget, which the read lowers: a caller that reads many
    // bags from one file hands each the same budget, so the file as a whole
    // is bounded and not each bag alone.
    virtual bool readXmlSharingBudget(IXMLReader* reader, u32& unvaluedBudget, bool checkCurrentElement = false,
                                      const wchar* elementName = nullptr) = 0;
    virtual bool writeXml(IXMLWriter* writer, bool writeHeader = false, const wchar* elementName = nullptr) = 0;

    virtual void appendInt(const char* name, s32 value) = 0;

    // Store by index assigns to an existing attribute (nothing when out of
    // range); store by name assigns to the first of that name or appends a
    // new one of the kind the matching append creates.
    virtual void storeUserPointerAt(s32 index, void* value) = 0;
    virtual void storeUserPointer(const char* name, void* value) = 0;
    virtual void storeTextureAt(s32 index, video::ITexture* value) = 0;
    virtual void storeTexture(const char* name, video::ITexture* value) = 0;
    virtual void storeLine3dAt(s32 index, const core::line3d& value) = 0;
    virtual void storeLine3d(const char* name, const core::line3d& value) = 0;
    virtual void storeLine2dAt(s32 index, const core::line2d& value) = 0;
    virtual void storeLine2d(const char* name, const core::line2d& value) = 0;
    virtual void storeTriangleAt(s32 index, const core::triangle3df& value) = 0;
    virtual void storeTriangle(const char* name, const core::triangle3df& value) = 0;
    virtual void storePlaneAt(s32 index, const core::plane3df& value) = 0;
    virtual void storePlane(const char* name, const core::plane3df& value) = 0;
    virtual void storeBox3dAt(s32 index, const core::aabbox3df& value) = 0;
    virtual void storeBox3d(const char* name, const core::aabbox3df& value) = 0;
    virtual void storeQuaternionAt(s32 index, const core::quaternion& value) = 0;
    virtual void storeQuaternion(const char* name, const core::quaternion& value) = 0;
    virtual void storeMatrixAt(s32 index, const core::matrix4& value) = 0;
    virtual void storeMatrix(const char* name, const core::matrix4& value) = 0;
    virtual void storeRectAt(s32 index, const core::recti& value) = 0;
    virtual void storeRect(const char* name, const core::recti& value) = 0;
    virtual void storePosition2dAt(s32 index, const core::position2di& value) = 0;
    virtual void storePosition2d(const char* name, const core::position2di& value) = 0;
    virtual void storeVector3dAt(s32 index, const core::vector3df& value) = 0;
    virtual void storeVector3d(const char* name, const core::vector3df& value) = 0;
    virtual void storeColorfAt(s32 index, video::SColorf value) = 0;
    virtual void storeColorf(const char* name, video::SColorf value) = 0;
    virtual void storeColorAt(s32 index, video::SColor value) = 0;
    virtual void storeColor(const char* name, video::SColor value) = 0;
    virtual void storeEnumAt(s32 index, const char* value, const char* const* literals) = 0;
    virtual void storeEnum(const char* name, const char* value, const char* const* literals) = 0;
    virtual void storeBoolAt(s32 index, bool value) = 0;
    virtual void storeBool(const char* name, bool value) = 0;
    virtual void storeStringArrayAt(s32 index, StringArray value) = 0;
    virtual void storeStringArray(const char* name, StringArray value) = 0;
    virtual void storeBinaryAt(s32 index, const void* data, s32 byteCount) = 0;
    virtual void storeBinary(const char* name, const void* data, s32 byteCount) = 0;
    virtual void storeWideStringAt(s32 index, const wchar* value) = 0;
    // A null text removes the first attribute of that name.
    virtual void storeWideString(const char* name, const wchar* value) = 0;
    virtual void storeStringAt(s32 index, const char* value) = 0;
    // A null text removes the first attribute of that name.
    virtual void storeString(const char* name, const char* value) = 0;
    virtual void storeFloatAt(s32 index, f32 value) = 0;
    virtual void storeFloat(const char* name, f32 value) = 0;
    virtual void storeIntAt(s32 index, s32 value) = 0;
    virtual void storeInt(const char* name, s32 value) = 0;

    // Absent: 0.
    virtual s32 fetchIntAt(s32 index) const = 0;
    virtual s32 fetchInt(const char* name) const = 0;

    virtual void appendFloat(const char* name, f32 value) = 0;
    // Absent: 0.0.
    virtual f32 fetchFloatAt(s32 index) const = 0;
    virtual f32 fetchFloat(const char* name) const = 0;

    virtual void appendWideString(const char* name, const wchar* value) = 0;
    virtual void appendString(const char* name, const char* value) = 0;
    // Absent: the empty text.
    virtual core::stringc fetchStringAt(s32 index) const = 0;
    // Copies the text and its terminator; the buffer must hold them.
    virtual void fetchStringInto(const char* name, char* buffer) const = 0;
    virtual core::stringc fetchString(const char* name) const = 0;
    virtual core::stringw fetchWideStringAt(s32 index) const = 0;
    virtual void fetchWideStringInto(const char* name, wchar* buffer) const = 0;
    virtual core::stringw fetchWideString(const char* name) const = 0;

    virtual void appendBinary(const char* name, const void* data, s32 byteCount) = 0;
    // Decodes at most maxBytes bytes; absent: the buffer is untouched.
    virtual void fetchBinaryAt(s32 index, void* buffer, s32 maxBytes) const = 0;
    virtual void fetchBinary(const char* name, void* buffer, s32 maxBytes) const = 0;

    virtual void appendStringArray(const char* name, StringArray value) = 0;
    virtual StringArray fetchStringArrayAt(s32 index) const = 0;
    virtual StringArray fetchStringArray(const char* name) const = 0;

    virtual void appendBool(const char* name, bool value) = 0;
    virtual bool fetchBoolAt(s32 index) const = 0;
    virtual bool fetchBool(const char* name) const = 0;

    // literals: a null-terminated list of texts.
    virtual void appendEnumIndex(const char* name, s32 index, const char* const* literals) = 0;
    virtual void appendEnum(const char* name, const char* value, const char* const* literals) = 0;
    // Valid until the attribute changes; null when absent.
    virtual const char* fetchEnumAt(s32 index) const = 0;
    // Position of the enumeration text in the list, byte for byte, or -1.
    virtual s32 fetchEnumIndexAt(s32 index, const char* const* literals) const = 0;
    virtual s32 fetchEnumIndex(const char* name, const char* const* literals) const = 0;
    virtual const char* fetchEnum(const char* name) const = 0;
    // Copies the literal list of an enumeration attribute; otherwise out is
    // left unchanged.
    virtual void fetchEnumLiteralsAt(s32 index, core::array<core::stringc>& out) const = 0;
    virtual void fetchEnumLiterals(const char* name, core::array<core::stringc>& out) const = 0;

    // Absent: 0.
    virtual void appendColor(const char* name, video::SColor value) = 0;
    virtual video::SColor fetchColorAt(s32 index) const = 0;
    virtual video::SColor fetchColor(const char* name) const = 0;
    // Absent: (0, 0, 0, 1).
    virtual void appendColorf(const char* name, video::SColorf value) = 0;
    virtual video::SColorf fetchColorfAt(s32 index) const = 0;
    virtual video::SColorf fetchColorf(const char* name) const = 0;
    virtual void appendVector3d(const char* name, const core::vector3df& value) = 0;
    virtual core::vector3df fetchVector3dAt(s32 index) const = 0;
    virtual core::vector3df fetchVector3d(const char* name) const = 0;
    virtual void appendPosition2d(const char* name, const core::position2di& value) = 0;
    virtual core::position2di fetchPosition2dAt(s32 index) const = 0;
    virtual core::position2di fetchPosition2d(const char* name) const = 0;
    virtual void appendRect(const char* name, const core::recti& value) = 0;
    virtual core::recti fetchRectAt(s32 index) const = 0;
    virtual core::recti fetchRect(const char* name) const = 0;
    // Absent: the identity.
    virtual void appendMatrix(const char* name, const core::matrix4& value) = 0;
    virtual core::matrix4 fetchMatrixAt(s32 index) const = 0;
    virtual core::matrix4 fetchMatrix(const char* name) const = 0;
    // Absent: (0, 1, 0, 0), not the identity rotation.
    virtual void appendQuaternion(const char* name, const core::quaternion& value) = 0;
    virtual core::quaternion fetchQuaternionAt(s32 index) const = 0;
    virtual core::quaternion fetchQuaternion(const char* name) const = 0;
    // Absent: both corners at the origin.
    virtual void appendBox3d(const char* name, const core::aabbox3df& value) = 0;
    virtual core::aabbox3df fetchBox3dAt(s32 index) const = 0;
    virtual core::aabbox3df fetchBox3d(const char* name) const = 0;
    // Absent: normal (0, 1, 0), distance -0.0.
    virtual void appendPlane(const char* name, const core::plane3df& value) = 0;
    virtual core::plane3df fetchPlaneAt(s32 index) const = 0;
    virtual core::plane3df fetchPlane(const char* name) const = 0;
    virtual void appendTriangle(const char* name, const core::triangle3df& value) = 0;
    virtual core::triangle3df fetchTriangleAt(s32 index) const = 0;
    virtual core::triangle3df fetchTriangle(const char* name) const = 0;
    virtual void appendLine2d(const char* name, const core::line2d& value) = 0;
    virtual core::line2d fetchLine2dAt(s32 index) const = 0;
    virtual core::line2d fetchLine2d(const char* name) const = 0;
    virtual void appendLine3d(const char* name, const core::line3d& value) = 0;
    virtual core::line3d fetchLine3dAt(s32 index) const = 0;
    virtual core::line3d fetchLine3d(const char* name) const = 0;
    virtual void appendTexture(const char* name, video::ITexture* value) = 0;
    virtual video::ITexture* fetchTextureAt(s32 index) const = 0;
    virtual video::ITexture* fetchTexture(const char* name) const = 0;
    virtual void appendUserPointer(const char* name, void* value) = 0;
    virtual void* fetchUserPointerAt(s32 index) const = 0;
    virtual void* fetchUserPointer(const char* name) const = 0;

    virtual void appendRefCountedPointer(const char* name, IReferenceCounted* value) = 0;
    virtual void storeRefCountedPointerAt(s32 index, IReferenceCounted* value) = 0;
    virtual void storeRefCountedPointer(const char* name, IReferenceCounted* value) = 0;
    virtual IReferenceCounted* fetchRefCountedPointerAt(s32 index) const = 0;
    virtual IReferenceCounted* fetchRefCountedPointer(const char* name) const = 0;
};

} // namespace ulx::io
