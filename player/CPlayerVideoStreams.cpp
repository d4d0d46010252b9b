// The player's video streams: one per file name, updated once per frame,
// an end action run once when a stream of the current scene has finished,
// finished streams dropped when scenes change.

#include "player/CPlayer.h"

#include "foundation/device/OstriluxDevice.h"
#include "player/IQBActionHandler.h"
#include "scene/ISceneNode.h"
#include "video/IVideoDriver.h"
#include "video/IVideoStreamControl.h"

#include <cstring>

using namespace ulx;

video::IVideoStreamControl* CPlayer::getVideoStream(const char* fileName, bool create, IQBActionHandler* endAction)
{
    if (!fileName)
        return nullptr;
    clearVideoStreams(true);
    for (u32 i = 0; i < videoStreams.size(); ++i) {
        video::IVideoStreamControl* stream = videoStreams[i].stream;
        const char* name = stream ? stream->fileName() : nullptr;
        if (name && std::strcmp(name, fileName) == 0)
            return stream;
    }
    if (!create)
        return nullptr;
    video::IVideoDriver* driver = device ? device->videoDriver() : nullptr;
    video::IVideoStreamControl* stream = driver ? driver->createVideoStream(fileName) : nullptr;
    if (!stream)
        return nullptr;
    if (endAction)
        endAction->addReference();
    videoStreams.append({stream, endAction, currentSceneManager});
    return stream;
}

void CPlayer::updateVideoStreams()
{
    for (videoStreamWalk = 0; videoStreamWalk < static_cast<s32>(videoStreams.size()); ++videoStreamWalk) {
        SVideoStreamData& record = videoStreams[static_cast<u32>(videoStreamWalk)];
        if (!record.stream)
            continue;
        record.stream->update();
        scene::ISceneManager* sceneManager = currentSceneManager;
        if (!record.endAction || !sceneManager || record.sceneManager != sceneManager ||
            !record.stream->hasFinished())
            continue;
        // Out of its record before it runs: an action that plays another
        // video drops finished records, this one among them, and the action
        // must outlive its own run. The record is not touched afterwards.
        IQBActionHandler* endAction = record.endAction;
        record.endAction = nullptr;
        endAction->runAll(sceneManager->rootNode(), sceneManager);
        endAction->releaseReference();
    }
    videoStreamWalk = -1;
}

bool CPlayer::isAnyVideoStreamPlaying() const
{
    for (u32 i = 0; i < videoStreams.size(); ++i)
        if (videoStreams[i].stream && !videoStreams[i].stream->hasFinished())
            return true;
    return false;
}

void CPlayer::clearVideoStreams(bool onlyFinished)
{
    for (u32 i = 0; i < videoStreams.size();) {
        const SVideoStreamData record = videoStreams[i];
        if (onlyFinished && record.stream && !record.stream->hasFinished()) {
            ++i;
            continue;
        }
        // Out of the list before anything is released, and the update walk
        // kept on the record that moves into this place.
        videoStreams.removeAt(i);
        if (videoStreamWalk >= static_cast<s32>(i))
            --videoStreamWalk;
        if (record.stream) {
            record.stream->stop();
            record.stream->releaseReference();
        }
        if (record.endAction)
            record.endAction->releaseReference();
    }
}
