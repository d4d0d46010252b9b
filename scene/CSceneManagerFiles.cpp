// Scene files: the scene graph written as "ulx_scene" XML and read back
// through the node and animator factories; and the mesh writers by id.

#include "scene/CSceneManager.h"

#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/IWriteFile.h"
#include "foundation/io/IXMLWriter.h"
#include "foundation/os/ulxOs.h"
#include "scene/IMeshWriter.h"
#include "scene/ISceneNodeAnimator.h"
#include "scene/ISceneNodeAnimatorFactory.h"
#include "scene/ISceneNodeFactory.h"
#include "scene/ISceneUserDataHandler.h"
#include "scene/SceneCreatorHooks.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

namespace ulx::scene {

namespace {

// The writer and the reader share these names, so changing one leaves files saved before the
// change unread in that part.
constexpr const wchar* sceneElement = u"ulx_scene";
constexpr const wchar* nodeElement = u"node";
constexpr const wchar* typeAttribute = u"type";
constexpr const wchar* attributesElement = u"attributes";
constexpr const wchar* materialsElement = u"materials";
constexpr const wchar* animatorsElement = u"animators";
constexpr const wchar* userDataElement = u"userData";

// Nesting deeper than this is not a scene any tool writes; the rest of such
// a file is read without creating nodes, so a hostile file cannot exhaust
// the stack.
constexpr u32 maxNodeDepth = 256;

// Compares two zero-terminated texts exactly, case included. Null on either side gives false, even
// when both are null, so a reader item without a name matches no element.
bool sameText(const wchar* a, const wchar* b)
{
    if (!a || !b)
        return false;
    // Stops at the first difference or at the end of a, and the characters reached decide: "node"
    // against "nodes" stops at 0 and 's', which differ, so the result is false.
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

bool isElement(io::IXMLReader* reader, const wchar* name)
{
    return reader->nodeType() == io::EXNK_ELEMENT && sameText(reader->nodeName(), name);
}

bool isElementEnd(io::IXMLReader* reader, const wchar* name)
{
    return reader->nodeType() == io::EXNK_ELEMENT_END && sameText(reader->nodeName(), name);
}

// Reads the "attributes" element the reader stands on into the bag; an
// empty element has no content to read.
void readBag(io::IXMLReader* reader, io::IAttributes* bag, const bool checkCurrentElement)
{
    if (reader->isEmptyElement()) {
        // Cleared so that the caller sees no attributes at all, not those left in the bag from an
        // earlier use.
        bag->clear();
        return;
    }
    bag->readXml(reader, checkCurrentElement);
}

// Reads past the end of the node or scene element the reader stands on,
// without recursion.
void skipNodeElement(io::IXMLReader* reader)
{
    if (reader->isEmptyElement())
        return;
    // Counts the elements begun and not yet ended, starting with the one the reader stands on. For
    // <node><node/><node></node></node> the empty element changes nothing, the next start makes it
    // 2, its end 1 and the last end 0.
    u32 open = 1;
    // The second condition ends the loop when the input runs out before the matching end tag.
    while (open && reader->read()) {
        const bool nodeKind = sameText(reader->nodeName(), nodeElement) || sameText(reader->nodeName(), sceneElement);
        if (!nodeKind)
            continue;
        if (reader->nodeType() == io::EXNK_ELEMENT && !reader->isEmptyElement())
            ++open;
        else if (reader->nodeType() == io::EXNK_ELEMENT_END)
            --open;
    }
}

} // namespace

// ---- writing ---------------------------------------------------------------------

bool CSceneManager::saveScene(io::IWriteFile* file, ISceneUserDataHandler* userDataHandler)
{
    // True means that the writer could be created and the tree was walked. The caller keeps its
    // own reference to the file.
    if (!file || !FileSystem)
        return false;
    io::IXMLWriter* writer = FileSystem->createXMLWriter(file);
    if (!writer)
        return false;
    writer->writeXMLHeader();
    // The manager is itself the root node, so the walk starts with this, and writeSceneNode gives
    // it the scene element instead of a node element.
    writeSceneNode(writer, this, userDataHandler);
    writer->releaseReference();
    return true;
}

bool CSceneManager::saveScene(const char* fileName, ISceneUserDataHandler* userDataHandler)
{
    if (!FileSystem)
        return false;
    io::IWriteFile* file = FileSystem->createWriteFile(fileName, false);
    if (!file)
        return false;
    const bool written = saveScene(file, userDataHandler);
    // Released on success and failure alike: this overload opened the file, while the other one
    // only borrows it.
    file->releaseReference();
    return written;
}

// Writes one node and, by recursion, all it holds, in the order attributes, materials, animators,
// user data, children. A debug object is left out with its whole subtree, because the return comes
// before the loop over the children.
void CSceneManager::writeSceneNode(io::IXMLWriter* writer, ISceneNode* node, ISceneUserDataHandler* handler)
{
    if (!node || node->isDebugObject())
        return;

    const wchar* element = nodeElement;
    if (node == this) {
        // The root carries no type attribute: on loading it is known by its element name, and the
        // manager doing the loading takes its place.
        element = sceneElement;
        writer->writeElement(element, false);
    } else {
        // This name is what readSceneNode later hands to the node factories. A type without a name
        // is written as an empty text.
        const char* typeName = nodeTypeName(node->typeId());
        const core::stringw wideType(typeName ? typeName : "");
        writer->writeElement(element, false, typeAttribute, wideType.c_str());
    }
    writer->writeLineBreak();
    writer->writeLineBreak();

    // One bag serves the node's own attributes and then each animator in turn. It is released only
    // after the children are written, so every open level of the recursion holds one.
    io::IAttributes* bag = FileSystem->createEmptyAttributes(Driver);
    node->writeAttributes(bag);
    if (bag->count()) {
        bag->writeXml(writer, false, attributesElement);
        writer->writeLineBreak();
    }

    // The driver turns a material into attributes, so without a driver the element is left out.
    if (node->materialCount() && Driver) {
        writer->writeElement(materialsElement);
        writer->writeLineBreak();
        for (u32 i = 0; i < node->materialCount(); ++i) {
            const video::SMaterial* material = node->material(i);
            if (!material)
                continue;
            io::IAttributes* materialBag = Driver->materialToAttributes(*material);
            if (materialBag) {
                materialBag->writeXml(writer, false, attributesElement);
                materialBag->releaseReference();
            }
        }
        writer->writeClosingTag(materialsElement);
        writer->writeLineBreak();
    }

    if (!node->animators().empty()) {
        writer->writeElement(animatorsElement);
        writer->writeLineBreak();
        for (ISceneNodeAnimator* animator : node->animators()) {
            // Without this the attributes of the node or of the previous animator would be written
            // again with this one.
            bag->clear();
            const char* typeName = animatorTypeName(animator->typeId());
            // readAnimators looks up "Type" to choose the factory, so it has to be stored beside
            // the animator's own attributes.
            bag->appendString("Type", typeName ? typeName : "");
            animator->writeAttributes(bag);
            bag->writeXml(writer, false, attributesElement);
        }
        writer->writeClosingTag(animatorsElement);
        writer->writeLineBreak();
    }

    if (handler) {
        // The handler passes a reference along with the bag, which is dropped below once the bag
        // is written. Null means that the node has no user data, and no element is written.
        if (io::IAttributes* userData = handler->userDataFor(node)) {
            writer->writeLineBreak();
            writer->writeElement(userDataElement);
            writer->writeLineBreak();
            userData->writeXml(writer, false, attributesElement);
            writer->writeClosingTag(userDataElement);
            writer->writeLineBreak();
            writer->writeLineBreak();
            userData->releaseReference();
        }
    }

    // Children come last so that, on reading, a node has its attributes, materials and animators
    // before the first child is created under it.
    for (ISceneNode* child : node->children())
        writeSceneNode(writer, child, handler);

    bag->releaseReference();
    writer->writeClosingTag(element);
    writer->writeLineBreak();
    writer->writeLineBreak();
}

// ---- reading ---------------------------------------------------------------------

bool CSceneManager::loadScene(io::IReadFile* file, ISceneUserDataHandler* userDataHandler)
{
    if (!file) {
        os::logMessage("Unable to open scene file", ELL_ERROR);
        return false;
    }
    io::IXMLReader* reader = FileSystem ? FileSystem->createXMLReader(file) : nullptr;
    if (!reader) {
        os::logMessageWithHint("Scene is not a valid XML file", file->fileName(), ELL_ERROR);
        return false;
    }
    // Held off while the scene is read and put back afterwards, so the caller's setting survives.
    // A new return between the two stores would have to restore it as well.
    const bool colladaInstances = Parameters.fetchBool("COLLADA_CreateSceneInstances");
    Parameters.storeBool("COLLADA_CreateSceneInstances", false);

    // With a null parent only the scene element is taken, and it stands for this manager. Items
    // before it, such as the XML header, create nothing. Nodes already in the manager stay, so
    // loading adds to the scene.
    while (reader->read())
        readSceneNode(reader, nullptr, userDataHandler, 0);

    Parameters.storeBool("COLLADA_CreateSceneInstances", colladaInstances);
    reader->releaseReference();
    return true;
}

bool CSceneManager::loadScene(const char* fileName, ISceneUserDataHandler* userDataHandler)
{
    // A missing file system and a null name end in the same message and result as a file that
    // cannot be opened.
    io::IReadFile* file = FileSystem && fileName ? FileSystem->createReadFile(fileName) : nullptr;
    if (!file) {
        os::logMessageWithHint("Unable to open scene file", fileName ? fileName : "", ELL_ERROR);
        return false;
    }
    const bool loaded = loadScene(file, userDataHandler);
    file->releaseReference();
    return loaded;
}

// Handles the item the reader stands on and, for an element with content, reads up to its end tag.
// When no node can be created the content is still read with node null, so the reader stays in
// step with the siblings. The node elements inside then get a null parent and create nothing
// either.
void CSceneManager::readSceneNode(io::IXMLReader* reader, ISceneNode* parent, ISceneUserDataHandler* handler,
                                  const u32 depth)
{
    ISceneNode* node = nullptr;
    if (parent) {
        if (isElement(reader, nodeElement)) {
            core::stringc typeName;
            typeName.assignWideText(reader->attributeValueSafe(typeAttribute));
            // Asks the factories from the last in the array to the first and stops at the first
            // node returned, so a later factory can replace a type of an earlier one. Three
            // factories are asked in the order 2, 1, 0; with none, the unsigned index never wraps
            // into use.
            for (u32 i = NodeFactories.size(); i-- > 0 && !node;)
                node = NodeFactories[i]->addNodeByName(typeName.c_str(), parent);
            if (!node)
                os::logMessageWithHint("Could not create scene node of unknown type", typeName.c_str(),
                                       ELL_INFORMATION);
        }
    } else if (isElement(reader, sceneElement)) {
        // The attributes of the scene element are therefore read into the manager itself.
        node = this;
    }

    // An element written as <node/> has no content and no end tag.
    const bool hasContent = reader->nodeType() == io::EXNK_ELEMENT && !reader->isEmptyElement();
    while (hasContent && reader->read()) {
        const io::EXMLNodeKind kind = reader->nodeType();
        if (kind == io::EXNK_ELEMENT) {
            const wchar* name = reader->nodeName();
            if (sameText(name, attributesElement)) {
                io::IAttributes* bag = FileSystem->createEmptyAttributes(Driver);
                // Read even when there is no node, because the reader has to get past the content.
                readBag(reader, bag, true);
                if (node)
                    node->readAttributes(bag);
                bag->releaseReference();
            } else if (sameText(name, materialsElement)) {
                readMaterials(reader, node);
            } else if (sameText(name, animatorsElement)) {
                readAnimators(reader, node);
            } else if (sameText(name, userDataElement)) {
                readUserData(reader, node, handler);
            } else if (sameText(name, nodeElement) || sameText(name, sceneElement)) {
                // The scene element has depth 0. Elements at depth 256 are still read, and the
                // node elements inside those are skipped.
                if (depth < maxNodeDepth) {
                    readSceneNode(reader, node, handler, depth + 1);
                } else {
                    os::logMessage("Scene nodes nested too deeply, the inner ones are skipped", ELL_ERROR);
                    skipNodeElement(reader);
                }
            } else {
                core::stringc elementName;
                elementName.assignWideText(name);
                os::logMessageWithHint("Found unknown element in ostrilux scene file", elementName.c_str(),
                                       ELL_INFORMATION);
            }
        } else if (kind == io::EXNK_ELEMENT_END) {
            // A nested node has its end tag consumed by the recursion or by skipNodeElement, so
            // the first such end tag seen here belongs to this element. Other end tags are passed
            // over.
            if (sameText(reader->nodeName(), nodeElement) || sameText(reader->nodeName(), sceneElement))
                break;
        }
    }

    // Runs after the whole content was read, so the handler hears of the children before their
    // parent, and of the manager last.
    if (node && handler)
        handler->nodeLoaded(node);
}

// Pairs materials by position: the first attributes element goes to material 0, the second to
// material 1. A node whose material count depends on its attributes must have read those first,
// which is the order writeSceneNode keeps.
void CSceneManager::readMaterials(io::IXMLReader* reader, ISceneNode* node)
{
    if (reader->isEmptyElement())
        return;
    u32 index = 0;
    while (reader->read()) {
        if (isElementEnd(reader, materialsElement))
            break;
        if (!isElement(reader, attributesElement))
            continue;
        io::IAttributes* bag = FileSystem->createEmptyAttributes(Driver);
        readBag(reader, bag, false);
        // Elements beyond the node's material count are read and dropped.
        if (node && Driver && index < node->materialCount())
            if (video::SMaterial* material = node->material(index))
                Driver->materialFromAttributes(*material, bag);
        bag->releaseReference();
        // Advances even when nothing was applied, so the elements that follow keep their places.
        ++index;
    }
}

void CSceneManager::readAnimators(io::IXMLReader* reader, ISceneNode* node)
{
    if (reader->isEmptyElement())
        return;
    while (reader->read()) {
        if (isElementEnd(reader, animatorsElement))
            break;
        if (!isElement(reader, attributesElement))
            continue;
        io::IAttributes* bag = FileSystem->createEmptyAttributes(Driver);
        readBag(reader, bag, false);
        if (node) {
            const core::stringc type = bag->fetchString("Type");
            // The first factory that knows the type wins, here from the front of the array, unlike
            // the node factories, which are asked from the back.
            for (ISceneNodeAnimatorFactory* factory : AnimatorFactories) {
                if (ISceneNodeAnimator* animator = factory->createAnimatorByName(type.c_str(), node)) {
                    animator->readAttributes(bag);
                    // Drops the reference that came with the new animator. The node passed to the
                    // factory is what has to keep it from here on.
                    animator->releaseReference();
                    break;
                }
            }
        }
        bag->releaseReference();
    }
}

void CSceneManager::readUserData(io::IXMLReader* reader, ISceneNode* node, ISceneUserDataHandler* handler)
{
    if (reader->isEmptyElement())
        return;
    while (reader->read()) {
        if (isElementEnd(reader, userDataElement))
            break;
        if (!isElement(reader, attributesElement))
            continue;
        io::IAttributes* bag = FileSystem->createEmptyAttributes(Driver);
        readBag(reader, bag, false);
        // Each attributes element is one call to the handler. Without a node or a handler the
        // content is only read past.
        if (node && handler)
            handler->readUserData(node, bag);
        bag->releaseReference();
    }
}

// ---- mesh writers ----------------------------------------------------------------

IMeshWriter* CSceneManager::createMeshWriter(const s32 writerId)
{
    // The creator supplies the writers, and each one is given just the services it takes: the
    // manager, the driver or the file system. An id outside the four cases gives null, which the
    // caller has to check.
    IMeshFileCreator* creator = meshFileCreator();
    switch (writerId) {
    case EMWT_OBJ:
        return creator->objWriter(this, FileSystem);
    case EMWT_STL:
        return creator->stlWriter(this);
    case EMWT_COLLADA:
        return creator->colladaWriter(Driver, FileSystem);
    case EMWT_ULX_MESH:
        return creator->ulxMeshWriter(Driver, FileSystem);
    default:
        return nullptr;
    }
}

} // namespace ulx::scene
