#pragma once
// A Direct3D 8 driver on the stand-in's Direct3D 8 face, inside a frame,
// with the call log and draw records to look at; for the 2D and shadow
// tests. Zero live objects after each test.

#include "tests/support/D3D8Standin.h"
#include "video/IMaterialRenderer.h"
#include "video/d3d8/CD3D8Driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ulx::video::test {

// Counts how often the driver applies (in full) and takes back its states.
class CCountingRenderer : public IMaterialRenderer
{
public:
    void applyMaterialStates(const SMaterial&, const SMaterial&, bool resetAllStates,
                             IMaterialRendererServices*) override
    {
        fullApplies += resetAllStates ? 1 : 0;
    }
    void revertMaterialStates() override { ++reverts; }
    int fullApplies = 0;
    int reverts = 0;
};

class D3D8DrawFixture : public testing::Test
{
protected:
    void TearDown() override
    {
        release();
        EXPECT_EQ(standin.aliveTotal(), 0u);
    }
    // A new driver (the old one released), its frame begun, no draws yet.
    void make(const core::size2du& screen, bool stencil)
    {
        release();
        driver = static_cast<CD3D8Driver*>(makeDirect3D8Driver(screen, ulx::test::D3D8Standin::window(), 32, false,
                                                               stencil, nullptr, false, false, false, false));
        ASSERT_NE(driver, nullptr);
        ASSERT_TRUE(driver->beginFrame(true, true, SColor(0), ulx::test::D3D8Standin::window(), nullptr));
        clearDraws();
    }
    void release()
    {
        if (driver) {
            driver->endFrame();
            driver->releaseReference();
        }
        driver = nullptr;
    }
    const std::vector<d3d9::standin::SDrawRecord>& draws() const { return standin.device()->draws(); }
    const d3d9::standin::SDeviceState& state() const { return standin.device()->state(); }
    void clearDraws() const { standin.device()->clearDraws(); }
    // How often `line` was called since `mark`.
    u32 count(size_t mark, const std::string& line) const
    {
        const std::vector<std::string> calls = standin.log().callsText(mark);
        return static_cast<u32>(std::count(calls.begin(), calls.end(), line));
    }
    // The number of calls since `mark` whose text starts with `prefix`.
    u32 starting(size_t mark, const std::string& prefix) const
    {
        u32 n = 0;
        for (const std::string& call : standin.log().callsText(mark))
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    static std::string renderState(d3d9::ERenderState s, u32 v)
    {
        return "SetRenderState " + std::to_string(static_cast<u32>(s)) + " " + std::to_string(v);
    }
    // A 3D draw with the counting renderer's material; the driver owns it.
    CCountingRenderer* enter3DWithCountingRenderer()
    {
        auto* counting = new CCountingRenderer;
        const s32 id = driver->registerMaterialRenderer(counting, "counting");
        counting->releaseReference();
        SMaterial m;
        m.Type = static_cast<EMaterialType>(id);
        driver->setCurrentMaterial(m);
        driver->drawLine3D({0, 0, 0}, {1, 1, 1}, SColor(0xffffffff));
        return counting;
    }

    ulx::test::D3D8Standin standin;
    CD3D8Driver* driver = nullptr;
};

} // namespace ulx::video::test
