#pragma once
// An uncounted pointer to a scene node that turns null when the node is
// destroyed. Selectors keep their node this way: a counted link would make a
// cycle with the node's own reference to its selector, and a bare pointer
// would dangle once the node goes while someone else still holds the
// selector. Main thread only.

namespace ulx::scene {

class ISceneNode;

class SceneNodeLink
{
public:
    SceneNodeLink() = default;
    explicit SceneNodeLink(ISceneNode* node) { set(node); }
    SceneNodeLink(const SceneNodeLink& other) { set(other.Node); }
    SceneNodeLink& operator=(const SceneNodeLink& other)
    {
        if (this != &other)
            set(other.Node);
        return *this;
    }
    ~SceneNodeLink() { set(nullptr); }

    ISceneNode* get() const { return Node; }
    void set(ISceneNode* node);

private:
    friend void forgetSceneNodeLinks(const ISceneNode* node);
    ISceneNode* Node = nullptr;
};

// Clears every link to the node; the node base's destructor calls it.
void forgetSceneNodeLinks(const ISceneNode* node);

} // namespace ulx::scene
