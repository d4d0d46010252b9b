#pragma once
// The scene manager builds stock nodes, stock animators, mesh loaders and
// writers and asks the GUI for its font through these hooks; the libraries
// that hold those kinds install theirs at program start. The default hooks
// make nothing: every creator answers null and no loader is registered.
// Each creator answers a new object with one reference for the caller; a
// node made under a parent is also held by that parent.

#include "foundation/core/size2d.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/vector3d.h"
#include "video/SColor.h"

namespace ulx::io {
class IFileSystem;
class IReadFile;
class IAttributes;
}
namespace ulx::video {
class IVideoDriver;
class ITexture;
}
namespace ulx::gui {
class ICursorControl;
class IGUIEnvironment;
class IGUIFont;
}

namespace ulx::scene {

class IAnimatedMesh;
class IMesh;
class IMeshBuffer;
class IMeshLoader;
class IMeshWriter;
class ISceneCollisionManager;
class ISceneManager;
class ISceneNode;
class ISceneNodeAnimator;
class ITriangleSelector;
struct SCamKeyMap;
namespace quake3 {
struct SShader;
}

class IStockSceneNodeCreator
{
public:
    using V = core::vector3df;
    virtual ~IStockSceneNodeCreator() = default;

    virtual ISceneNode* volumeLight(ISceneNode*, ISceneManager*, s32, u32, u32, video::SColor, video::SColor,
                                    const V&, const V&, const V&) { return nullptr; }
    virtual ISceneNode* cube(f32, ISceneNode*, ISceneManager*, s32, const V&, const V&, const V&) { return nullptr; }
    virtual ISceneNode* sphere(f32, s32, s32, ISceneNode*, ISceneManager*, s32, const V&, const V&, const V&)
    {
        return nullptr;
    }
    virtual ISceneNode* meshNode(IMesh*, ISceneNode*, ISceneManager*, s32, const V&, const V&, const V&)
    {
        return nullptr;
    }
    virtual ISceneNode* animatedMeshNode(IAnimatedMesh*, ISceneNode*, ISceneManager*, s32, const V&, const V&,
                                         const V&) { return nullptr; }
    virtual ISceneNode* waterSurface(f32, f32, f32, IMesh*, ISceneNode*, ISceneManager*, s32, const V&, const V&,
                                     const V&) { return nullptr; }
    // The tree is built from the mesh when one is given.
    virtual ISceneNode* octTree(ISceneNode*, ISceneManager*, s32, s32, IMesh*) { return nullptr; }
    virtual ISceneNode* light(ISceneNode*, ISceneManager*, s32, const V&, video::SColorf, f32) { return nullptr; }
    virtual ISceneNode* billboard(ISceneNode*, ISceneManager*, s32, const V&, const core::size2df&, video::SColor,
                                  video::SColor) { return nullptr; }
    virtual ISceneNode* skyBox(video::ITexture*, video::ITexture*, video::ITexture*, video::ITexture*,
                               video::ITexture*, video::ITexture*, ISceneNode*, ISceneManager*, s32)
    {
        return nullptr;
    }
    virtual ISceneNode* skyDome(video::ITexture*, u32, u32, f64, f64, ISceneNode*, ISceneManager*, s32)
    {
        return nullptr;
    }
    virtual ISceneNode* particleSystem(bool, ISceneNode*, ISceneManager*, s32, const V&, const V&, const V&)
    {
        return nullptr;
    }
    virtual ISceneNode* terrain(ISceneNode*, ISceneManager*, io::IFileSystem*, s32, s32, s32, const V&, const V&,
                                const V&) { return nullptr; }
    // The terrain's height map loading; false when nothing was loaded.
    virtual bool loadTerrainHeightMap(ISceneNode*, io::IReadFile*, video::SColor, s32) { return false; }
    virtual ISceneNode* quake3Shader(ISceneNode*, ISceneManager*, s32, io::IFileSystem*, const IMeshBuffer*,
                                     const quake3::SShader*) { return nullptr; }
    virtual ISceneNode* text(ISceneNode*, ISceneManager*, s32, gui::IGUIFont*, ISceneCollisionManager*, const V&,
                             const wchar*, video::SColor) { return nullptr; }
    virtual ISceneNode* billboardText(ISceneNode*, ISceneManager*, s32, gui::IGUIFont*, const wchar*, const V&,
                                      const core::size2df&, video::SColor, video::SColor) { return nullptr; }

    // Animators; times are virtual milliseconds.
    virtual ISceneNodeAnimator* rotation(u32, const V&) { return nullptr; }
    virtual ISceneNodeAnimator* flyCircle(u32, const V&, f32, f32, const V&) { return nullptr; }
    virtual ISceneNodeAnimator* flyStraight(const V&, const V&, u32, bool, u32) { return nullptr; }
    virtual ISceneNodeAnimator* texture(const core::array<video::ITexture*>&, s32, bool, u32) { return nullptr; }
    virtual ISceneNodeAnimator* deletion(ISceneManager*, u32) { return nullptr; }
    virtual ISceneNodeAnimator* collisionResponse(ISceneManager*, ITriangleSelector*, ISceneNode*, const V&,
                                                  const V&, const V&, f32) { return nullptr; }
    virtual ISceneNodeAnimator* followSpline(u32, const core::array<V>&, f32, f32) { return nullptr; }
    virtual ISceneNodeAnimator* cameraFPS(gui::ICursorControl*, f32, f32, f32, const SCamKeyMap*, s32, bool)
    {
        return nullptr;
    }
    virtual ISceneNodeAnimator* cameraMaya(gui::ICursorControl*, f32, f32, f32) { return nullptr; }
};

class IMeshFileCreator
{
public:
    virtual ~IMeshFileCreator() = default;
    // Appends the built-in loaders in registration order, one reference
    // each (the list owns them).
    virtual void appendDefaultLoaders(core::array<IMeshLoader*>& out, ISceneManager* sceneManager,
                                      io::IFileSystem* fileSystem, video::IVideoDriver* driver,
                                      io::IAttributes* parameters)
    {
        (void)out;
        (void)sceneManager;
        (void)fileSystem;
        (void)driver;
        (void)parameters;
    }
    virtual IMeshWriter* objWriter(ISceneManager*, io::IFileSystem*) { return nullptr; }
    virtual IMeshWriter* stlWriter(ISceneManager*) { return nullptr; }
    virtual IMeshWriter* colladaWriter(video::IVideoDriver*, io::IFileSystem*) { return nullptr; }
    virtual IMeshWriter* ulxMeshWriter(video::IVideoDriver*, io::IFileSystem*) { return nullptr; }
};

// The GUI environment's built-in font (not counted), or null.
using BuiltInFontQuery = gui::IGUIFont* (*)(gui::IGUIEnvironment* environment);

// Setters answer the hook replaced; a null argument puts the default back.
// The getters never answer null (the font query may be null). Hooks are not
// owned. Main thread only.
IStockSceneNodeCreator* setStockSceneNodeCreator(IStockSceneNodeCreator* creator);
IStockSceneNodeCreator* stockSceneNodeCreator();
// False while the default (which makes nothing) is in place.
bool stockSceneNodeCreatorInstalled();
IMeshFileCreator* setMeshFileCreator(IMeshFileCreator* creator);
IMeshFileCreator* meshFileCreator();
// False while the default (which registers nothing) is in place.
bool meshFileCreatorInstalled();
BuiltInFontQuery setBuiltInFontQuery(BuiltInFontQuery query);
BuiltInFontQuery builtInFontQuery();

} // namespace ulx::scene
