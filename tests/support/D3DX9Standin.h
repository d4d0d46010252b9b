#pragma once
// Installs the D3DX 9 stand-in as the module "d3dx9_42.dll" for a test's
// lifetime, with or without each of its two entries; removing the fixture
// removes the module. Users of the Direct3D 9 driver also empty its
// process-wide compiler slots (video::forgetShaderCompilers) around the test.

#include "platform/d3dx9/standin/StandinD3DX.h"

namespace ulx {
namespace test {

class D3DX9Standin
{
public:
    explicit D3DX9Standin(bool withAssembler = true, bool withCompiler = true)
    {
        d3dx9::standin::install(withAssembler, withCompiler);
    }
    ~D3DX9Standin() { d3dx9::standin::remove(); }
    D3DX9Standin(const D3DX9Standin&) = delete;
    D3DX9Standin& operator=(const D3DX9Standin&) = delete;

    d3dx9::standin::SStandinD3DX& state() const { return d3dx9::standin::state(); }
    // Buffers and constant tables alive.
    u32 alive() const { return state().alive; }
};

} // namespace test
} // namespace ulx
