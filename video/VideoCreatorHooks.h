#pragma once
// Objects of higher layers that the video driver base hands out. The video
// library cannot link them (they link video), so the layer that builds them
// fills these hooks; an empty hook answers null.

namespace ulx::scene {
class IMeshManipulator;
}

namespace ulx::video {

class IVideoDriver;
class IVideoStreamControl;

// A new mesh manipulator with one reference for the caller.
using MeshManipulatorCreator = scene::IMeshManipulator* (*)();
// A new stream playing the file into a texture of the driver, with one
// reference for the caller, or null.
using VideoStreamCreator = IVideoStreamControl* (*)(IVideoDriver* driver, const char* fileName);

// Each setter answers the hook it replaced.
MeshManipulatorCreator setMeshManipulatorCreator(MeshManipulatorCreator creator);
MeshManipulatorCreator meshManipulatorCreator();
VideoStreamCreator setVideoStreamCreator(VideoStreamCreator creator);
VideoStreamCreator videoStreamCreator();

} // namespace ulx::video
