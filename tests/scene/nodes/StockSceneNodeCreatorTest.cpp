// The stock-node hook: installing this library's creator, and what the
// default answers until then.

#include "scene/nodes/CStockSceneNodeCreator.h"

#include <gtest/gtest.h>

namespace ulx::scene::test {
namespace {

TEST(StockSceneNodeCreator, InstallingReplacesTheDefaultOnceAndForAll)
{
    IStockSceneNodeCreator* before = setStockSceneNodeCreator(nullptr);
    EXPECT_FALSE(stockSceneNodeCreatorInstalled());
    installStockSceneNodeCreator();
    EXPECT_TRUE(stockSceneNodeCreatorInstalled());
    IStockSceneNodeCreator* installed = stockSceneNodeCreator();
    EXPECT_NE(nullptr, dynamic_cast<CStockSceneNodeCreator*>(installed));
    installStockSceneNodeCreator();
    EXPECT_EQ(installed, stockSceneNodeCreator());
    setStockSceneNodeCreator(before);
}

} // namespace
} // namespace ulx::scene::test
