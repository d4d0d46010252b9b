#pragma once
// The program's 3D sound node ("k3ds"): plays a sound file through the sound
// engine from the node's position, or as plain 2D sound, in one of four
// modes: nothing, random (again and again after a random pause between two
// intervals), looping, or once. The modes run in animate; a 3D sound follows
// the node's world position every frame. The engine may be null: then no
// sound is ever made and looping and play-once switch themselves off. Main
// thread only.

#include "foundation/core/ulxString.h"
#include "player/IKestoSerializationSupport.h"
#include "scene/ISceneNode.h"

namespace sonavert {
class ISound;
class ISoundEngine;
} // namespace sonavert

namespace ulx::video {
class ITexture;
}

class CKesto3DSoundSceneNode : public ulx::scene::ISceneNode, public IKestoSerializationSupport
{
public:
    enum EPlayMode : ulx::s32 {
        EPM_NOTHING = 0,
        EPM_RANDOM = 1,
        EPM_LOOPING = 2,
        EPM_PLAY_ONCE = 3
    };
    // Literals of "PlayMode", ended by null.
    static const char* const playModeLiterals[];

    // Joins the parent (telling the notifier, which may be null) at the
    // origin; automatic culling off. The engine (may be null) is held.
    CKesto3DSoundSceneNode(ulx::scene::ISceneNodeChangeNotifier* notifier, sonavert::ISoundEngine* soundEngine,
                           ulx::scene::ISceneNode* parent, ulx::scene::ISceneManager* sceneManager, ulx::s32 id);
    ~CKesto3DSoundSceneNode() override;

    // The node base, the sound's position, then the play mode's step.
    void animate(ulx::u32 timeMs) override;
    // The transparent pass while debug data is on; then the children.
    void registerForDrawing() override;
    // The icon, and for a 3D sound the reach, with debug data on.
    void draw() override;
    // Stops the sound first.
    void removeFromParent(ulx::scene::ISceneNodeChangeNotifier* notifier = nullptr) override;
    const ulx::core::aabbox3df& localBoundingBox() const override { return Box; }
    ulx::u32 typeId() const override;
    // The settings, with no sound playing yet. Made without any parent, the
    // clone carries one reference for the caller.
    ulx::scene::ISceneNode* clone(ulx::scene::ISceneNode* newParent, ulx::scene::ISceneManager* newSceneManager,
                                  void* changeNotifier) override;

    // Stored; a playing sound gets the ones above 0.
    void setDistances(ulx::f32 minDistance, ulx::f32 maxDistance);
    // Mode nothing, the sound stopped.
    void stopAndDisable();

    void setFileName(const char* name) { FileName = name ? name : ""; }
    const ulx::core::stringc& fileName() const { return FileName; }
    void setPlayMode(ulx::s32 mode) { PlayMode = mode; }
    ulx::s32 playMode() const { return PlayMode; }
    void setVolume(ulx::f32 volume) { Volume = volume; }
    ulx::f32 volume() const { return Volume; }
    void setPlayAs2D(bool on) { PlayAs2D = on; }
    bool playsAs2D() const { return PlayAs2D; }
    void setIntervals(ulx::s32 minMs, ulx::s32 maxMs)
    {
        MinInterval = minMs;
        MaxInterval = maxMs;
    }
    ulx::f32 minDistance() const { return MinDistance; }
    ulx::f32 maxDistance() const { return MaxDistance; }
    ulx::u32 nextPlayTime() const { return NextPlayTime; }
    // The playing sound, or null; no reference for the caller.
    sonavert::ISound* sound() const { return Sound; }
    sonavert::ISoundEngine* soundEngine() const { return SoundEngine; }

    // Box, file reference, distances, mode, flag, intervals, volume, 2D.
    void writeBlock(CKestoSerializer* writer) override;
    // Starts nothing: the next animate does.
    void readBlock(CKestoDeserializer* reader) override;

    // The simple set only; with the full-set option nothing happens.
    void writeAttributes(ulx::io::IAttributes* out, ulx::io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(ulx::io::IAttributes* in, ulx::io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    // True when a sound now plays.
    bool startSound(bool looped);
    void releaseSound();

    ulx::core::aabbox3df Box{-2.5f, -2.5f, -2.5f, 2.5f, 2.5f, 2.5f};
    sonavert::ISoundEngine* SoundEngine;
    sonavert::ISound* Sound = nullptr;
    ulx::core::stringc FileName;
    ulx::f32 MinDistance = 100;
    ulx::f32 MaxDistance = -1;
    ulx::s32 PlayMode = EPM_LOOPING;
    ulx::u32 NextPlayTime = 0;
    // Stored and cloned; nothing reads it.
    bool ExtraFlag = false;
    ulx::s32 MaxInterval = 5000;
    ulx::s32 MinInterval = 1000;
    ulx::s32 PlayedOnce = 0;
    ulx::f32 Volume = 1.0f;
    bool PlayAs2D = false;
    ulx::video::ITexture* IconTexture = nullptr;
    bool IconLoaded = false;
};
