#pragma once
// Base of every node of a scene graph: name, id, relative transformation
// (translation x rotation x scale, degrees, X then Y then Z), the cached
// absolute transformation, parent, children and animators, visibility and
// culling flags, the owning scene manager and an optional triangle selector.
// Main thread only.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/aabbox3d.h"
#include "foundation/core/ulxList.h"
#include "foundation/core/ulxString.h"
#include "foundation/io/IAttributeExchangingObject.h"
#include "scene/ESceneNodeTypes.h"
#include "scene/ISceneNodeChangeNotifier.h"

namespace ulx::video {
class ITexture;
class SMaterial;
}

namespace ulx::scene {

class ISceneManager;
class ISceneNodeAnimator;
class ITriangleSelector;

// Automatic culling modes; the attribute form writes them by these names.
enum ECullingType : s32 {
    EAC_OFF = 0,
    EAC_BOX = 1,
    EAC_FRUSTUM_BOX = 2,
    EAC_FRUSTUM_SPHERE = 3
};

// Null-terminated literal list of the "AutomaticCulling" attribute.
extern const char* const automaticCullingNames[];

class ISceneNode : public virtual io::IAttributeExchangingObject, public virtual IReferenceCounted
{
public:
    // Joins parent (which takes a reference of its own) when one is given.
    ISceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id = -1,
               const core::vector3df& position = core::vector3df(0, 0, 0),
               const core::vector3df& rotation = core::vector3df(0, 0, 0),
               const core::vector3df& scale = core::vector3df(1, 1, 1),
               ISceneNodeChangeNotifier* notifier = nullptr);
    ~ISceneNode() override;

    virtual void registerForDrawing();
    virtual void animate(u32 timeMs);
    virtual void draw() = 0;

    virtual const char* name() const { return Name.c_str(); }
    virtual void setName(const core::stringc& name) { Name = name; }
    virtual void setNameText(const char* name) { Name = name ? name : ""; }

    virtual const core::aabbox3df& localBoundingBox() const = 0;
    virtual core::aabbox3df worldBoundingBox() const;
    virtual const core::matrix4& absoluteTransformation() const { return AbsoluteTransformation; }
    virtual core::matrix4 relativeTransformation() const;

    virtual bool isVisible() const { return Visible; }
    virtual bool isTrulyVisible() const;
    virtual void setVisible(bool visible) { Visible = visible; }

    virtual s32 id() const { return Id; }
    virtual void setId(s32 id) { Id = id; }

    virtual void addChild(ISceneNode* child, ISceneNodeChangeNotifier* notifier = nullptr);
    // Index 0 or above the child count puts the child first.
    virtual void insertChild(ISceneNode* child, s32 index, ISceneNodeChangeNotifier* notifier = nullptr);
    virtual bool removeChild(ISceneNode* child, ISceneNodeChangeNotifier* notifier = nullptr);
    virtual void removeAllChildren();
    virtual void removeFromParent(ISceneNodeChangeNotifier* notifier = nullptr);

    virtual void addAnimator(ISceneNodeAnimator* animator, ISceneNodeChangeNotifier* notifier = nullptr);
    virtual void insertAnimator(ISceneNodeAnimator* animator, s32 index, ISceneNodeChangeNotifier* notifier = nullptr);
    virtual void removeAnimator(ISceneNodeAnimator* animator, ISceneNodeChangeNotifier* notifier = nullptr);
    virtual void removeAllAnimators(ISceneNodeChangeNotifier* notifier = nullptr);
    virtual ISceneNodeAnimator* animatorOfType(s32 typeId) const;

    virtual video::SMaterial* material(u32 i)
    {
        (void)i;
        return nullptr;
    }
    virtual u32 materialCount() const { return 0; }

    // Puts texture into that layer of every material, referencing it and
    // releasing the texture it replaces. A layer of 4 or more does nothing.
    void setTextureInAllMaterials(u32 layer, video::ITexture* texture);

    virtual const core::vector3df& scale() const { return RelativeScale; }
    virtual void setScaleRaw(const core::vector3df& scale) { RelativeScale = scale; }
    virtual void setScale(const core::vector3df& scale, ISceneNodeChangeNotifier* notifier = nullptr);
    virtual const core::vector3df& rotation() const { return RelativeRotation; }
    virtual void setRotationRaw(const core::vector3df& rotation) { RelativeRotation = rotation; }
    virtual void setRotation(const core::vector3df& rotation, ISceneNodeChangeNotifier* notifier = nullptr);
    virtual const core::vector3df& position() const { return RelativeTranslation; }
    virtual void setPositionRaw(const core::vector3df& position) { RelativeTranslation = position; }
    virtual void setPosition(const core::vector3df& position, ISceneNodeChangeNotifier* notifier = nullptr);

    virtual core::vector3df worldPosition() const { return AbsoluteTransformation.translation(); }

    virtual void setDebugDataVisible(s32 flags) { DebugDataVisible = flags; }

    virtual void setParent(ISceneNode* newParent, ISceneNodeChangeNotifier* notifier = nullptr);

    virtual ITriangleSelector* triangleSelector() const { return TriangleSelector; }
    virtual void setTriangleSelector(ITriangleSelector* selector);

    virtual void updateAbsoluteTransformation();

    virtual u32 typeId() const { return ESNT_UNKNOWN; }

    // The base cannot be cloned; kinds that can build a node of their kind
    // and call cloneMembers. A clone made under a parent belongs to that
    // parent (no reference for the caller); one made without a parent
    // carries one reference for the caller.
    virtual ISceneNode* clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* reserved)
    {
        (void)newParent;
        (void)newSceneManager;
        (void)reserved;
        return nullptr;
    }

    // Called by the scene reader when the node's record, children included,
    // is complete.
    virtual void reservedHook() {}
    virtual void afterCloneHook(ISceneNode* sourceChild, ISceneNode* clonedChild)
    {
        (void)sourceChild;
        (void)clonedChild;
    }

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // Not virtual.
    ISceneNode* parent() const { return Parent; }
    const core::list<ISceneNode*>& children() const { return Children; }
    const core::list<ISceneNodeAnimator*>& animators() const { return Animators; }
    ISceneManager* sceneManager() const { return SceneManager; }
    s32 automaticCulling() const { return AutomaticCulling; }
    void setAutomaticCulling(s32 mode) { AutomaticCulling = mode; }
    s32 debugDataVisible() const { return DebugDataVisible; }
    bool isDebugObject() const { return IsDebugObject; }
    void setIsDebugObject(bool debugObject) { IsDebugObject = debugObject; }

protected:
    // Copies the members of source into this freshly built node and clones
    // its children and animators under it.
    void cloneMembers(ISceneNode* source, ISceneManager* newSceneManager);

    // Sets the scene manager of this node and its whole subtree.
    void setSceneManagerOfTree(ISceneManager* sceneManager);

    core::stringc Name;
    core::matrix4 AbsoluteTransformation;
    core::vector3df RelativeTranslation;
    core::vector3df RelativeRotation;
    core::vector3df RelativeScale;
    ISceneNode* Parent = nullptr;
    core::list<ISceneNode*> Children;
    core::list<ISceneNodeAnimator*> Animators;
    s32 Id;
    ISceneManager* SceneManager;
    ITriangleSelector* TriangleSelector = nullptr;
    s32 AutomaticCulling = EAC_BOX;
    bool Visible = true;
    s32 DebugDataVisible = 0;
    bool IsDebugObject = false;

private:
    // Set while cloneMembers copies children into this node, so that a
    // clone put below its own source is not copied into itself.
    bool CopyingChildren = false;
};

} // namespace ulx::scene
