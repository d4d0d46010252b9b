#pragma once
// Lets the application keep data of its own with the nodes of a scene file.

namespace ulx::io {
class IAttributes;
}

namespace ulx::scene {

class ISceneNode;

class ISceneUserDataHandler
{
public:
    virtual ~ISceneUserDataHandler() = default;
    // Kept for the slot order; the scene manager does not call it.
    virtual void reserved() {}
    // The node's element, children included, has been read.
    virtual void nodeLoaded(ISceneNode* node) = 0;
    // One "attributes" element of the node's "userData".
    virtual void readUserData(ISceneNode* node, io::IAttributes* attributes) = 0;
    // A bag with one reference for the scene manager, or null.
    virtual io::IAttributes* userDataFor(ISceneNode* node) = 0;
};

} // namespace ulx::scene
