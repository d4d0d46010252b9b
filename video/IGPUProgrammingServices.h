/*
 * Declares how a program adds its own shader materials, in a high-level language or in assembler,
 * from text in memory, open files or file names. A driver hands the interface out through
 * gpuProgramming(). An answered id can be cast to EMaterialType even without an enumerator, for
 * example 26, because that enum has a fixed s32 base. Test for -1 before the cast.
 */
#pragma once
// Registration of shader materials. Each call answers the new material type
// id (above 25) or -1. A null program text, file or file name stands for no
// program of that kind.

#include "foundation/core/ulxTypes.h"
#include "video/EMaterialTypes.h"

namespace ulx::io {
class IReadFile;
}

namespace ulx::video {

class IShaderConstantSetCallBack;

// Compile targets: "vs_1_1", "vs_2_0", "vs_2_a", "vs_3_0".
enum EVertexShaderType : s32 { EVST_VS_1_1 = 0, EVST_VS_2_0 = 1, EVST_VS_2_a = 2, EVST_VS_3_0 = 3 };

// "ps_1_1", "ps_1_2", "ps_1_3", "ps_1_4", "ps_2_0", "ps_2_a", "ps_2_b", "ps_3_0".
enum EPixelShaderType : s32 {
    // Numbered separately from the vertex targets, so values can't be carried across: 3 is vs_3_0
    // there but ps_1_4 here.
    EPST_PS_1_1 = 0,
    EPST_PS_1_2 = 1,
    EPST_PS_1_3 = 2,
    EPST_PS_1_4 = 3,
    EPST_PS_2_0 = 4,
    EPST_PS_2_a = 5,
    EPST_PS_2_b = 6,
    EPST_PS_3_0 = 7
};

class IGPUProgrammingServices
{
public:
    // Not reference counted, so a pointer to it carries no reference to drop.
    virtual ~IGPUProgrammingServices() = default;

    virtual s32 registerHighLevelShader(const char* vertexProgram, const char* vertexEntryName,
                                        EVertexShaderType vertexTarget, const char* pixelProgram,
                                        const char* pixelEntryName, EPixelShaderType pixelTarget,
                                        IShaderConstantSetCallBack* callback, EMaterialType baseMaterial,
                                        s32 userData) = 0;
    // Passing a bare nullptr for both programs is ambiguous with the text overload; at least one
    // needs a typed pointer.
    virtual s32 registerHighLevelShader(io::IReadFile* vertexProgram, const char* vertexEntryName,
                                        EVertexShaderType vertexTarget, io::IReadFile* pixelProgram,
                                        const char* pixelEntryName, EPixelShaderType pixelTarget,
                                        IShaderConstantSetCallBack* callback, EMaterialType baseMaterial,
                                        s32 userData) = 0;
    // Has its own name because file names and program text are both const char*, so an overload
    // would have the same signature.
    virtual s32 registerHighLevelShaderFromFiles(const char* vertexFileName, const char* vertexEntryName,
                                                 EVertexShaderType vertexTarget, const char* pixelFileName,
                                                 const char* pixelEntryName, EPixelShaderType pixelTarget,
                                                 IShaderConstantSetCallBack* callback, EMaterialType baseMaterial,
                                                 s32 userData) = 0;
    // Takes no entry names or targets: assembler source states its shader version in its own text.
    virtual s32 registerAsmShader(const char* vertexProgram, const char* pixelProgram,
                                  IShaderConstantSetCallBack* callback, EMaterialType baseMaterial,
                                  s32 userData) = 0;
    virtual s32 registerAsmShaderFromFiles(const char* vertexFileName, const char* pixelFileName,
                                           IShaderConstantSetCallBack* callback, EMaterialType baseMaterial,
                                           s32 userData) = 0;
    virtual s32 registerAsmShader(io::IReadFile* vertexProgram, io::IReadFile* pixelProgram,
                                  IShaderConstantSetCallBack* callback, EMaterialType baseMaterial,
                                  s32 userData) = 0;
};

} // namespace ulx::video
