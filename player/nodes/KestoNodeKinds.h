#pragma once
// Puts the program's node kinds that exist so far into the scene reader's
// node-kind rows, and the default camera into the player's hook. Whoever
// starts the player (the programs, and tests that read real documents)
// calls it once; rows and hooks already filled are left as they are, so
// calling it again changes nothing. Main thread only.

namespace ulx::gui {
class ICursorControl;
}
namespace ulx::scene {
class ICameraSceneNode;
class ISceneManager;
} // namespace ulx::scene

// "kcam", "kmsh", "kpth", "kdyt", "kanm", "ksky", "kbll", "klgh", "k3ds",
// "ktrr", "kwtr", "kptc", "k2do", "k2dm" and "hspt"; the default camera
// creator when the player has none.
void installKestoNodeKinds();

// The camera of a scene without an active camera node: a "kcam" node below
// the scene manager's root, id -1, at (0, 0, 0) looking at (0, 0, 100).
// One reference for the caller; the root holds another. It stands still
// until the first-person behaviour exists. Null without a scene manager.
ulx::scene::ICameraSceneNode* createKestoDefaultCamera(ulx::scene::ISceneManager* sceneManager,
                                                       ulx::gui::ICursorControl* cursorControl);
