#pragma once
// What every stored object (program node, behaviour, action, action
// handler) offers the scene stream: writing and reading its own block. The
// caller frames the block: it has opened the enclosing chunk before
// writeBlock and closes it afterwards; readBlock starts right after that
// chunk's header, so the reader's currentChunkEnd is the block's end.

class CKestoSerializer;
class CKestoDeserializer;

class IKestoSerializationSupport
{
public:
    virtual void writeBlock(CKestoSerializer* writer) = 0;
    virtual void readBlock(CKestoDeserializer* reader) = 0;

protected:
    ~IKestoSerializationSupport() = default;
};
