#include "scene/nodes/CStockSceneNodeCreator.h"

namespace ulx::scene {

void installStockSceneNodeCreator()
{
    static CStockSceneNodeCreator creator;
    setStockSceneNodeCreator(&creator);
}

} // namespace ulx::scene
