#pragma once
// A static mesh that notes its destruction in a ledger, so a test can check
// that every mesh a holder referenced was freed exactly once: an early free
// shows as a use after free under the sanitizer, a leak as a live probe.

#include "scene/CMeshBuffer.h"
#include "scene/SMesh.h"

#include <initializer_list>
#include <map>

namespace ulx::test {

struct ProbeLedger
{
    // Destructions by probe number.
    std::map<int, int> freed;
    int made = 0;

    int live() const
    {
        int gone = 0;
        for (const auto& entry : freed)
            gone += entry.second > 0 ? 1 : 0;
        return made - gone;
    }
    // Every probe made was destroyed, and none twice.
    bool eachFreedOnce() const
    {
        if (static_cast<int>(freed.size()) != made)
            return false;
        for (const auto& entry : freed)
            if (entry.second != 1)
                return false;
        return true;
    }
};

class ProbeMesh : public scene::SMesh
{
public:
    // One one-triangle buffer per material type given.
    explicit ProbeMesh(ProbeLedger& ledger, std::initializer_list<video::EMaterialType> types = {video::EMT_SOLID})
        : Ledger(ledger), Number(ledger.made++)
    {
        for (const video::EMaterialType type : types) {
            auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
            buffer->Material.Type = type;
            buffer->Vertices.append(video::S3DVertex(0, 0, 0, 0, 1, 0, video::SColor(0xffffffff), 0, 0));
            buffer->Vertices.append(video::S3DVertex(1, 0, 0, 0, 1, 0, video::SColor(0xffffffff), 1, 0));
            buffer->Vertices.append(video::S3DVertex(0, 0, 1, 0, 1, 0, video::SColor(0xffffffff), 0, 1));
            for (u16 i = 0; i < 3; ++i)
                buffer->Indices.append(i);
            buffer->recalculateBoundingBox();
            addMeshBuffer(buffer);
            buffer->releaseReference();
        }
        recalculateBoundingBox();
    }
    ~ProbeMesh() override { ++Ledger.freed[Number]; }

    ProbeLedger& Ledger;
    const int Number;
};

} // namespace ulx::test
