#pragma once
// Builds scene documents in memory for tests and for the tools that make
// documents (the demo). The player writes scenes and what lies below them
// (CKestoSerializer); the document level around them (header, root chunk 1,
// embedded files 12/13, settings 20, global script 28, start scene 1004) is
// written only here. Also: a read file that notes every move of its
// position. Part of the document kit, which the programs never link.

#include "foundation/io/IReadFile.h"
#include "foundation/io/IWriteFile.h"
#include "player/CKestoSerializer.h"
#include "player/SKestoDocumentSettings.h"
#include "tools/kestodoc/InMemoryWriteFile.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ulx::test {

// Forwards to a read file and notes each position change, so a test can
// see that reading never goes back except where it asked to.
class SeekRecordingReadFile : public io::IReadFile
{
public:
    explicit SeekRecordingReadFile(io::IReadFile* inner) : Inner(inner) { Inner->addReference(); }
    ~SeekRecordingReadFile() override { Inner->releaseReference(); }

    s32 read(void* buffer, s32 sizeToRead) override
    {
        const s32 got = Inner->read(buffer, sizeToRead);
        ++Reads;
        BytesRead += got > 0 ? got : 0;
        return got;
    }
    bool seek(s32 finalPos, bool relativeMovement = false) override
    {
        const s32 before = Inner->position();
        const bool ok = Inner->seek(finalPos, relativeMovement);
        const s32 after = Inner->position();
        if (after < before)
            BackwardMoves.push_back({before, after});
        return ok;
    }
    s32 size() const override { return Inner->size(); }
    s32 position() const override { return Inner->position(); }
    const char* fileName() const override { return Inner->fileName(); }

    struct Move
    {
        s32 from, to;
    };
    std::vector<Move> BackwardMoves;
    s64 Reads = 0;
    s64 BytesRead = 0;

private:
    io::IReadFile* Inner;
};

// The document level around what the serializer writes. Every chunk opened
// must be closed before bytes() is taken.
class KestoDocumentBuilder
{
public:
    KestoDocumentBuilder() : File(new InMemoryWriteFile("document")), Writer(File) {}
    ~KestoDocumentBuilder() { File->releaseReference(); }

    KestoDocumentBuilder(const KestoDocumentBuilder&) = delete;
    KestoDocumentBuilder& operator=(const KestoDocumentBuilder&) = delete;

    // The serializer over the document's bytes, for scene contents.
    CKestoSerializer& writer() { return Writer; }

    KestoDocumentBuilder& header(const char* magic = "ksto", const char* version = "0530")
    {
        Writer.writeData(magic, 4);
        Writer.writeData(version, 4);
        Writer.writeInt(0);
        return *this;
    }

    KestoDocumentBuilder& begin(u16 tag)
    {
        Writer.beginChunk(tag);
        return *this;
    }
    KestoDocumentBuilder& end()
    {
        Writer.endChunk(0);
        return *this;
    }
    // A whole chunk whose content the function writes.
    KestoDocumentBuilder& chunk(u16 tag, const std::function<void(CKestoSerializer&)>& content)
    {
        Writer.beginChunk(tag);
        if (content)
            content(Writer);
        Writer.endChunk(tag);
        return *this;
    }

    // Chunk 2 of the given kind; the function writes the scene's chunks.
    KestoDocumentBuilder& scene(s32 kind, const std::function<void(CKestoSerializer&)>& content)
    {
        return chunk(2, [&](CKestoSerializer& w) {
            w.writeInt(kind);
            if (content)
                content(w);
        });
    }
    // Chunk 20 with the values the player reads: the title, the document
    // options (chunk 21), the caption flags with the loading colour and
    // text when bit 1 says they follow (chunk 37) and the world scale
    // (chunk 39).
    KestoDocumentBuilder& settings(const SKestoDocumentSettings& s)
    {
        return chunk(20, [&](CKestoSerializer& w) {
            w.writeInt(s.firstValue);
            w.writeString(s.title);
            w.beginChunk(21);
            for (s32 v : s.group21.values)
                w.writeInt(v);
            // The stream holds the flags last first.
            for (int i = 3; i >= 0; --i)
                w.writeBool(s.group21.flags[i]);
            if (s.group21.values[6] & SKestoSettingsGroup21::OPTION_TEXT_FOLLOWS)
                w.writeString(s.group21.text);
            w.endChunk(21);
            w.beginChunk(37);
            w.writeInt(s.captionFlags);
            w.writeInt(0);
            if (s.captionFlags & SKestoDocumentSettings::CAPTION_LOADING_VALUES_FOLLOW) {
                w.writeInt(static_cast<s32>(s.loadingColour.color));
                w.writeString(s.loadingText);
            }
            w.endChunk(37);
            w.beginChunk(39);
            w.writeInt(s.group39First);
            w.writeFloat(s.worldScale);
            for (s32 v : s.group39Values)
                w.writeInt(v);
            w.endChunk(39);
        });
    }
    KestoDocumentBuilder& globalScript(const char* text)
    {
        return chunk(28, [&](CKestoSerializer& w) {
            w.writeInt(0);
            w.writeCString(text);
        });
    }
    KestoDocumentBuilder& startScene(s32 index)
    {
        return chunk(1004, [&](CKestoSerializer& w) { w.writeInt(index); });
    }
    // One chunk 13; call between begin(12) and end().
    KestoDocumentBuilder& embeddedFile(s32 kindFlags, const char* name, const void* data, s32 length)
    {
        return chunk(13, [&](CKestoSerializer& w) {
            w.writeInt(kindFlags);
            w.writeCString(name);
            w.writeInt(length);
            w.writeData(data, length);
        });
    }

    KestoDocumentBuilder& raw(const void* data, s32 length)
    {
        Writer.writeData(data, length);
        return *this;
    }

    const std::vector<u8>& bytes() const { return File->bytes; }

    // A read file over a copy of the bytes, named as given.
    io::IReadFile* readFile(const char* name = "archive") const
    {
        u8* copy = new u8[File->bytes.size() + 1];
        if (!File->bytes.empty())
            std::memcpy(copy, File->bytes.data(), File->bytes.size());
        return io::makeMemoryReadFile(copy, static_cast<s32>(File->bytes.size()), name, true);
    }

private:
    InMemoryWriteFile* File;
    CKestoSerializer Writer;
};

} // namespace ulx::test
