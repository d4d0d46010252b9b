#pragma once
// Fills the video driver base's hook for the mesh manipulator, which lives
// in this library. Whoever creates drivers (the device) calls it first;
// calling it again changes nothing.

namespace ulx::scene {

void installMeshManipulatorCreator();

} // namespace ulx::scene
