/*
 * Turns shader source into Direct3D shader objects and switches them in and out as materials are
 * applied, drawn and reverted. A constructor compiles its programs through D3DX and registers the
 * renderer with the driver, which supplies the id. In use, applyMaterialStates saves the current
 * vertex shader and sets the new ones, prepareDraw sends the constants through the callback, and
 * revertMaterialStates undoes the first step, so they have to run in that order. The normal-map
 * and parallax-map kinds act as their own callback and fill the registers that the built-in
 * programs read.
 */
#include "video/d3d9/CD3D9ShaderMaterialRenderer.h"

#include "foundation/os/ulxOs.h"
#include "platform/modules/ulxModules.h"
#include "video/IMaterialRendererServices.h"
#include "video/SMaterial.h"
#include "video/d3d9/CD3D9Driver.h"

#include <cstring>
#include <string>

namespace ulx::video {

using namespace d3d9;
using d3dx9::ID3DXBuffer;
using d3dx9::ID3DXConstantTable;

// ---- D3DX, loaded on first use ----------------------------------------------

namespace {

// Each function has a pointer and a flag. A null pointer alone means "not looked up yet"; with the
// flag set it means the lookup failed and must not be repeated.
struct SCompilerSlots
{
    d3dx9::AssembleShaderFunction assemble = nullptr;
    d3dx9::CompileShaderFunction compile = nullptr;
    bool assembleDisabled = false;
    bool compileDisabled = false;
};

SCompilerSlots& slots()
{
    static SCompilerSlots s;
    return s;
}

// The entry of the D3DX module, or null after the one message; the module
// stays loaded.
os::ModuleEntryPoint findCompilerEntry(const char* entry, const char* message)
{
    const std::string name = d3dx9::moduleName();
    os::ModuleHandle module = os::loadModule(name.c_str());
    os::ModuleEntryPoint found = module ? os::findModuleEntry(module, entry) : nullptr;
    // A module that didn't load and a module without the entry end here alike, with the same
    // message.
    if (!found)
        os::logMessageWithHint(message, name.c_str(), ELL_ERROR);
    return found;
}

// Clearing the pointer makes a second call harmless, so the failure paths and the destructors can
// call this without checking first.
template <class T> void releaseAs(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

std::string bufferText(ID3DXBuffer* buffer)
{
    const char* text = static_cast<const char*>(buffer->GetBufferPointer());
    const u32 size = buffer->GetBufferSize();
    if (!text || !size)
        return std::string();
    // The size may count the terminating zero or the text may lack one, so the length stops at
    // whichever comes first. A 6-byte buffer holding "error" and its zero gives 5 characters.
    return std::string(text, strnlen(text, size));
}

u32 textLength(const char* text) { return static_cast<u32>(std::strlen(text)); }

// Assembly counts any error text as a failure, even when code came back.
bool assembled(const char* program, ID3DXBuffer*& code, const char* failure)
{
    ID3DXBuffer* errors = nullptr;
    // The result code is ignored and only the error buffer decides. When the assembler is missing,
    // both buffers stay null and this still returns true; madeShader then turns the null code away
    // with its own message.
    assembleShader(program, textLength(program), &code, &errors);
    if (!errors)
        return true;
    os::logMessage(failure, ELL_INFORMATION);
    os::logMessage(bufferText(errors).c_str(), ELL_INFORMATION);
    releaseAs(errors);
    releaseAs(code);
    return false;
}

// The high-level compiler's result decides; its error text is optional.
bool compiled(const char* program, const char* entry, const char* target, ID3DXConstantTable*& constants,
              ID3DXBuffer*& code, const char* failure)
{
    ID3DXBuffer* errors = nullptr;
    // The compiler writes a new table pointer over this one, so a table from an earlier compile
    // has to be released first or its reference would be lost.
    releaseAs(constants);
    const Result r = compileShader(program, textLength(program), entry, target, &code, &errors, &constants);
    if (failed(r)) {
        os::logMessage(failure, ELL_INFORMATION);
        if (errors)
            os::logMessage(bufferText(errors).c_str(), ELL_INFORMATION);
        releaseAs(errors);
        releaseAs(code);
        return false;
    }
    // Text that comes with a successful compile, such as warnings, is dropped without being
    // logged.
    releaseAs(errors);
    return true;
}

// Makes the shader object and gives the code back; without code, or refused
// by the device, the slot stays empty.
template <class Shader>
bool madeShader(IDirect3DDevice9* device, Result (IDirect3DDevice9::*create)(const u32*, Shader**),
                ID3DXBuffer*& code, Shader*& slot, const char* refusal)
{
    // The creating method comes in as a member pointer, so one body serves vertex and pixel
    // shaders. The null test has to come first, because the code buffer is dereferenced to reach
    // the byte code. Both outcomes release the code, so the caller has nothing left to free.
    if (!code || failed((device->*create)(static_cast<const u32*>(code->GetBufferPointer()), &slot))) {
        os::logMessage(refusal, ELL_INFORMATION);
        slot = nullptr;
        releaseAs(code);
        return false;
    }
    releaseAs(code);
    return true;
}

} // namespace

Result assembleShader(const char* source, u32 length, ID3DXBuffer** code, ID3DXBuffer** errors)
{
    SCompilerSlots& s = slots();
    // The lookup runs once: afterwards either the pointer or the flag is set, until
    // forgetShaderCompilers clears them.
    if (!s.assemble && !s.assembleDisabled) {
        s.assemble = reinterpret_cast<d3dx9::AssembleShaderFunction>(findCompilerEntry(
            d3dx9::ASSEMBLE_ENTRY, "Could not load shader function D3DXAssembleShader from dll, shaders disabled"));
        s.assembleDisabled = !s.assemble;
    }
    // The output pointers aren't touched on this path, so callers must set them to null beforehand
    // to recognise that no code came back.
    if (!s.assemble)
        return RES_OK;
    return s.assemble(source, length, nullptr, nullptr, 0, code, errors);
}

Result compileShader(const char* source, u32 length, const char* entry, const char* profile, ID3DXBuffer** code,
                     ID3DXBuffer** errors, ID3DXConstantTable** constants)
{
    SCompilerSlots& s = slots();
    if (!s.compile && !s.compileDisabled) {
        s.compile = reinterpret_cast<d3dx9::CompileShaderFunction>(findCompilerEntry(
            d3dx9::COMPILE_ENTRY, "Could not load shader function D3DXCompileShader from dll, shaders disabled"));
        s.compileDisabled = !s.compile;
    }
    // As with the assembler, success without code is reported here; the high-level callers test
    // the code pointer for this case.
    if (!s.compile)
        return RES_OK;
    return s.compile(source, length, nullptr, nullptr, entry, profile, 0, code, errors, constants);
}

// Only the stored pointers and flags go. The module itself isn't unloaded.
void forgetShaderCompilers() { slots() = SCompilerSlots(); }

// ---- assembly shaders ---------------------------------------------------------

CD3D9ShaderMaterialRenderer::CD3D9ShaderMaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver,
                                                         IShaderConstantSetCallBack* callback,
                                                         IMaterialRenderer* baseRenderer, s32 userData)
    : CD3D9MaterialRenderer(device, driver), callback(callback), baseRenderer(baseRenderer), userData(userData)
{
    // These references are given back in the destructor. The built-in kinds pass a null callback
    // here and set the member afterwards, which keeps them from counting a reference to
    // themselves.
    if (callback)
        callback->addReference();
    if (baseRenderer)
        baseRenderer->addReference();
}

CD3D9ShaderMaterialRenderer::CD3D9ShaderMaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver, s32& id,
                                                         const char* vertexProgram, const char* pixelProgram,
                                                         IShaderConstantSetCallBack* callback,
                                                         IMaterialRenderer* baseRenderer, s32 userData)
    : CD3D9ShaderMaterialRenderer(device, driver, callback, baseRenderer, userData)
{
    id = -1;
    // The pixel program isn't tried once the vertex program has failed. A null program counts as
    // made, so two null programs still register a renderer, which then draws through its base
    // renderer alone. After a failure the object is complete but unregistered, and its creator has
    // to release it.
    if (createVertexShader(vertexProgram) && createPixelShader(pixelProgram))
        id = driver->registerMaterialRenderer(this, nullptr);
}

CD3D9ShaderMaterialRenderer::~CD3D9ShaderMaterialRenderer()
{
    // Derived destructors have already run by now, which is how the built-in kinds get to clear
    // the callback before this test.
    if (callback)
        callback->releaseReference();
    if (baseRenderer)
        baseRenderer->releaseReference();
    releaseShaders();
    releaseAs(savedVertexShader);
}

void CD3D9ShaderMaterialRenderer::releaseShaders()
{
    releaseAs(vertexShader);
    releaseAs(pixelShader);
}

bool CD3D9ShaderMaterialRenderer::createVertexShader(const char* program)
{
    // No program means no shader rather than an error. The slot stays null, and the apply and
    // revert steps leave that part of the device alone.
    if (!program)
        return true;
    ID3DXBuffer* code = nullptr;
    return assembled(program, code, "Vertex shader compilation failed:")
           && madeShader(device, &IDirect3DDevice9::CreateVertexShader, code, vertexShader,
                         "Could not create vertex shader.");
}

bool CD3D9ShaderMaterialRenderer::createPixelShader(const char* program)
{
    if (!program)
        return true;
    ID3DXBuffer* code = nullptr;
    return assembled(program, code, "Pixel shader compilation failed:")
           && madeShader(device, &IDirect3DDevice9::CreatePixelShader, code, pixelShader,
                         "Could not create pixel shader.");
}

void CD3D9ShaderMaterialRenderer::applyMaterialStates(const SMaterial& material, const SMaterial& lastMaterial,
                                                      bool resetAllStates, IMaterialRendererServices* services)
{
    // Shaders are set only when the material type changes or a full reset is asked for. Two
    // materials of the same type in a row keep the shaders and go straight to the callback and the
    // common states.
    if (material.Type != lastMaterial.Type || resetAllStates) {
        if (vertexShader) {
            // Kept with its reference until the revert puts it back.
            releaseAs(savedVertexShader);
            // GetVertexShader adds a reference to what it returns, so a shader still held from an
            // earlier apply must be released before the pointer is overwritten.
            device->GetVertexShader(&savedVertexShader);
            if (failed(device->SetVertexShader(vertexShader)))
                os::logMessage("Could not set vertex shader.", ELL_INFORMATION);
        }
        if (pixelShader && failed(device->SetPixelShader(pixelShader)))
            os::logMessage("Could not set pixel shader.", ELL_INFORMATION);
        // The same material is passed as current and last, with the reset flag true, so the base
        // renderer sets up its states in full instead of comparing with a material that another
        // renderer applied.
        if (baseRenderer)
            baseRenderer->applyMaterialStates(material, material, true, services);
    }
    // This runs on each apply, even when the type is unchanged, so the callback can pick up values
    // that differ between materials of one type.
    if (callback)
        callback->materialChanged(material);
    services->applyCommonStates(material, lastMaterial, resetAllStates);
}

bool CD3D9ShaderMaterialRenderer::prepareDraw(IMaterialRendererServices* services, EVertexType)
{
    // Without a shader there is nothing to read the constants, so the callback is skipped. That
    // covers a built-in kind whose programs couldn't be made and which falls back on its base
    // renderer.
    if (callback && (vertexShader || pixelShader))
        callback->setConstants(services, userData);
    return true;
}

void CD3D9ShaderMaterialRenderer::revertMaterialStates()
{
    if (vertexShader) {
        // A null saved shader is a valid argument and returns the device to fixed-function vertex
        // processing. The device takes its own reference when a shader is set, so ours can be
        // dropped right after.
        device->SetVertexShader(savedVertexShader);
        releaseAs(savedVertexShader);
    }
    // The pixel shader wasn't saved on apply; it is simply switched off.
    if (pixelShader)
        device->SetPixelShader(nullptr);
    if (baseRenderer)
        baseRenderer->revertMaterialStates();
}

// Sorting follows the base material; without one the material counts as solid.
bool CD3D9ShaderMaterialRenderer::isTransparent() const { return baseRenderer ? baseRenderer->isTransparent() : false; }

// ---- high-level shaders -------------------------------------------------------

namespace {

// The position in each table is the target's number, so the order can't change without the enum.
// The closing null belongs to "none": index 4 for vertex targets and index 8 for pixel targets.
const char* const VERTEX_TARGETS[] = {"vs_1_1", "vs_2_0", "vs_2_a", "vs_3_0", nullptr};
const char* const PIXEL_TARGETS[] = {"ps_1_1", "ps_1_2", "ps_1_3", "ps_1_4", "ps_2_0",
                                     "ps_2_a", "ps_2_b", "ps_3_0", nullptr};

} // namespace

CD3D9HLSLMaterialRenderer::CD3D9HLSLMaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver, s32& id,
                                                     const char* vertexProgram, const char* vertexEntry,
                                                     s32 vertexTarget, const char* pixelProgram,
                                                     const char* pixelEntry, s32 pixelTarget,
                                                     IShaderConstantSetCallBack* callback,
                                                     IMaterialRenderer* baseRenderer, s32 userData)
    : CD3D9ShaderMaterialRenderer(device, driver, callback, baseRenderer, userData)
{
    id = -1;
    // The ranges are checked before the tables are indexed. The "none" values pass, and their null
    // target goes unused as long as the matching program is null too.
    if (vertexTarget < 0 || vertexTarget > 4) {
        os::logMessage("Invalid HLSL vertex shader compilation target", ELL_INFORMATION);
        return;
    }
    if (pixelTarget < 0 || pixelTarget > 8)
        return;
    if (createHLSLVertexShader(vertexProgram, vertexEntry, VERTEX_TARGETS[vertexTarget])
        && createHLSLPixelShader(pixelProgram, pixelEntry, PIXEL_TARGETS[pixelTarget]))
        id = driver->registerMaterialRenderer(this, nullptr);
}

CD3D9HLSLMaterialRenderer::~CD3D9HLSLMaterialRenderer()
{
    // The tables belong to this class alone; the shaders made from the same compile are released
    // afterwards by the base destructor.
    releaseAs(vertexConstantTable);
    releaseAs(pixelConstantTable);
}

bool CD3D9HLSLMaterialRenderer::createHLSLVertexShader(const char* program, const char* entry, const char* target)
{
    if (!program)
        return true;
    ID3DXBuffer* code = nullptr;
    // On success this also fills the constant table, which setNamedValue later searches by name.
    if (!compiled(program, entry, target, vertexConstantTable, code, "HLSL vertex shader compilation failed:"))
        return false;
    // No compiler (reported once when looked up) gives no code and no failure.
    if (!code)
        return false;
    return madeShader(device, &IDirect3DDevice9::CreateVertexShader, code, vertexShader,
                      "Could not create hlsl vertex shader.");
}

bool CD3D9HLSLMaterialRenderer::createHLSLPixelShader(const char* program, const char* entry, const char* target)
{
    if (!program)
        return true;
    ID3DXBuffer* code = nullptr;
    if (!compiled(program, entry, target, pixelConstantTable, code, "HLSL pixel shader compilation failed:"))
        return false;
    // Success without code means the compiler is missing. Stopping here avoids a second message
    // from madeShader.
    if (!code)
        return false;
    return madeShader(device, &IDirect3DDevice9::CreatePixelShader, code, pixelShader,
                      "Could not create hlsl pixel shader.");
}

bool CD3D9HLSLMaterialRenderer::prepareDraw(IMaterialRendererServices* services, EVertexType vertexType)
{
    // The defaults must go in before the base call, because that call runs the callback. In the
    // other order they would overwrite the values the callback has just set.
    if (vertexConstantTable)
        vertexConstantTable->SetDefaults(device);
    return CD3D9ShaderMaterialRenderer::prepareDraw(services, vertexType);
}

bool CD3D9HLSLMaterialRenderer::setNamedValue(bool vertex, const char* name, const f32* floats, s32 count,
                                              bool reportMissing)
{
    // Each shader has its own table, and a null one means that no program was compiled for that
    // side. The call then fails without a message, even when missing names should be reported.
    ID3DXConstantTable* table = vertex ? vertexConstantTable : pixelConstantTable;
    if (!table)
        return false;
    const d3dx9::ConstantHandle handle = name ? table->GetConstantByName(nullptr, name) : nullptr;
    if (handle) {
        // A negative count is turned into 0, since the cast to unsigned would otherwise make it a
        // huge length.
        if (failed(table->SetFloatArray(device, handle, floats, count > 0 ? static_cast<u32>(count) : 0u))) {
            os::logMessage("Error setting float array for HLSL variable", ELL_WARNING);
            return false;
        }
        return true;
    }
    // A null name also arrives here and is shown as an empty one. The names that do exist are
    // listed after the warning, so a misspelling is easy to spot.
    if (reportMissing) {
        const std::string missing = std::string("HLSL Variable to set not found: '") + (name ? name : "")
                                    + "'. Available variables are:";
        os::logMessage(missing.c_str(), ELL_WARNING);
        d3dx9::SConstantTableDesc desc;
        if (succeeded(table->GetDesc(desc)))
            for (u32 i = 0; i < desc.constants; ++i) {
                d3dx9::SConstantDesc d;
                // The count goes in as the room available, one description, and comes back as the
                // number filled in. Entries that can't be described are left out of the list.
                u32 n = 1;
                if (failed(table->GetConstantDesc(table->GetConstant(nullptr, i), &d, &n)) || n < 1)
                    continue;
                // A constant named "tint" in register 4 is listed as "'tint' Registers:[begin:4,
                // count:1]".
                const std::string line = std::string("  '") + (d.name ? d.name : "") + "' Registers:[begin:"
                                         + std::to_string(d.registerIndex) + ", count:"
                                         + std::to_string(d.registerCount) + "]";
                os::logMessage(line.c_str(), ELL_INFORMATION);
            }
    }
    return false;
}

// ---- normal and parallax maps ---------------------------------------------------

namespace {

// The constants both built-in kinds share: the two matrices, c95, c96 and
// the lights.
void setMatrices(CD3D9Driver* driver, IMaterialRendererServices* services)
{
    const core::matrix4& world = driver->matrix(ETS_WORLD);
    // The programs multiply with m4x4 and m3x3, which take the dot product of the vertex with one
    // register after another. Each register must therefore hold the coefficients of one result
    // component, and the transpose puts them there.
    const core::matrix4 worldT = world.transposed();
    services->setVertexShaderConstant(worldT.M, 0, 4);
    // The product is built from the left as projection, view, world, so a vertex goes through the
    // world matrix first and the projection last.
    core::matrix4 wvp = driver->matrix(ETS_PROJECTION);
    wvp *= driver->matrix(ETS_VIEW);
    wvp *= world;
    const core::matrix4 wvpT = wvp.transposed();
    services->setVertexShaderConstant(wvpT.M, 8, 4);
    // The programs multiply by this 0.5 and add it again to pack directions from -1..1 into 0..1.
    const f32 half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    services->setVertexShaderConstant(half, 95, 1);
}

// Writes one light into two neighbouring registers: index 0 goes to c12 and c13, index 3 to c18
// and c19. A null light is sent as black, which adds nothing to the sum and also clears whatever
// light an earlier draw left in those registers.
void setLight(IMaterialRendererServices* services, u32 index, const SLight* light)
{
    f32 position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    f32 colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (light) {
        position[0] = light->Position.X;
        position[1] = light->Position.Y;
        position[2] = light->Position.Z;
        colour[0] = light->DiffuseColor.r;
        colour[1] = light->DiffuseColor.g;
        colour[2] = light->DiffuseColor.b;
        // The squared reciprocal spares the program a division. A radius of 10 gives 0.01, so a
        // vertex 20 units away gets 400 * 0.01 = 4 and, after the reciprocal square root, half the
        // light's colour.
        colour[3] = 1.0f / (light->Radius * light->Radius);
    }
    services->setVertexShaderConstant(position, 12 + 2 * static_cast<s32>(index), 1);
    services->setVertexShaderConstant(colour, 13 + 2 * static_cast<s32>(index), 1);
}

} // namespace

// Shares or builds the shader pair, then registers in either case. If the needed features are
// missing or a program fails, both shader slots stay null, renderSupport returns 1 and the base
// renderer does the drawing.
CD3D9NormalMapRenderer::CD3D9NormalMapRenderer(IDirect3DDevice9* device, CD3D9Driver* driver, s32& id,
                                               IMaterialRenderer* baseRenderer)
    : CD3D9ShaderMaterialRenderer(device, driver, nullptr, baseRenderer, 0)
{
    // Its own constant setter, held without a reference.
    callback = this;
    if (driver->supportsFeature(10) && driver->supportsFeature(7)) {
        fourLights = driver->supportsFeature(14);
        // The solid kind's renderer, once registered, lends its shaders to the later normal-map
        // kinds, so the programs are compiled once. Each borrower adds its own references because
        // each destructor releases the pair. If the first one has no shaders, the nulls are copied
        // and nothing is compiled again.
        auto* first = dynamic_cast<CD3D9NormalMapRenderer*>(driver->materialRendererAt(EMT_NORMALMAP_SOLID));
        if (first) {
            vertexShader = first->vertexShader;
            pixelShader = first->pixelShader;
            if (vertexShader)
                vertexShader->AddRef();
            if (pixelShader)
                pixelShader->AddRef();
        } else if (!createVertexShader(fourLights ? d3d9programs::NORMAL_MAP_VS_4_LIGHTS
                                                  : d3d9programs::NORMAL_MAP_VS_2_LIGHTS)
                   || !createPixelShader(fourLights ? d3d9programs::NORMAL_MAP_PS_2_0
                                                    : d3d9programs::NORMAL_MAP_PS_1_1)) {
            // Half a pair would draw with the other half's fixed function.
            releaseShaders();
        }
    }
    // Registered all the same, so the material type keeps its id.
    id = driver->registerMaterialRenderer(this, nullptr);
}

// The base destructor releases any callback it finds. Here that would be this very object, for
// which no reference was ever taken.
CD3D9NormalMapRenderer::~CD3D9NormalMapRenderer() { callback = nullptr; }

bool CD3D9NormalMapRenderer::prepareDraw(IMaterialRendererServices* services, EVertexType vertexType)
{
    // The programs read a tangent and a binormal from each vertex, which other vertex types don't
    // supply. The check comes before any constants are sent.
    if (vertexType != EVT_TANGENTS) {
        os::logMessage("Error: Normal map renderer only supports vertices of type EVT_TANGENTS", ELL_ERROR);
        return false;
    }
    return CD3D9ShaderMaterialRenderer::prepareDraw(services, vertexType);
}

// Reached through the base class's prepareDraw, since this object is its own callback.
void CD3D9NormalMapRenderer::setConstants(IMaterialRendererServices* services, s32)
{
    setMatrices(driver, services);
    // The next point lights of the list; other kinds are passed over.
    const u32 wanted = fourLights ? 4 : 2;
    const u32 count = driver->lightCount();
    u32 next = 0;
    // The position in the list carries over from slot to slot, so no light is used twice. With a
    // directional light, point A, a spot light and point B, slot 0 gets A and slot 1 gets B. Once
    // the list runs out, the remaining slots are filled with black.
    for (u32 i = 0; i < wanted; ++i) {
        const SLight* chosen = nullptr;
        while (next < count && !chosen) {
            const SLight* l = driver->lightAt(next++);
            if (l && l->LightType == ELT_POINT)
                chosen = l;
        }
        setLight(services, i, chosen);
    }
    const f32 one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    services->setVertexShaderConstant(one, 96, 1);
    // Only the four-light pixel program reads c4; the two-light one adds no ambient colour.
    if (fourLights) {
        const SColorf& a = driver->ambient();
        const f32 ambient[4] = {a.r, a.g, a.b, 1.0f};
        services->setPixelShaderConstant(ambient, 4, 1);
    }
}

// Works like the normal-map constructor, with its own feature test and a single two-light program
// pair, so there is no choice of light count.
CD3D9ParallaxMapRenderer::CD3D9ParallaxMapRenderer(IDirect3DDevice9* device, CD3D9Driver* driver, s32& id,
                                                   IMaterialRenderer* baseRenderer)
    : CD3D9ShaderMaterialRenderer(device, driver, nullptr, baseRenderer, 0)
{
    callback = this;
    if (driver->supportsFeature(13) && driver->supportsFeature(7)) {
        auto* first = dynamic_cast<CD3D9ParallaxMapRenderer*>(driver->materialRendererAt(EMT_PARALLAXMAP_SOLID));
        if (first) {
            vertexShader = first->vertexShader;
            pixelShader = first->pixelShader;
            if (vertexShader)
                vertexShader->AddRef();
            if (pixelShader)
                pixelShader->AddRef();
        } else if (!createVertexShader(d3d9programs::PARALLAX_MAP_VS)
                   || !createPixelShader(d3d9programs::PARALLAX_MAP_PS_1_4)) {
            releaseShaders();
        }
    }
    id = driver->registerMaterialRenderer(this, nullptr);
}

// Cleared for the same reason as in the normal-map renderer: the base destructor must not release
// this object.
CD3D9ParallaxMapRenderer::~CD3D9ParallaxMapRenderer() { callback = nullptr; }

void CD3D9ParallaxMapRenderer::applyMaterialStates(const SMaterial& material, const SMaterial& lastMaterial,
                                                   bool resetAllStates, IMaterialRendererServices* services)
{
    CD3D9ShaderMaterialRenderer::applyMaterialStates(material, lastMaterial, resetAllStates, services);
    // Stored on each apply, not just on a change of type, so neighbouring materials of this type
    // can have different heights. setConstants reads it at draw time, which means the apply has to
    // come first.
    currentScale = material.Param1;
}

bool CD3D9ParallaxMapRenderer::prepareDraw(IMaterialRendererServices* services, EVertexType vertexType)
{
    if (vertexType != EVT_TANGENTS) {
        os::logMessage("Error: Parallax map renderer only supports vertices of type EVT_TANGENTS", ELL_ERROR);
        return false;
    }
    return CD3D9ShaderMaterialRenderer::prepareDraw(services, vertexType);
}

void CD3D9ParallaxMapRenderer::setConstants(IMaterialRendererServices* services, s32)
{
    setMatrices(driver, services);
    // The eye: the inverse view applied to the origin (the view itself when
    // it has no inverse).
    core::matrix4 inverse = driver->matrix(ETS_VIEW);
    inverse.invertInPlace();
    f32 eye[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Transforming (0, 0, 0, 1) picks out the translation of the inverse view, which is the
    // camera's position in the world.
    inverse.transform4(eye);
    services->setVertexShaderConstant(eye, 4, 1);
    // The first two entries of the light list are used in order, without the normal map's search
    // by kind.
    for (u32 i = 0; i < 2; ++i)
        setLight(services, i, driver->lightAt(i));
    const f32 flip[4] = {-1.0f, 1.0f, 1.0f, 1.0f};
    services->setVertexShaderConstant(flip, 96, 1);
    // A first parameter of 0 stands for "not set" and gives the default of 0.02, so a material
    // can't switch the shift off by passing 0.
    const f32 s = currentScale != 0.0f ? currentScale : 0.02f;
    const f32 scale[4] = {s, s, s, 0.0f};
    services->setPixelShaderConstant(scale, 6, 1);
}

// ---- the driver's registration ---------------------------------------------------

s32 CD3D9Driver::registerAsmShader(const char* vertexProgram, const char* pixelProgram,
                                   IShaderConstantSetCallBack* callback, EMaterialType baseMaterial, s32 userData)
{
    if (!device)
        return -1;
    s32 id = -1;
    // The constructor reports through the id, which stays -1 if a program couldn't be made. The
    // base renderer is looked up by the number of its material type.
    auto* r = new CD3D9ShaderMaterialRenderer(device, this, id, vertexProgram, pixelProgram, callback,
                                              materialRendererAt(static_cast<u32>(baseMaterial)), userData);
    // The registry holds a made renderer; a failed one goes here.
    r->releaseReference();
    return id;
}

s32 CD3D9Driver::registerHighLevelShader(const char* vertexProgram, const char* vertexEntryName,
                                         EVertexShaderType vertexTarget, const char* pixelProgram,
                                         const char* pixelEntryName, EPixelShaderType pixelTarget,
                                         IShaderConstantSetCallBack* callback, EMaterialType baseMaterial,
                                         s32 userData)
{
    if (!device)
        return -1;
    s32 id = -1;
    auto* r = new CD3D9HLSLMaterialRenderer(device, this, id, vertexProgram, vertexEntryName,
                                            static_cast<s32>(vertexTarget), pixelProgram, pixelEntryName,
                                            static_cast<s32>(pixelTarget), callback,
                                            materialRendererAt(static_cast<u32>(baseMaterial)), userData);
    // Drops the reference from creation. After a failure it is the last one, so the object is
    // destroyed here and gives back the callback and the base renderer it had taken.
    r->releaseReference();
    return id;
}

} // namespace ulx::video
