#pragma once
// What the Direct3D 8 and 9 stand-in fixtures share: the one core behind
// both faces, read for assertions, and the strict-check failures a test did
// not take, each failing it.

#include "platform/d3d9/standin/StandinCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ulx {
namespace test {

class D3DStandinFixture
{
public:
    D3DStandinFixture(const D3DStandinFixture&) = delete;
    D3DStandinFixture& operator=(const D3DStandinFixture&) = delete;

    d3d9::standin::CStandinCore& core() const { return d3d9::standin::core(); }
    d3d9::standin::SConfig& config() const { return core().config; }
    d3d9::standin::CCallLog& log() const { return core().log; }
    u32 alive(d3d9::standin::EKind kind) const { return core().alive[kind]; }
    u32 aliveTotal() const { return core().aliveTotal(); }

    // The strict-check failures so far, which no longer fail the test.
    std::vector<std::string> takeViolations() const
    {
        std::vector<std::string> taken;
        taken.swap(core().violations);
        return taken;
    }

protected:
    D3DStandinFixture() = default;
    ~D3DStandinFixture() = default;

    // Before the module goes, which may reset the core.
    void failForViolations(const char* face) const
    {
        for (const std::string& v : core().violations)
            ADD_FAILURE() << face << " stand-in refused: " << v;
    }
};

} // namespace test
} // namespace ulx
