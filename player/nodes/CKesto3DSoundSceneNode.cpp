/*
 * Runs one engine sound from a small state machine that animate steps once per call, using
 * PlayMode, the held Sound, PlayedOnce and NextPlayTime as its state. A non-null Sound is a
 * reference this node owns; startSound takes it and releaseSound gives it back, and a changed mode
 * or file name takes effect in the next animate. Drawing is separate: registerForDrawing fetches
 * an editor icon once, and draw shows it facing the camera with the reach around it. The block and
 * attribute methods store the settings, and their field order and names must stay matched between
 * writer and reader.
 */
#include "player/nodes/CKesto3DSoundSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/KestoFileNames.h"
#include "player/KestoRuntimeRandom.h"
#include "player/KestoSoundAttributes.h"
#include "player/nodes/KestoNodeConventions.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "sound/ISound.h"
#include "sound/ISoundEngine.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"

#include <cmath>
#include <cstring>
#include <numbers>

using namespace ulx;
using scene::ISceneManager;
using scene::ISceneNode;
using scene::ISceneNodeChangeNotifier;

namespace {

// Bit of DebugDataVisible that asks for the reach; other non-zero values still show the icon.
constexpr s32 debugReach = 8;
constexpr u32 circleSegments = 16;
constexpr f32 iconHalfExtent = 3;
// The attributes carry a single radius, so readAttributes passes this as the far distance that
// goes with it.
constexpr f32 attributeMaxDistance = 10000000.0f;
// Box, then after the file reference: distances, mode, flag, intervals,
// volume, 2D, reserved.
constexpr s32 boxBytes = 24;
// Comes to 30 bytes and has to change together with the fields writeBlock puts after the file name
// and readBlock takes from there.
constexpr s32 tailBytes = 4 + 4 + 4 + 1 + 4 + 4 + 4 + 1 + 4;

} // namespace

// The position of a literal is its EPlayMode value, "looping" at 2 for example, so the order here
// must follow the enum.
const char* const CKesto3DSoundSceneNode::playModeLiterals[] = {"nothing", "random", "looping", "play_once", nullptr};

CKesto3DSoundSceneNode::CKesto3DSoundSceneNode(ISceneNodeChangeNotifier* notifier,
                                               sonavert::ISoundEngine* soundEngine, ISceneNode* parent,
                                               ISceneManager* sceneManager, const s32 id)
    : ISceneNode(parent, sceneManager, id, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                 core::vector3df(1, 1, 1), notifier),
      SoundEngine(soundEngine)
{
    setDebugName("CKesto3DSoundSceneNode");
    AutomaticCulling = scene::EAC_OFF;
    if (SoundEngine)
        SoundEngine->grab();
}

// The sound goes before the engine reference, so that stopping and dropping it happen while this
// node still holds the engine.
CKesto3DSoundSceneNode::~CKesto3DSoundSceneNode()
{
    PlayMode = EPM_NOTHING;
    PlayedOnce = 0;
    releaseSound();
    if (SoundEngine)
        SoundEngine->drop();
    if (IconTexture)
        IconTexture->releaseReference();
}

u32 CKesto3DSoundSceneNode::typeId() const
{
    return scene::EKNT_3D_SOUND;
}

// Stop comes before drop because the pointer may not be used once the reference is gone. Clearing
// the member lets a second call do nothing and tells animate that no sound is held.
void CKesto3DSoundSceneNode::releaseSound()
{
    if (!Sound)
        return;
    Sound->stop();
    Sound->drop();
    Sound = nullptr;
}

// Values of 0 or below are stored but not handed to the sound: (50, -1) on a playing sound changes
// its minimum and leaves its maximum as it was.
void CKesto3DSoundSceneNode::setDistances(const f32 minDistance, const f32 maxDistance)
{
    MinDistance = minDistance;
    MaxDistance = maxDistance;
    if (!Sound)
        return;
    if (MinDistance > 0)
        Sound->setMinDistance(MinDistance);
    if (MaxDistance > 0)
        Sound->setMaxDistance(MaxDistance);
}

// Also the failure path of looping and play-once: with the mode left on, a file that cannot be
// played would be tried again in each frame.
void CKesto3DSoundSceneNode::stopAndDisable()
{
    PlayMode = EPM_NOTHING;
    PlayedOnce = 0;
    releaseSound();
}

// PlayMode is kept and PlayedOnce cleared, so a node that is put back and animated starts its
// looping or single sound afresh.
void CKesto3DSoundSceneNode::removeFromParent(ISceneNodeChangeNotifier* notifier)
{
    releaseSound();
    PlayedOnce = 0;
    ISceneNode::removeFromParent(notifier);
}

bool CKesto3DSoundSceneNode::startSound(const bool looped)
{
    // Without an engine no sound can be made: the callers' failure paths
    // apply.
    if (!SoundEngine)
        return false;
    if (PlayAs2D)
        Sound = SoundEngine->playFile2D(FileName.c_str(), looped, true, true, sonavert::ESM_AUTO, false);
    else
        Sound = SoundEngine->playFile3D(FileName.c_str(), worldPosition(), looped, true, true, sonavert::ESM_AUTO,
                                        false);
    if (!Sound)
        return false;
    Sound->setVolume(Volume);
    // A 2D sound in random mode is left out here, while looping and play-once pass their distances
    // on for 2D as well. The default maximum of -1 is not sent.
    if ((!PlayAs2D && PlayMode == EPM_RANDOM) || PlayMode == EPM_LOOPING || PlayMode == EPM_PLAY_ONCE) {
        if (MinDistance > 0)
            Sound->setMinDistance(MinDistance);
        if (MaxDistance > 0)
            Sound->setMaxDistance(MaxDistance);
    }
    // The sound was made paused, so volume and distances are already in place when it is first
    // heard.
    Sound->setPaused(false);
    return true;
}

void CKesto3DSoundSceneNode::animate(const u32 timeMs)
{
    ISceneNode::animate(timeMs);
    // Moves a sound from an earlier frame; one started further down gets its position from
    // startSound.
    if (Sound && !PlayAs2D)
        Sound->setPosition(worldPosition());

    switch (PlayMode) {
    case EPM_RANDOM:
        if (Sound) {
            // The frame that notices the end only picks the next start time; the new sound begins
            // in a later call.
            if (!Sound->isFinished())
                return;
            Sound->drop();
            Sound = nullptr;
            // In 64 bits: the intervals are block ints. The time wraps as
            // the engine's times do.
            s64 span = static_cast<s64>(MaxInterval) - static_cast<s64>(MinInterval);
            // Keeps the remainder below from dividing by zero or a negative span when the
            // intervals are equal or swapped. The defaults 1000 and 5000 give a span of 4000, so
            // the longest pause is 1000 + 3999 = 4999 ms.
            if (span < 2)
                span = 2;
            const s64 pause = static_cast<s64>(MinInterval) + static_cast<s64>(kestoRuntimeRandom()) % span;
            NextPlayTime = static_cast<u32>(static_cast<u64>(timeMs) + static_cast<u64>(pause));
            return;
        }
        // Zero means no pause was chosen yet, so the first sound starts at once. The start time
        // itself still counts as waiting.
        if (NextPlayTime != 0 && NextPlayTime >= timeMs)
            return;
        // The result is not looked at: after a failed start the mode stays random and the next
        // frame tries again.
        if (!FileName.empty())
            startSound(false);
        return;
    case EPM_LOOPING:
        // An empty name merely waits here, so a name set later starts the loop.
        if (Sound || FileName.empty())
            return;
        if (!startSound(true))
            stopAndDisable();
        return;
    case EPM_PLAY_ONCE:
        // The mark outlasts the sound, which keeps a finished one from starting again while the
        // mode stays play-once.
        if (PlayedOnce != 0)
            return;
        // Unlike looping, an empty name switches the mode off.
        if (FileName.empty() || !startSound(false))
            stopAndDisable();
        else
            PlayedOnce = 1;
        return;
    default:
        return;
    }
}

void CKesto3DSoundSceneNode::registerForDrawing()
{
    if (Visible && DebugDataVisible != 0 && SceneManager)
        SceneManager->registerNodeForPass(this, scene::ESNRP_TRANSPARENT);
    if (SceneManager && scene::isEditorMode(SceneManager) && !IconLoaded) {
        // Set before the lookup, so a missing driver or texture is not asked for again in later
        // frames.
        IconLoaded = true;
        video::IVideoDriver* driver = SceneManager->videoDriver();
        core::stringc name = scene::editorTexturePrefix(SceneManager);
        name.appendText("~default_sound.png");
        if (video::ITexture* texture = driver ? driver->findOrLoadTexture(name) : nullptr) {
            // This node's own reference, given back in the destructor.
            texture->addReference();
            IconTexture = texture;
        }
    }
    if (Visible)
        ISceneNode::registerForDrawing();
}

void CKesto3DSoundSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    scene::ICameraSceneNode* camera = SceneManager ? SceneManager->activeCamera() : nullptr;
    if (DebugDataVisible == 0 || !driver || !camera)
        return;
    const core::vector3df c = worldPosition();
    const core::vector3df up = camera->upVector();
    core::vector3df view = camera->target() - camera->worldPosition();
    view.normalize();
    core::vector3df horizontal = up.cross(view);
    // Up and view are parallel when the camera looks straight up or down, and their cross product
    // is zero. Swapping X and Y of the up vector gives another direction: (0, 1, 0) becomes (1, 0,
    // 0).
    if (horizontal.length() == 0.0f)
        horizontal = core::vector3df(up.Y, up.X, up.Z);
    horizontal.normalize();
    horizontal *= iconHalfExtent;
    // For view (0, 0, 1) and up (0, 1, 0), horizontal is (3, 0, 0) and this becomes (0, -3, 0), so
    // the corners with + vertical are the lower ones and take v = 1.
    core::vector3df vertical = horizontal.cross(view);
    vertical.normalize();
    vertical *= iconHalfExtent;
    const core::vector3df corners[4] = {c + horizontal + vertical, c + horizontal - vertical,
                                        c - horizontal - vertical, c - horizontal + vertical};
    const core::vector2df uv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    video::S3DVertex quad[4];
    for (u32 i = 0; i < 4; ++i)
        quad[i] = video::S3DVertex(corners[i], -view, video::SColor(0x80ffffff), uv[i]);
    const u16 indices[6] = {0, 2, 1, 0, 3, 2};
    // The corners are already in world space, so the world matrix must be the identity.
    driver->setMatrix(video::ETS_WORLD, core::matrix4());
    video::SMaterial iconMaterial;
    iconMaterial.Type = video::EMT_TRANS_ALPHACH;
    iconMaterial.Lighting = false;
    iconMaterial.setLayerTexture(0, IconTexture);
    driver->setCurrentMaterial(iconMaterial);
    driver->drawTriangles(quad, 4, indices, 2);
    iconMaterial.setLayerTexture(0, nullptr);

    if (PlayAs2D || !(DebugDataVisible & debugReach))
        return;
    video::SMaterial unlit;
    unlit.Lighting = false;
    driver->setCurrentMaterial(unlit);
    const f32 r = MinDistance;
    const video::SColor colour(0x7f808080);
    // Point i of a level circle with radius MinDistance around the node; i = 4 gives a quarter
    // turn, c + (r, 0, 0).
    const auto at = [&](u32 i) {
        const f32 a = static_cast<f32>(i) * 2.0f * std::numbers::pi_v<f32> / static_cast<f32>(circleSegments);
        return c + core::vector3df(r * std::sin(a), 0, r * std::cos(a));
    };
    driver->drawLine3D(c, at(0), colour);
    for (u32 i = 1; i < circleSegments; ++i)
        driver->drawLine3D(at(i - 1), at(i), colour);
}

ISceneNode* CKesto3DSoundSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* changeNotifier)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* copy = new CKesto3DSoundSceneNode(static_cast<ISceneNodeChangeNotifier*>(changeNotifier), SoundEngine,
                                            newParent, newSceneManager, Id);
    copy->cloneMembers(this, newSceneManager);
    copy->FileName = FileName;
    copy->MinDistance = MinDistance;
    copy->Box = Box;
    copy->PlayMode = PlayMode;
    // A clone made during a random pause waits for the same start time. PlayedOnce is not copied,
    // so a play-once clone plays for itself.
    copy->NextPlayTime = NextPlayTime;
    copy->ExtraFlag = ExtraFlag;
    copy->MaxInterval = MaxInterval;
    copy->MinInterval = MinInterval;
    copy->PlayAs2D = PlayAs2D;
    copy->Volume = Volume;
    return scene::handOverClone(copy, newParent);
}

void CKesto3DSoundSceneNode::writeBlock(CKestoSerializer* writer)
{
    writer->writeBox(Box);
    writer->writeFileName(kestoAbsoluteFileName(FileName.c_str()).c_str(), CKestoSerializer::FILE_SOUND);
    writer->writeFloat(MinDistance);
    writer->writeFloat(MaxDistance);
    writer->writeInt(PlayMode);
    writer->writeBool(ExtraFlag);
    writer->writeInt(MaxInterval);
    writer->writeInt(MinInterval);
    writer->writeFloat(Volume);
    writer->writeBool(PlayAs2D);
    writer->writeInt(0);
}

void CKesto3DSoundSceneNode::readBlock(CKestoDeserializer* reader)
{
    const s32 end = reader->currentChunkEnd();
    // With 24 to 27 bytes left only the box is taken, and the other settings keep their values.
    if (!kestoBlockHolds(reader, end, boxBytes + 4, "k3ds")) {
        if (end - reader->position() >= boxBytes)
            Box = reader->readBox();
        return;
    }
    Box = reader->readBox();
    FileName = reader->readFilePath();
    // A cut tail gives its whole fields, in order.
    const bool whole = kestoBlockHolds(reader, end, tailBytes, "k3ds");
    bool going = true;
    // Once a field does not fit, `going` stays false. Otherwise, with 3 bytes left, the mode would
    // be refused but the one-byte flag after it would be read from the mode's bytes.
    const auto fits = [&](s32 bytes) { return going = going && (whole || end - reader->position() >= bytes); };
    if (fits(4))
        MinDistance = reader->readFloat();
    if (fits(4))
        MaxDistance = reader->readFloat();
    if (fits(4))
        PlayMode = reader->readInt();
    if (fits(1))
        ExtraFlag = reader->readBool();
    if (fits(4))
        MaxInterval = reader->readInt();
    if (fits(4))
        MinInterval = reader->readInt();
    if (fits(4))
        Volume = reader->readFloat();
    if (fits(1))
        PlayAs2D = reader->readBool();
    if (fits(4))
        reader->readInt();
}

void CKesto3DSoundSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out || scene::wantsFullAttributeSet(options))
        return;
    scene::writeSimpleNodeAttributes(this, out, options);
    appendSoundNameAttribute(out, "SoundFileName", FileName.c_str(), SoundEngine);
    out->appendInt("Volume", volumeAsPercent(Volume));
    out->appendEnumIndex("PlayMode", PlayMode, playModeLiterals);
    out->appendBool("PlayAs2D", PlayAs2D);
    if (!PlayAs2D)
        out->appendFloat("3DRadius", MinDistance);
    if (PlayMode == EPM_RANDOM) {
        out->appendInt("MinTimeMsInterval", MinInterval);
        out->appendInt("MaxTimeMsInterval", MaxInterval);
    }
}

void CKesto3DSoundSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in || scene::wantsFullAttributeSet(options))
        return;
    scene::readSimpleNodeAttributes(this, in, options);
    const core::stringc oldFileName = FileName;
    const s32 oldMode = PlayMode;
    const bool old2D = PlayAs2D;
    const f32 oldVolume = Volume;

    FileName = in->fetchString("SoundFileName");
    const s32 mode = in->fetchEnumIndex("PlayMode", playModeLiterals);
    const bool as2D = in->fetchBool("PlayAs2D");
    if (in->contains("Volume"))
        Volume = volumeFromPercent(in->fetchInt("Volume"));
    // Skipped for 2D because writeAttributes leaves the radius out there; the stored distances
    // then stay.
    if (!as2D && in->contains("3DRadius"))
        setDistances(in->fetchFloat("3DRadius"), attributeMaxDistance);
    if (in->contains("MinTimeMsInterval"))
        MinInterval = in->fetchInt("MinTimeMsInterval");
    if (in->contains("MaxTimeMsInterval"))
        MaxInterval = in->fetchInt("MaxTimeMsInterval");
    if (std::fabs(Volume - oldVolume) > 1e-6f && Sound)
        Sound->setVolume(Volume);
    // A sound whose mode, file and 2D setting are unchanged plays on without a break. Otherwise it
    // is released, and the zeroed start time lets random mode begin without a pause.
    if (mode != oldMode || FileName != oldFileName || as2D != old2D) {
        releaseSound();
        PlayedOnce = 0;
        NextPlayTime = 0;
        PlayMode = mode;
        PlayAs2D = as2D;
    }
}
