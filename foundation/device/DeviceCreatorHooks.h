#pragma once
// Objects of higher layers that the device base creates once its video
// driver exists. Foundation cannot link the GUI or the scene library (they
// link foundation), so each of them fills its hook at program start; an
// empty hook answers null and the device goes on without that service.

namespace ulx {
class IOSOperator;
namespace io {
class IFileSystem;
}
namespace video {
class IVideoDriver;
}
namespace gui {
class IGUIEnvironment;
class ICursorControl;
} // namespace gui
namespace scene {
class ISceneManager;
}

// A new GUI environment with one reference for the caller, or null.
using GUIEnvironmentCreator = gui::IGUIEnvironment* (*)(io::IFileSystem* fileSystem, video::IVideoDriver* driver,
                                                        IOSOperator* osOperator);
// A new scene manager with one reference for the caller, or null. The cursor
// control and the GUI environment may be null.
using SceneManagerCreator = scene::ISceneManager* (*)(video::IVideoDriver* driver, io::IFileSystem* fileSystem,
                                                      gui::ICursorControl* cursorControl,
                                                      gui::IGUIEnvironment* guiEnvironment);

// Each setter answers the hook it replaced. Main thread only.
GUIEnvironmentCreator setGUIEnvironmentCreator(GUIEnvironmentCreator creator);
GUIEnvironmentCreator guiEnvironmentCreator();
// False while the GUI hook is empty.
bool guiEnvironmentCreatorInstalled();
SceneManagerCreator setSceneManagerCreator(SceneManagerCreator creator);
SceneManagerCreator sceneManagerCreator();

} // namespace ulx
