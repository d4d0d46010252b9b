/*
 * Holds two creator functions as file-local pointers that start out null; each setter swaps in the
 * new pointer and returns the old one, so a caller can restore it later.
 */
#include "video/VideoCreatorHooks.h"

namespace ulx::video {

namespace {
MeshManipulatorCreator manipulatorHook = nullptr;
VideoStreamCreator streamHook = nullptr;
} // namespace

MeshManipulatorCreator setMeshManipulatorCreator(MeshManipulatorCreator creator)
{
    MeshManipulatorCreator old = manipulatorHook;
    manipulatorHook = creator;
    return old;
}

MeshManipulatorCreator meshManipulatorCreator()
{
    return manipulatorHook;
}

VideoStreamCreator setVideoStreamCreator(VideoStreamCreator creator)
{
    VideoStreamCreator old = streamHook;
    streamHook = creator;
    return old;
}

VideoStreamCreator videoStreamCreator()
{
    return streamHook;
}

} // namespace ulx::video
