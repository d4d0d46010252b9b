/*
 * Moves a list of named values between four forms: records in memory, a block of the scene stream,
 * an attribute bag and script assignments. A record's Kind decides which of its fields holds the
 * value, and the switch in each function has to agree on that; the block's writer and reader must
 * also keep the same order, because a record stores no length. The bag is matched by position, so
 * the list must not change between filling the bag and reading it back. The arrays hold plain
 * pointers and own their records, which clearExtensionScriptProperties deletes.
 */
#include "player/behaviours/SExtensionScriptProperty.h"

#include "foundation/io/IAttributes.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/ulxAttributeText.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/IQBActionHandler.h"
#include "player/IQBControlInterface.h"
#include "player/KestoNumbers.h"
#include "player/behaviours/CQBActionHandler.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "video/ITexture.h"

#include <charconv>
#include <cstring>

namespace ulx::scene {

namespace {

// The bytes a record takes at the least: kind, name count, a 4-byte value.
constexpr s32 SMALLEST_RECORD = 12;

// The longest s32, -2147483648, takes 11 characters. to_chars writes no terminator, so one byte of
// the buffer is held back for the zero set below.
void appendInt(core::stringc& out, s32 value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
    *result.ptr = 0;
    out += buffer;
}

// Between double quotes in script text. Line breaks become escapes: a raw
// one ends the literal and with it the whole assignment text.
void appendQuoted(core::stringc& out, const char* text)
{
    out += "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"')
            out += "\\\"";
        else if (*c == '\n')
            out += "\\n";
        else if (*c == '\r')
            out += "\\r";
        else
            out.appendChar(*c);
    }
    out += "\"";
}

} // namespace

SExtensionScriptProperty::~SExtensionScriptProperty()
{
    // Passing null through the setters drops the references, so the release logic stays in one
    // place.
    setActionHandler(nullptr);
    setTexture(nullptr);
}

SExtensionScriptProperty* SExtensionScriptProperty::clone() const
{
    auto* copy = new SExtensionScriptProperty();
    copy->Kind = Kind;
    copy->Name = Name;
    copy->Text = Text;
    copy->Vector = Vector;
    copy->Float = Float;
    copy->Int = Int;
    copy->setTexture(Texture);
    // Assigned directly instead of through setActionHandler: the copy's field is still null, and
    // the new list's own reference passes to the copy.
    copy->ActionHandler = cloneActionList(ActionHandler);
    return copy;
}

void SExtensionScriptProperty::setActionHandler(IQBActionHandler* handler)
{
    holdActionList(ActionHandler, handler);
}

void SExtensionScriptProperty::setTexture(video::ITexture* texture)
{
    // The new reference is taken before the old one is dropped. In the other order, setting the
    // texture already held could destroy it when this record has the last reference.
    if (texture)
        texture->addReference();
    if (Texture)
        Texture->releaseReference();
    Texture = texture;
}

void clearExtensionScriptProperties(ExtensionScriptProperties& properties)
{
    // The array holds bare pointers, so emptying it without this loop would leak the records with
    // their textures and handlers.
    for (SExtensionScriptProperty* p : properties)
        delete p;
    properties.clearAll();
}

void cloneExtensionScriptProperties(const ExtensionScriptProperties& source, ExtensionScriptProperties& copy)
{
    // Clones are appended, so records already in the target stay in front of them.
    for (const SExtensionScriptProperty* p : source)
        copy.append(p->clone());
}

// ---- block ------------------------------------------------------------------------

void writeExtensionScriptProperties(CKestoSerializer* writer, const ExtensionScriptProperties& properties)
{
    // The count comes first, then kind, name and value for each record. The reader picks the
    // value's layout from the kind alone, so a new case here needs its twin in
    // readExtensionScriptProperties.
    writer->writeInt(static_cast<s32>(properties.size()));
    for (const SExtensionScriptProperty* p : properties) {
        writer->writeInt(p->Kind);
        writer->writeString(p->Name);
        switch (p->Kind) {
        case EESPK_FLOAT:
            writer->writeFloat(p->Float);
            break;
        case EESPK_TEXT:
            writer->writeString(p->Text);
            break;
        case EESPK_VECTOR:
            writer->writeVector3(p->Vector);
            break;
        case EESPK_TEXTURE:
            writer->writeTexture(p->Texture);
            break;
        case EESPK_ACTION_HANDLER:
            writeNestedActionList(writer, p->ActionHandler);
            break;
        // Bools, colours, node ids and kinds outside the table share the integer field, so a
        // record of unknown kind survives a write and a read unchanged.
        default:
            writer->writeInt(p->Int);
            break;
        }
    }
}

void readExtensionScriptProperties(CKestoDeserializer* reader, ExtensionScriptProperties& properties)
{
    // Taken before the first record: after a handler's list the reader's
    // chunk end names the list's last sub-chunk, not this block.
    const s32 end = reader->currentChunkEnd();
    const s32 count = reader->readInt();
    if (count < 1)
        return;
    // Measured after the count has been read, so these are the bytes left for the records
    // themselves.
    const s32 left = end - reader->position();
    // Dividing instead of multiplying keeps a huge count from overflowing. With 30 bytes left, 30
    // / 12 is 2, so a count of 3 is refused before a record is allocated.
    if (left < 0 || count > left / SMALLEST_RECORD) {
        os::logMessageWithHint("Scene stream extension-script property count beyond its block, none read",
                               reader->file() ? reader->file()->fileName() : "", ELL_ERROR);
        return;
    }
    for (s32 i = 0; i < count; ++i) {
        auto* p = new SExtensionScriptProperty();
        p->Kind = reader->readInt();
        reader->readString(p->Name);
        switch (p->Kind) {
        case EESPK_FLOAT:
            p->Float = reader->readFloat();
            break;
        case EESPK_TEXT:
            reader->readString(p->Text);
            break;
        case EESPK_VECTOR:
            p->Vector = reader->readVector3();
            break;
        case EESPK_TEXTURE:
            p->setTexture(reader->readTexture());
            break;
        case EESPK_ACTION_HANDLER:
            readNestedActionList(reader, p->ActionHandler);
            break;
        default:
            p->Int = reader->readInt();
            break;
        }
        properties.append(p);
    }
}

// ---- attributes ---------------------------------------------------------------------

void serializeExtensionScriptProperties(const ExtensionScriptProperties& properties, io::IAttributes* out,
                                        ISceneManager* sceneManager)
{
    if (!out)
        return;
    for (const SExtensionScriptProperty* p : properties) {
        const char* name = p->Name.c_str();
        switch (p->Kind) {
        case EESPK_FLOAT:
            out->appendFloat(name, p->Float);
            break;
        case EESPK_TEXT:
            out->appendString(name, p->Text.c_str());
            break;
        case EESPK_BOOL:
            out->appendBool(name, p->Int != 0);
            break;
        case EESPK_COLOR:
            // The cast keeps the 32 bits as they are; a colour is stored in the signed integer
            // field and deserializeExtensionScriptProperties casts it back the same way.
            out->appendColor(name, video::SColor(static_cast<u32>(p->Int)));
            break;
        case EESPK_VECTOR:
            out->appendVector3d(name, p->Vector);
            break;
        case EESPK_TEXTURE:
            out->appendTexture(name, p->Texture);
            break;
        case EESPK_NODE: {
            // An id of -1 is never looked up, and without a scene manager the node counts as
            // unresolved.
            ISceneNode* node = p->Int != -1 && sceneManager ? sceneManager->nodeById(p->Int) : nullptr;
            // When no node is found, the third entry is null and ends the list after "<select>".
            // With a node, its name takes that place and the fourth entry ends the list.
            const char* literals[] = {"", "<select>", node ? node->name() : nullptr, nullptr};
            out->appendEnum(name, node ? node->name() : "", literals);
            break;
        }
        case EESPK_ACTION_HANDLER:
            writeActionListAttribute(out, name, p->ActionHandler);
            break;
        default:
            out->appendInt(name, p->Int);
            break;
        }
    }
}

void deserializeExtensionScriptProperties(ExtensionScriptProperties& properties, io::IAttributes* in)
{
    if (!in)
        return;
    // The attribute index is the record index. This fits a bag filled by
    // serializeExtensionScriptProperties from the same list, which adds one attribute for each
    // record in order.
    for (u32 index = 0; index < properties.size(); ++index) {
        SExtensionScriptProperty* p = properties[index];
        const s32 i = static_cast<s32>(index);
        switch (p->Kind) {
        case EESPK_FLOAT:
            p->Float = in->fetchFloatAt(i);
            break;
        case EESPK_TEXT:
            p->Text = in->fetchStringAt(i);
            break;
        case EESPK_BOOL:
            p->Int = in->fetchBoolAt(i) ? 1 : 0;
            break;
        case EESPK_COLOR:
            p->Int = static_cast<s32>(in->fetchColorAt(i).color);
            break;
        case EESPK_VECTOR:
            p->Vector = in->fetchVector3dAt(i);
            break;
        case EESPK_TEXTURE:
            p->setTexture(in->fetchTextureAt(i));
            break;
        case EESPK_NODE: {
            const core::stringc text = in->fetchStringAt(i);
            const s32 n = decimalTextToIntSaturated(text.c_str());
            // "250" becomes the id 250, while an empty text or "7" sets -1. Other text that reads
            // as 0, such as "<select>" or a node's name, keeps the present id, because a name is
            // not resolved here.
            if (n > 9)
                p->Int = n;
            else if (text.empty() || n != 0)
                p->Int = -1;
            break;
        }
        case EESPK_ACTION_HANDLER:
            // An attribute of another kind leaves the present handler in place. A pointer to
            // something that is no action handler casts to null, and that null is what gets set.
            if (in->kindIdAt(i) == io::EAK_REFCOUNTED_POINTER)
                p->setActionHandler(dynamic_cast<IQBActionHandler*>(in->fetchRefCountedPointerAt(i)));
            break;
        case EESPK_INT:
        case EESPK_INT_TOO:
            p->Int = in->fetchIntAt(i);
            break;
        // A kind outside the table keeps its value, although it was shown as an integer.
        default:
            break;
        }
    }
}

// ---- script text ------------------------------------------------------------------------

core::stringc buildExtensionScriptPropertyAssignments(const char* prefix, const ExtensionScriptProperties& properties,
                                                      IQBControlInterface* control)
{
    core::stringc out;
    for (const SExtensionScriptProperty* p : properties) {
        // A null prefix counts as empty. With the prefix "obj." an integer record named lives with
        // value 3 yields "obj.lives = 3; ".
        out += prefix ? prefix : "";
        out += p->Name;
        out += " = ";
        switch (p->Kind) {
        case EESPK_FLOAT:
            out += io::fixedSixText(p->Float);
            out += "; ";
            break;
        case EESPK_TEXT:
            appendQuoted(out, p->Text.c_str());
            out += "; ";
            break;
        case EESPK_BOOL:
            out += p->Int != 0 ? "true; " : "false; ";
            break;
        case EESPK_VECTOR:
            out += "new vector3d(";
            out += io::fixedSixText(p->Vector.X);
            out += ", ";
            out += io::fixedSixText(p->Vector.Y);
            out += ", ";
            out += io::fixedSixText(p->Vector.Z);
            out += "); ";
            break;
        case EESPK_TEXTURE:
            out += "\"";
            // Without a texture the script gets an empty string literal, which keeps the
            // assignment complete.
            if (p->Texture)
                out += p->Texture->name();
            out += "\"; ";
            break;
        case EESPK_NODE:
            out += "qbxGetSceneNodeFromId(";
            appendInt(out, p->Int);
            out += "); ";
            break;
        case EESPK_ACTION_HANDLER:
            // Building the text has a side effect here: the handler is registered, and the script
            // receives only the index by which the control interface knows it.
            appendInt(out, control ? control->registerActionHandler(p->ActionHandler) : -1);
            out += "; ";
            break;
        // Colours land here too and print as signed numbers: one with all 32 bits set is held as
        // -1 and appears as "-1".
        default:
            appendInt(out, p->Int);
            out += "; ";
            break;
        }
    }
    return out;
}

void registerExtensionScriptFile(CKestoSerializer* writer, const core::stringc& className)
{
    const char* folder = writer ? writer->scriptFolder() : nullptr;
    if (!folder || !*folder || className.empty())
        return;
    // The name becomes part of a path to embed: one that could leave the
    // folder is no JavaScript class name, and nothing is registered.
    const char* name = className.c_str();
    if (std::strchr(name, '/') || std::strchr(name, '\\') || std::strstr(name, ".."))
        return;
    core::stringc path(folder);
    // The folder is known to be non-empty by now, so the index cannot fall below 0. Both "scripts"
    // and "scripts/" with the class Door give "scripts/Door.js".
    const char last = folder[std::strlen(folder) - 1];
    if (last != '/' && last != '\\')
        path += "/";
    path += className;
    path += ".js";
    writer->addEmbeddedFile(path.c_str(), name, CKestoSerializer::FILE_SCRIPT, 0);
}

} // namespace ulx::scene
