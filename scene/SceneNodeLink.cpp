/*
 * Records in one table which links point at which node, so that a node's end can null them all. A
 * link's entry moves whenever set changes its pointer.
 */
#include "scene/SceneNodeLink.h"

#include <unordered_map>

namespace ulx::scene {
namespace {

// Node -> links to it. Built on first use so static links never meet an
// unconstructed table.
std::unordered_multimap<const ISceneNode*, SceneNodeLink*>& linkTable()
{
    static auto* table = new std::unordered_multimap<const ISceneNode*, SceneNodeLink*>();
    return *table;
}

} // namespace

void SceneNodeLink::set(ISceneNode* node)
{
    if (node == Node)
        return;
    auto& table = linkTable();
    if (Node) {
        // Several links may share the node, so just the entry holding this link goes.
        auto range = table.equal_range(Node);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == this) {
                table.erase(it);
                break;
            }
        }
    }
    Node = node;
    if (Node)
        table.emplace(Node, this);
}

void forgetSceneNodeLinks(const ISceneNode* node)
{
    if (!node)
        return;
    auto& table = linkTable();
    auto range = table.equal_range(node);
    // The field is nulled directly, since set would erase entries under the running loop.
    for (auto it = range.first; it != range.second; ++it)
        it->second->Node = nullptr;
    table.erase(node);
}

} // namespace ulx::scene
