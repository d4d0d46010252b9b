#pragma once
// The D3DX 9 stand-in: an assembler that checks the version line and that
// every instruction is a known mnemonic over register operands, and a
// compiler that checks the profile and the entry function and builds the
// constant table from the top-level uniforms. Both hand out token streams
// the Direct3D 9 stand-in accepts. Registered as the module
// "d3dx9_42.dll" by tests only.

#include "platform/d3dx9/ID3DX9.h"

#include <string>
#include <vector>

namespace ulx {
namespace d3dx9 {
namespace standin {

struct SStandinD3DX
{
    // Buffers and constant tables alive.
    u32 alive = 0;
    u32 assembleCalls = 0;
    u32 compileCalls = 0;
    u32 setDefaultsCalls = 0;
    // The profile and entry of the last compile ("" for null).
    std::string lastProfile;
    std::string lastEntry;
};

SStandinD3DX& state();

// Registers the module with the entries asked for over a fresh state; an
// entry left out is missing from the module.
void install(bool withAssembler = true, bool withCompiler = true);
void remove();

// The checks alone: the error text ("" when the program passes), and the
// version token the program starts with.
std::string assemblerErrors(const char* source, u32 length, u32* versionToken = nullptr);

// One top-level uniform as the compiler reads it.
struct SUniform
{
    std::string name;
    u32 rows = 1, columns = 1, elements = 1;
    u32 registerIndex = 0, registerCount = 1;
    std::vector<f32> defaults;
};

// The errors of compiling `function` for `profile` ("" when it passes) and
// the uniforms found.
std::string compilerErrors(const char* source, u32 length, const char* function, const char* profile,
                           std::vector<SUniform>& uniforms, u32* versionToken = nullptr);

} // namespace standin
} // namespace d3dx9
} // namespace ulx
