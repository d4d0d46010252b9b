#pragma once
// Our D3DX 9 interface: the shader assembler and the high-level shader
// compiler, looked up by name in the module "d3dx9_42.dll" on first use.
// Only what the Direct3D 9 driver calls is here. Buffers and constant tables
// are reference counted like the Direct3D objects.

#include "platform/d3d9/ID3D9.h"

#include <string>

namespace ulx {
namespace d3dx9 {

constexpr const char* MODULE_PREFIX = "d3dx9_";
constexpr u32 MODULE_VERSION = 42;
constexpr const char* ASSEMBLE_ENTRY = "D3DXAssembleShader";
constexpr const char* COMPILE_ENTRY = "D3DXCompileShader";

// A program the assembler or compiler refuses.
constexpr d3d9::Result RES_COMPILEFAILED = -100;

inline std::string moduleName() { return MODULE_PREFIX + std::to_string(MODULE_VERSION) + ".dll"; }

class ID3DXBuffer : public d3d9::IUnknown9
{
public:
    virtual void* GetBufferPointer() = 0;
    virtual u32 GetBufferSize() = 0;
};

// Names one constant of a table; null for none.
using ConstantHandle = const void*;

enum ERegisterSet : u32 { RS_BOOL = 0, RS_INT4, RS_FLOAT4, RS_SAMPLER };

struct SConstantTableDesc
{
    const char* creator = "";
    u32 version = 0;
    u32 constants = 0;
};

struct SConstantDesc
{
    const char* name = "";
    ERegisterSet registerSet = RS_FLOAT4;
    u32 registerIndex = 0;
    u32 registerCount = 0;
    u32 rows = 0, columns = 0, elements = 0;
    u32 bytes = 0;
};

// The top-level uniforms of a compiled shader, with their registers.
class ID3DXConstantTable : public d3d9::IUnknown9
{
public:
    virtual d3d9::Result GetDesc(SConstantTableDesc& desc) = 0;
    // `count` in: room in `descs`; out: descriptions written.
    virtual d3d9::Result GetConstantDesc(ConstantHandle constant, SConstantDesc* descs, u32* count) = 0;
    // Parent null: the top level.
    virtual ConstantHandle GetConstant(ConstantHandle parent, u32 index) = 0;
    virtual ConstantHandle GetConstantByName(ConstantHandle parent, const char* name) = 0;
    // Writes the declared initial values into the device's registers.
    virtual d3d9::Result SetDefaults(d3d9::IDirect3DDevice9* device) = 0;
    virtual d3d9::Result SetFloatArray(d3d9::IDirect3DDevice9* device, ConstantHandle constant, const f32* data,
                                       u32 count) = 0;
};

// "D3DXAssembleShader": errors, when there are any, come back in `errors`
// as text with line numbers; the code is the token stream the device takes.
using AssembleShaderFunction = d3d9::Result (*)(const char* source, u32 length, const void* defines,
                                                void* include, u32 flags, ID3DXBuffer** shader,
                                                ID3DXBuffer** errors);

// "D3DXCompileShader": the entry function compiled for the profile
// ("vs_1_1", "ps_2_0", ...), with the table of its constants.
using CompileShaderFunction = d3d9::Result (*)(const char* source, u32 length, const void* defines, void* include,
                                               const char* function, const char* profile, u32 flags,
                                               ID3DXBuffer** shader, ID3DXBuffer** errors,
                                               ID3DXConstantTable** constants);

} // namespace d3dx9
} // namespace ulx
