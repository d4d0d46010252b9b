// A scene of every stock kind of this library made by type name, saved and
// read back into a new scene manager: the same tree, the same attributes and
// materials, and the same bytes when saved again.

#include "foundation/io/IAttributes.h"
#include "scene/CDummyTransformationSceneNode.h"
#include "scene/CEmptySceneNode.h"
#include "scene/IMeshCache.h"
#include "scene/SAnimatedMesh.h"
#include "scene/nodes/CBillboardSceneNode.h"
#include "scene/nodes/CLightSceneNode.h"
#include "scene/nodes/CMeshSceneNode.h"
#include "scene/nodes/CSphereSceneNode.h"

#include "StockNodeTestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

namespace ulx::scene::test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are on disk, which a comparison of bytes needs. A file that
// cannot be opened gives an empty string, and two of those would be equal, so the save has to be
// checked before the call.
std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Makes nodes by type name and turns a whole tree into text, so that two scene managers can be
// compared with one string comparison and a difference shows up in the failure message.
class StockSceneFileTest : public StockNodeTest
{
protected:
    // Reports an unknown type as a failed expectation and returns null, since a fatal assertion
    // cannot be used in a function that returns a value.
    ISceneNode* add(const char* type, const char* name, ISceneNode* parent = nullptr)
    {
        ISceneNode* node = manager->addNodeByTypeName(type, parent);
        EXPECT_NE(nullptr, node) << type;
        if (node)
            node->setNameText(name);
        return node;
    }

    // Every node below root, one line each: depth, name, type, children,
    // then its attributes and materials in their text forms.
    std::string describe(ISceneManager* owner)
    {
        std::string out;
        // A std::function, because the lambda calls itself for the children and needs a name it
        // can capture.
        const std::function<void(ISceneNode*, int)> walk = [&](ISceneNode* node, int depth) {
            out += std::string(static_cast<size_t>(depth), ' ') + node->name() + " " + std::to_string(node->typeId()) +
                   " " + std::to_string(node->children().getSize()) + ":";
            io::IAttributes* bag = fileSystem->createEmptyAttributes(driver);
            node->writeAttributes(bag);
            for (u32 i = 0; i < bag->count(); ++i)
                out += std::string(" ") + bag->nameAt(static_cast<s32>(i)) + "=" +
                       bag->fetchStringAt(static_cast<s32>(i)).c_str();
            bag->releaseReference();
            for (u32 m = 0; m < node->materialCount(); ++m) {
                // The fixture's driver writes the materials of both managers, so a difference in
                // the text comes from the materials themselves.
                io::IAttributes* material = driver->materialToAttributes(*node->material(m));
                for (u32 i = 0; i < material->count(); ++i)
                    out += std::string(" m") + std::to_string(m) + "." + material->nameAt(static_cast<s32>(i)) +
                           "=" + material->fetchStringAt(static_cast<s32>(i)).c_str();
                material->releaseReference();
            }
            out += "\n";
            for (ISceneNode* child : node->children())
                walk(child, depth + 1);
        };
        // The root is walked too, at depth 0, so its own attributes are part of the comparison.
        walk(owner->rootNode(), 0);
        return out;
    }
};

TEST_F(StockSceneFileTest, EveryStockKindComesBackTheSameAndSavesTheSameBytes)
{
    // Two buffers give the mesh node a material 1, which is changed below apart from material 0.
    SMesh* built = meshOf({video::EMT_SOLID, video::EMT_TRANS_ADD});
    auto* animated = new SAnimatedMesh(built);
    built->releaseReference();
    // The saved scene refers to the mesh by this name, in lower case as stock.mesh, and loading
    // finds it in the cache. The cache holds the mesh after the release below, so built stays
    // usable as a bare pointer.
    manager->meshCache()->addMesh("Stock.Mesh", animated);
    animated->releaseReference();

    auto* mesh = dynamic_cast<CMeshSceneNode*>(add("mesh", "mesh"));
    ASSERT_NE(nullptr, mesh);
    mesh->setMesh(built);
    mesh->material(1)->Shininess = 3;
    mesh->setPosition(core::vector3df(1, 2, 3));

    ISceneNode* cube = add("cube", "cube");
    io::IAttributes* size = fileSystem->createEmptyAttributes(driver);
    // The full set is written out, one value changed and the whole read back, so the other
    // attributes keep their values.
    cube->writeAttributes(size);
    size->storeFloat("Size", 4);
    cube->readAttributes(size);
    size->releaseReference();
    // Set after the read, because the bag was filled earlier and could bring back older values.
    cube->setRotation(core::vector3df(0, 30, 0));
    cube->material(0)->Type = video::EMT_TRANS_ALPHACH;

    // A child of the cube, so the file has to keep nesting as well as order.
    auto* sphere = dynamic_cast<CSphereSceneNode*>(add("sphere", "sphere", cube));
    ASSERT_NE(nullptr, sphere);
    io::IAttributes* shape = fileSystem->createEmptyAttributes(driver);
    sphere->writeAttributes(shape);
    shape->storeFloat("Radius", 2.5f);
    shape->storeInt("PolyCountY", 9);
    sphere->readAttributes(shape);
    shape->releaseReference();

    auto* light = dynamic_cast<CLightSceneNode*>(add("light", "light"));
    ASSERT_NE(nullptr, light);
    light->setRadius(30);
    light->setLightType(video::ELT_SPOT);
    light->lightData().InnerCone = 10;
    light->setDebugDataVisible(1);

    ISceneNode* empty = add("empty", "group");
    ISceneNode* dummy = add("dummyTransformation", "frame", empty);
    auto* billboard = dynamic_cast<CBillboardSceneNode*>(add("billBoard", "sign", dummy));
    ASSERT_NE(nullptr, billboard);
    billboard->setSize(core::size2df(3, 7));
    billboard->setColors(video::SColor(0xff102030), video::SColor(0xff405060));
    // A hidden node must be saved like any other; the text below is searched for Visible=false.
    billboard->setVisible(false);
    drawFrame();

    const fs::path first = fs::path(ULX_BINARY_DIR) / "stock_scene_first.ulxscene";
    const fs::path second = fs::path(ULX_BINARY_DIR) / "stock_scene_second.ulxscene";
    ASSERT_TRUE(manager->saveScene(first.string().c_str(), nullptr));

    ISceneManager* copy = manager->createNewSceneManager(false);
    ASSERT_TRUE(copy->loadScene(first.string().c_str(), nullptr));
    const std::string original = describe(manager);
    EXPECT_EQ(original, describe(copy));
    // Equal texts alone would not show a value missing from both, so the changed values are looked
    // for in the original. Being equal, the copy then has them too.
    for (const char* part : {"Mesh=stock.mesh", "m1.Shininess=3.0", "Size=4.0", "PolyCountY=9", "Radius=30.0",
                             "LightType=Spot", "Width=3.0", "Visible=false", "m0.Type=trans_alphach"})
        EXPECT_NE(std::string::npos, original.find(part)) << part;
    // Each kind came back as itself.
    const std::pair<const char*, u32> kinds[] = {
        {"mesh", ESNT_MESH},   {"cube", ESNT_CUBE},   {"sphere", ESNT_SPHERE},
        {"light", ESNT_LIGHT}, {"sign", ESNT_BILLBOARD}, {"group", ESNT_EMPTY},
        {"frame", ESNT_DUMMY_TRANSFORMATION},
    };
    for (const auto& [name, type] : kinds) {
        ISceneNode* node = copy->nodeByName(name);
        ASSERT_NE(nullptr, node) << name;
        EXPECT_EQ(type, node->typeId()) << name;
    }
    auto* loadedMesh = dynamic_cast<CMeshSceneNode*>(copy->nodeByName("mesh"));
    ASSERT_NE(nullptr, loadedMesh);
    // The very same mesh object, not an equal one: the new manager finds it in the cache it shares
    // with the first.
    EXPECT_EQ(built, loadedMesh->getMesh());

    ASSERT_TRUE(copy->saveScene(second.string().c_str(), nullptr));
    // The second file is written from the loaded scene, so equal bytes mean that a round trip
    // changes neither the order of nodes nor the text of any number.
    EXPECT_EQ(fileBytes(first), fileBytes(second));
    copy->releaseReference();
    // A failed ASSERT returns before this point and leaves the files in place to be looked at.
    fs::remove(first);
    fs::remove(second);
}

} // namespace
} // namespace ulx::scene::test
