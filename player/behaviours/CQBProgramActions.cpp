/*
 * Carries out, copies and stores the actions that close the device, write text to an overlay and
 * steer a video stream. Each execute checks what it needs first and returns without effect when a
 * piece is missing. The overlay and movie actions resolve their node reference against the node
 * they are run for, and reach variables and streams through the control interface. State is stored
 * either as named attributes or as a block without names, so readBlock has to take values in
 * exactly the order writeBlock puts them out.
 */
#include "player/behaviours/CQBProgramActions.h"

#include "foundation/device/OstriluxDevice.h"
#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/CUlxEditServices.h"
#include "player/IQBActionHandler.h"
#include "player/IQBControlInterface.h"
#include "player/IQBVariable.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/nodes/CKesto2DOverlayNode.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "sound/ISoundEngine.h"
#include "video/IVideoStreamControl.h"
#include "video/SMaterial.h"

#include <string>

namespace ulx {

namespace {

IQBControlInterface* controlInterface()
{
    ulxedit::CUlxEditServices* services = ulxedit::getUlxEditServices();
    return services ? services->controlInterface() : nullptr;
}

CKesto2DOverlayNode* asOverlay(scene::ISceneNode* node)
{
    // The mobile input node is an overlay of its own kind and is not taken.
    if (!node || node->typeId() != scene::EKNT_2D_OVERLAY)
        return nullptr;
    return dynamic_cast<CKesto2DOverlayNode*>(node);
}

// An entry's index is the value kept in Command, so the order has to match ECommand: "Stop" sits
// at 2, as STOP does. The null entry ends the list.
const char* const commandLiterals[] = {"Play", "Pause", "Stop", nullptr};

} // namespace

// ---- 14: quit ----------------------------------------------------------------

void CQBActionQuitApplication::execute(scene::ISceneNode*, scene::ISceneManager*)
{
    if (Device)
        Device->closeDevice();
}

void CQBActionQuitApplication::writeBlock(CKestoSerializer* writer)
{
    // The action has no state to store, yet the number has to stay because readBlock takes one
    // out.
    writer->writeInt(0);
}

void CQBActionQuitApplication::readBlock(CKestoDeserializer* reader)
{
    reader->readInt();
}

// ---- 15: overlay text ------------------------------------------------------------

IQBAction* CQBActionSetOverlayText::clone() const
{
    auto* copy = new CQBActionSetOverlayText();
    copy->Node = Node;
    copy->Text = Text;
    return copy;
}

void CQBActionSetOverlayText::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    if (!node || !sceneManager)
        return;
    CKesto2DOverlayNode* overlay = asOverlay(Node.resolve(node, sceneManager));
    if (!overlay)
        return;
    std::string text(Text.c_str());
    // A text without "$" skips the lookup. With "$" but no control interface, the text is shown
    // with its placeholders as written.
    IQBControlInterface* control = text.find('$') != std::string::npos ? controlInterface() : nullptr;
    if (control) {
        size_t p = 0;
        // If the variable "name" holds "Bob", "Hi $name$!" gives a = 3 and b = 8; those six
        // characters are replaced, the text becomes "Hi Bob!" and p moves to 6. A "$" without a
        // partner ends the loop and stays in the text.
        for (;;) {
            const size_t a = text.find('$', p);
            if (a == std::string::npos)
                break;
            const size_t b = text.find('$', a + 1);
            if (b == std::string::npos)
                break;
            const std::string name = text.substr(a + 1, b - a - 1);
            IQBVariable* variable = control->getVariable(name.c_str(), false);
            // In "$x$score$" with no variable x, a = 0 and b = 2; the search resumes at 1, so the
            // "$" at 2 opens "score".
            if (!variable) {
                // The closing "$" may open the next placeholder.
                p = a + 1;
                continue;
            }
            // The value is copied into a string before the reference is given back, since the
            // pointer may not outlive the variable.
            const char* value = variable->valueAsText();
            const std::string inserted(value ? value : "");
            variable->releaseReference();
            text.replace(a, b - a + 1, inserted);
            // The search goes on behind the inserted value, so a "$" inside a value is not
            // expanded. Otherwise a variable whose value names itself would loop for ever.
            p = a + inserted.size();
        }
    }
    overlay->setText(text.c_str());
}

void CQBActionSetOverlayText::writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                              io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    writeNodeReferenceAttribute(out, "Change which Overlay", Node, sceneManager, actionNodeReferenceForm());
    out->appendString("Text", Text.c_str());
}

void CQBActionSetOverlayText::readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                                             io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    readNodeReferenceAttribute(in, "Change which Overlay", Node, sceneManager, actionNodeReferenceForm());
    Text = in->fetchString("Text");
}

void CQBActionSetOverlayText::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(0);
    writer->writeInt(Node.id);
    writer->writeBool(Node.currentNode);
    writer->writeString(Text);
}

void CQBActionSetOverlayText::readBlock(CKestoDeserializer* reader)
{
    reader->readInt();
    Node.id = reader->readInt();
    Node.currentNode = reader->readBool();
    reader->readString(Text);
}

// ---- 25: movie ----------------------------------------------------------------------

CQBActionPlayMovie::CQBActionPlayMovie(sonavert::ISoundEngine* soundEngine) : SoundEngine(soundEngine)
{
    if (SoundEngine)
        SoundEngine->grab();
}

CQBActionPlayMovie::~CQBActionPlayMovie()
{
    holdActionList(EndList, nullptr);
    holdActionList(ErrorList, nullptr);
    if (SoundEngine)
        SoundEngine->drop();
}

IQBAction* CQBActionPlayMovie::clone() const
{
    auto* copy = new CQBActionPlayMovie(SoundEngine);
    copy->Command = Command;
    copy->Node = Node;
    copy->MaterialIndex = MaterialIndex;
    copy->Looped = Looped;
    copy->FileName = FileName;
    // The copy gets lists of its own instead of sharing these. Its members are still null here, so
    // nothing has to be released first.
    copy->EndList = cloneActionList(EndList);
    copy->ErrorList = cloneActionList(ErrorList);
    return copy;
}

void CQBActionPlayMovie::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    if (!node || !sceneManager || !SoundEngine || FileName.empty())
        return;
    IQBControlInterface* control = controlInterface();
    if (!control)
        return;
    // EndList is handed over with the request and not run here, while ErrorList is run by this
    // method. A pause or stop for a file without a stream ends at the null test below.
    video::IVideoStreamControl* stream = control->getVideoStream(FileName.c_str(), Command == PLAY, EndList);
    if (!stream)
        return;
    // Keeps the stream alive to the end of the method, even if an action in ErrorList makes the
    // player let go of it. A new exit below has to release it as well.
    stream->addReference();
    if (Command == STOP) {
        stream->stop();
    } else if (Command == PAUSE) {
        stream->pause();
    } else if (Command == PLAY) {
        const bool started = stream->play(Looped);
        video::ITexture* texture = stream->texture();
        scene::ISceneNode* target = Node.resolve(node, sceneManager);
        if (texture && target) {
            // An overlay shows the video as its image and ignores MaterialIndex. Other nodes need
            // a valid index: with two materials, 0 and 1 are taken, while 2 or -1 leaves the node
            // unchanged.
            if (CKesto2DOverlayNode* overlay = asOverlay(target)) {
                overlay->setImage(texture);
            } else if (MaterialIndex >= 0 && static_cast<u32>(MaterialIndex) < target->materialCount()) {
                if (video::SMaterial* material = target->material(static_cast<u32>(MaterialIndex)))
                    material->setLayerTexture(0, texture);
            }
        }
        // The list runs for the node given to execute, not for the resolved target.
        if (!started && ErrorList)
            ErrorList->runAll(node, sceneManager);
    }
    stream->releaseReference();
}

void CQBActionPlayMovie::writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                         io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->appendString("VideoFileName", FileName.c_str());
    // readBlock takes over any number, so one outside 0 to 2 is shown as the first entry instead
    // of indexing past the literals.
    const s32 shown = Command >= 0 && Command < 3 ? Command : 0;
    out->appendEnum("Command", commandLiterals[shown], commandLiterals);
    if (Command != PLAY)
        return;
    out->appendBool("Looped", Looped);
    writeNodeReferenceAttribute(out, "Play at which SceneNode", Node, sceneManager, actionNodeReferenceForm());
    out->appendInt("MaterialIndex", MaterialIndex);
    writeActionListAttribute(out, "ActionOnVideoEnded", EndList);
    writeActionListAttribute(out, "ActionOnError", ErrorList);
}

void CQBActionPlayMovie::readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                                        io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    FileName = in->fetchString("VideoFileName");
    Command = in->fetchEnumIndex("Command", commandLiterals);
    if (Command != PLAY)
        return;
    Looped = in->fetchBool("Looped");
    if (in->contains("Play at which SceneNode")) {
        readNodeReferenceAttribute(in, "Play at which SceneNode", Node, sceneManager, actionNodeReferenceForm());
    } else {
        // Without the attribute, the video goes to the node the action runs for.
        Node.id = -1;
        Node.currentNode = true;
    }
    MaterialIndex = in->contains("MaterialIndex") ? in->fetchInt("MaterialIndex") : 0;
    readActionListAttribute(in, "ActionOnVideoEnded", EndList);
    readActionListAttribute(in, "ActionOnError", ErrorList);
}

void CQBActionPlayMovie::replaceNodeId(s32 oldId, s32 newId)
{
    Node.replaceNodeId(oldId, newId);
}

void CQBActionPlayMovie::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(Looped ? 1 : 0);
    writer->writeInt(Command);
    writer->writeString(FileName);
    writer->writeInt(0);
    writer->writeInt(Node.id);
    writer->writeBool(Node.currentNode);
    writer->writeInt(MaterialIndex);
    writeNestedActionList(writer, EndList);
    writeNestedActionList(writer, ErrorList);
}

void CQBActionPlayMovie::readBlock(CKestoDeserializer* reader)
{
    Looped = (reader->readInt() & 1) != 0;
    Command = reader->readInt();
    reader->readString(FileName);
    reader->readFloat();
    Node.id = reader->readInt();
    Node.currentNode = reader->readBool();
    MaterialIndex = reader->readInt();
    readNestedActionList(reader, EndList);
    readNestedActionList(reader, ErrorList);
}

} // namespace ulx
