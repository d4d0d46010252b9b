// The CPU cost per draw of a GLSL material whose callback sets three mat4
// uniforms by name before every draw, against plain GL drawing the same
// buffers with the same program and glUniformMatrix4fv at locations looked
// up once. Offscreen SDL window on Mesa; each frame ends with glFinish on
// both sides.

#include "GLBenchWindow.h"

#include "video/IMaterialRendererServices.h"
#include "video/IShaderConstantSetCallBack.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"
#include "video/opengl/COpenGLDriver.h"
#include "video/opengl/COpenGLSLMaterialRenderer.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

using namespace ulx;
using namespace ulx::video;

namespace {

// Equals the 50 x 40 quads that open() asks fill() for; the three numbers belong together.
constexpr u32 bufferTotal = 2000;
constexpr s32 side = 256;

// Positions go through the three uniforms alone and the built-in matrices are not read, so all
// three uploads matter for the result and the fixed-function transforms have no effect on it.
const char* const vertexShader = "uniform mat4 first;\n uniform mat4 second;\n uniform mat4 third;\n"
                                 "void main() { gl_Position = first * second * third * gl_Vertex;"
                                 " gl_FrontColor = gl_Color; }\n";
const char* const pixelShader = "void main() { gl_FragColor = gl_Color; }\n";

// Three matrices, set by name each time constants are due.
class ThreeMatrices : public IShaderConstantSetCallBack
{
public:
    // Hands over 16 floats for each mat4. The names must match the uniforms declared in the vertex
    // shader, and the plain GL loop relies on the same pairing of names with matrices 0, 1 and 2.
    void setConstants(IMaterialRendererServices* services, s32) override
    {
        services->setVertexShaderConstant("first", matrices[0].M, 16);
        services->setVertexShaderConstant("second", matrices[1].M, 16);
        services->setVertexShaderConstant("third", matrices[2].M, 16);
    }
    core::matrix4 matrices[3];
};

// 50 quads to a row over 40 rows, 0.02 across.
struct SScene : bench::SGLBenchWindow, bench::SQuadBuffers
{
    // Holds the reference gained by creating the callback; close() gives it back.
    ThreeMatrices* callback = nullptr;
    s32 material = -1;

    // Can fail at two points, without a context or when the shader is not accepted. Both leave
    // things for the caller to clean up, so close() is called after a failed open as well.
    bool open()
    {
        if (!SGLBenchWindow::open("gl shader bench", side))
            return false;
        callback = new ThreeMatrices;
        // Writing to M directly goes around the matrix's own methods, so the identity flag is
        // cleared by hand below; left set, it would still declare these matrices to be identity.
        // Their product scales x and y by 0.9 and z by 0.5.
        callback->matrices[0].M[0] = 0.9f;
        callback->matrices[1].M[5] = 0.9f;
        callback->matrices[2].M[10] = 0.5f;
        for (core::matrix4& m : callback->matrices)
            m.knownIdentity = false;
        // The result is the index under which the driver keeps the material, and a negative value
        // means that registration failed.
        material = driver->registerHighLevelShader(vertexShader, "main", EVST_VS_1_1, pixelShader, "main",
                                                   EPST_PS_1_1, callback, EMT_SOLID, 0);
        if (material < 0)
            return false;
        fill(bufferTotal, 50, 40, 0.02f);
        return true;
    }

    void close()
    {
        // The window goes first, while our reference still keeps the callback alive for the driver
        // that was given it. The null test covers an open that failed before the callback existed,
        // and resetting the pointer stops a second close from releasing it twice.
        SGLBenchWindow::close();
        if (callback)
            callback->releaseReference();
        callback = nullptr;
    }
};

} // namespace

static void BM_ShaderDraw_ulx(benchmark::State& state)
{
    SScene scene;
    if (!scene.open()) {
        state.SkipWithError("no OpenGL with GLSL here");
        scene.close();
        return;
    }
    SMaterial m;
    // A registered shader is selected by using its index as the material type.
    m.Type = static_cast<EMaterialType>(scene.material);
    m.Lighting = false;
    m.BackfaceCulling = false;
    for (auto _ : state) {
        scene.driver->beginFrame(true, true, SColor(255, 0, 0, 0), nullptr, nullptr);
        for (ETransformationState s : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD})
            scene.driver->setMatrix(s, core::matrix4());
        // Set once per frame, outside the draw loop, so what the loop measures is drawPrimitives
        // together with the constants it sends.
        scene.driver->setCurrentMaterial(m);
        for (const auto& b : scene.buffers)
            scene.driver->drawPrimitives(b.data(), 4, scene.indices, 2, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
        // Waits until GL has completed the frame, so that queued work does not spill into a later
        // iteration.
        glFinish();
    }
    // One item is one draw call, so the reported rate is draws per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * bufferTotal);
    scene.close();
}
BENCHMARK(BM_ShaderDraw_ulx)->Unit(benchmark::kMillisecond);

static void BM_ShaderDraw_gl(benchmark::State& state)
{
    SScene scene;
    if (!scene.open()) {
        state.SkipWithError("no OpenGL with GLSL here");
        scene.close();
        return;
    }
    COpenGLDriver& d = *scene.driver;
    // Fetches the program that open() had the driver build, so both benchmarks run the same linked
    // shaders.
    auto* renderer = dynamic_cast<COpenGLSLMaterialRenderer*>(d.materialRendererAt(static_cast<u32>(scene.material)));
    const GLhandleARB program = renderer->program();
    // Kept in the order of the callback's matrices, because the loop uses one index for both
    // arrays.
    const GLint locations[3] = {d.pGlGetUniformLocationARB(program, "first"),
                                d.pGlGetUniformLocationARB(program, "second"),
                                d.pGlGetUniformLocationARB(program, "third")};
    const core::matrix4* matrices = scene.callback->matrices;
    for (auto _ : state) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glDisable(GL_TEXTURE_2D);
        // Must come before the uniform uploads, which act on whichever program is current.
        d.pGlUseProgramObjectARB(program);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        for (u32 i = 0; i < bufferTotal; ++i) {
            // Uploaded again for every buffer although the values do not change, to match the
            // callback's work per draw.
            for (u32 k = 0; k < 3; ++k)
                d.pGlUniformMatrix4fvARB(locations[k], 1, GL_FALSE, matrices[k].M);
            // Byte offsets into S3DVertex: position at 0, normal at 12, texture coordinates at 28.
            // The four bytes at 24 are passed over, as colours come from the separate tightly
            // packed array with stride 0.
            const u8* v = reinterpret_cast<const u8*>(scene.buffers[i].data());
            glColorPointer(4, GL_UNSIGNED_BYTE, 0, scene.colours[i].data());
            glNormalPointer(GL_FLOAT, sizeof(S3DVertex), v + 12);
            glTexCoordPointer(2, GL_FLOAT, sizeof(S3DVertex), v + 28);
            glVertexPointer(3, GL_FLOAT, sizeof(S3DVertex), v);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, scene.indices);
        }
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        // Returns to fixed function, so the program is not left current between frames or when the
        // window closes.
        d.pGlUseProgramObjectARB(0);
        glFinish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * bufferTotal);
    scene.close();
}
BENCHMARK(BM_ShaderDraw_gl)->Unit(benchmark::kMillisecond);
