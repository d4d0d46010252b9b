#pragma once
// What the mesh writers share: a write file that notes a short write, the
// buffers' indices read by their index type, and the "%0.6f" number text of
// the text formats built into a fixed line buffer.

#include "foundation/io/IWriteFile.h"
#include "foundation/io/IXMLWriter.h"
#include "scene/IMeshBuffer.h"

#include <cstdio>
#include <cstring>

namespace ulx::scene::meshfile {

// Hands every write on to the file it wraps and remembers whether one fell
// short: neither the XML writer nor the text formats look at what a write
// answers, so the writers ask this file at the end instead.
class CCheckedWriteFile final : public io::IWriteFile
{
public:
    explicit CCheckedWriteFile(io::IWriteFile* file) : File(file) { File->addReference(); }
    ~CCheckedWriteFile() override { File->releaseReference(); }

    s32 write(const void* buffer, s32 sizeToWrite) override
    {
        if (sizeToWrite < 1)
            return 0;
        const s32 written = File->write(buffer, sizeToWrite);
        if (written != sizeToWrite)
            Failed = true;
        return written;
    }
    bool seek(s32 finalPos, bool relativeMovement = false) override
    {
        const bool moved = File->seek(finalPos, relativeMovement);
        if (!moved)
            Failed = true;
        return moved;
    }
    s32 position() const override { return File->position(); }
    const char* fileName() const override { return File->fileName(); }

    // True once any write or seek failed.
    bool failed() const { return Failed; }

private:
    io::IWriteFile* File;
    bool Failed = false;
};

// Index i of the buffer, whatever its index type; i must be below the
// index count.
inline u32 indexAt(const IMeshBuffer* buffer, u32 i)
{
    if (buffer->indexType() == video::EIT_32BIT) {
        u32 value;
        std::memcpy(&value, reinterpret_cast<const u8*>(buffer->indices()) + std::size_t(i) * 4, sizeof(value));
        return value;
    }
    return buffer->indices()[i];
}

// A line of ASCII text built in place and handed to an XML writer as 16-bit
// text. Long enough for the widest line a writer builds (17 floats of up to
// 47 characters each); appends past the end are cut, never overrun.
class TextLine
{
public:
    void clear() { Length = 0; }
    u32 length() const { return Length; }
    const char* text()
    {
        Text[Length] = 0;
        return Text;
    }

    TextLine& add(const char* text)
    {
        while (*text && Length < Capacity)
            Text[Length++] = *text++;
        return *this;
    }
    TextLine& add(char c)
    {
        if (Length < Capacity)
            Text[Length++] = c;
        return *this;
    }
    // "%0.6f".
    TextLine& add(f32 value)
    {
        char number[64];
        std::snprintf(number, sizeof(number), "%0.6f", static_cast<double>(value));
        return add(static_cast<const char*>(number));
    }
    TextLine& add(u32 value)
    {
        char number[16];
        std::snprintf(number, sizeof(number), "%u", value);
        return add(static_cast<const char*>(number));
    }
    // The components separated by single blanks.
    TextLine& add(const core::vector3df& v) { return add(v.X).add(' ').add(v.Y).add(' ').add(v.Z); }
    TextLine& add(const core::vector2df& v) { return add(v.X).add(' ').add(v.Y); }

    // As text of the writer (escaped, no line break).
    void writeTo(io::IXMLWriter* writer)
    {
        for (u32 i = 0; i < Length; ++i)
            Wide[i] = static_cast<wchar>(static_cast<u8>(Text[i]));
        Wide[Length] = 0;
        writer->writeText(Wide);
    }

private:
    static constexpr u32 Capacity = 1023;
    char Text[Capacity + 1];
    wchar Wide[Capacity + 1];
    u32 Length = 0;
};

// Decimal text of an unsigned count, as attribute values are written.
inline core::stringw countText(u32 value)
{
    return core::stringw::fromUnsigned(value);
}

} // namespace ulx::scene::meshfile
