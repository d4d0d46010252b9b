#pragma once
// The node factory every scene manager registers first: the engine's stock
// node kinds, made through the scene manager's add operations with fixed
// defaults.

#include "scene/ISceneNodeFactory.h"

namespace ulx::scene {

class ISceneManager;

class CDefaultSceneNodeFactory : public ISceneNodeFactory
{
public:
    // The scene manager is not counted: it owns this factory.
    explicit CDefaultSceneNodeFactory(ISceneManager* sceneManager);

    ISceneNode* addNodeByName(const char* typeName, ISceneNode* parent) override;
    ISceneNode* addNodeByType(u32 typeId, ISceneNode* parent) override;
    u32 typeCount() const override;
    u32 typeIdAt(u32 index) const override;
    const char* typeNameOfId(u32 typeId) const override;
    const char* typeNameAt(u32 index) const override;

    struct SSceneNodeTypePair
    {
        u32 type;
        const char* name;
    };

private:
    ISceneManager* Manager;
};

} // namespace ulx::scene
