// The D3DX 9 stand-in's module, buffers and constant tables.

#include "platform/d3dx9/standin/StandinD3DX.h"

#include "platform/modules/ulxModules.h"

#include <algorithm>
#include <cstring>

namespace ulx {
namespace d3dx9 {
namespace standin {

namespace {

// Closes each token stream that codeBuffer makes.
constexpr u32 END_TOKEN = 0x0000FFFF;

// A stand-in object with its own reference count, one of the live ones
// while it stands.
template <class Interface> class CCounted : public Interface
{
public:
    // The live count changes only here and in the destructor, so a buffer or table that a caller
    // forgets to release stays visible in state().alive.
    CCounted() { ++state().alive; }
    ~CCounted() override { --state().alive; }
    CCounted(const CCounted&) = delete;
    CCounted& operator=(const CCounted&) = delete;

    u32 AddRef() override { return ++references; }
    u32 Release() override
    {
        // The count is copied out first, since the member is gone after the delete.
        const u32 left = --references;
        if (!left)
            delete this;
        return left;
    }

private:
    u32 references = 1;
};

// Holds its own copy of the data, so the source may go once the constructor is done. For 5 bytes
// it keeps (5 + 3) / 4 + 1 = 3 words; the spare zero word gives a valid pointer even for no bytes.
class CBuffer final : public CCounted<ID3DXBuffer>
{
public:
    // Words, so that a token stream is aligned; `bytes` of them are used.
    CBuffer(const void* data, u32 bytes) : words((bytes + 3) / 4 + 1, 0), bytes(bytes)
    {
        std::memcpy(words.data(), data, bytes);
    }
    void* GetBufferPointer() override { return words.data(); }
    // The size as given, not rounded up to whole words.
    u32 GetBufferSize() override { return bytes; }

private:
    std::vector<u32> words;
    u32 bytes;
};

// The ending zero is copied and counted too, so the contents can be read as a C string.
ID3DXBuffer* textBuffer(const std::string& text) { return new CBuffer(text.c_str(), static_cast<u32>(text.size() + 1)); }

// Builds a stream with the version first and the end token last. Three instructions give 1 + 3 + 1
// = 5 tokens, or 20 bytes.
ID3DXBuffer* codeBuffer(u32 version, u32 instructions)
{
    std::vector<u32> tokens;
    tokens.push_back(version);
    // The filler runs from 1 to 127 and starts over, so it can't be mistaken for the end token.
    for (u32 i = 0; i < instructions; ++i)
        tokens.push_back(1u + i % 0x7F);
    tokens.push_back(END_TOKEN);
    return new CBuffer(tokens.data(), static_cast<u32>(tokens.size() * 4));
}

// A handle is the address of an element in `uniforms`. The vector isn't changed after
// construction, so handles and the names given out stay valid as long as the table lives, and no
// longer.
class CConstantTable final : public CCounted<ID3DXConstantTable>
{
public:
    CConstantTable(std::vector<SUniform> uniforms, bool vertex) : uniforms(std::move(uniforms)), vertex(vertex) {}

    d3d9::Result GetDesc(SConstantTableDesc& desc) override
    {
        desc.creator = "D3DX 9 stand-in";
        // The upper half tells vertex from pixel shaders; the lower half carries no version
        // number.
        desc.version = vertex ? 0xFFFE0000u : 0xFFFF0000u;
        desc.constants = static_cast<u32>(uniforms.size());
        return d3d9::RES_OK;
    }

    // A null `descs` is allowed and just yields the count of 1.
    d3d9::Result GetConstantDesc(ConstantHandle constant, SConstantDesc* descs, u32* count) override
    {
        const SUniform* u = find(constant);
        if (!u || !count)
            return d3d9::RES_INVALIDCALL;
        if (descs && *count >= 1) {
            SConstantDesc& d = descs[0];
            d.name = u->name.c_str();
            d.registerSet = RS_FLOAT4;
            d.registerIndex = u->registerIndex;
            d.registerCount = u->registerCount;
            d.rows = u->rows;
            d.columns = u->columns;
            d.elements = u->elements;
            // Four bytes a component: a float4x4 array of 2 has 4 * 4 * 2 * 4 = 128.
            d.bytes = u->rows * u->columns * u->elements * 4;
        }
        *count = 1;
        return d3d9::RES_OK;
    }

    ConstantHandle GetConstant(ConstantHandle parent, u32 index) override
    {
        // Uniforms have no members here, so a lookup below another constant finds nothing.
        if (parent || index >= uniforms.size())
            return nullptr;
        return &uniforms[index];
    }

    ConstantHandle GetConstantByName(ConstantHandle parent, const char* name) override
    {
        if (parent || !name)
            return nullptr;
        for (const SUniform& u : uniforms)
            if (u.name == name)
                return &u;
        return nullptr;
    }

    d3d9::Result SetDefaults(d3d9::IDirect3DDevice9* device) override
    {
        // Counted before the device is checked, so failed calls count as well.
        ++state().setDefaultsCalls;
        if (!device)
            return d3d9::RES_INVALIDCALL;
        // A uniform without an initial value leaves its registers as they are.
        for (const SUniform& u : uniforms)
            if (!u.defaults.empty())
                write(device, u, u.defaults.data(), static_cast<u32>(u.defaults.size()));
        return d3d9::RES_OK;
    }

    d3d9::Result SetFloatArray(d3d9::IDirect3DDevice9* device, ConstantHandle constant, const f32* data,
                               u32 count) override
    {
        const SUniform* u = find(constant);
        if (!device || !u || !data)
            return d3d9::RES_INVALIDCALL;
        return write(device, *u, data, count);
    }

private:
    // Compares addresses and never reads through the handle, so null or a handle of another table
    // simply isn't found.
    const SUniform* find(ConstantHandle h) const
    {
        for (const SUniform& u : uniforms)
            if (&u == h)
                return &u;
        return nullptr;
    }

    // Whole registers from the constant's first, as many as the data fills
    // and the constant has; a partly filled register gets zeros.
    d3d9::Result write(d3d9::IDirect3DDevice9* device, const SUniform& u, const f32* data, u32 count)
    {
        // `count` is in floats, packed four to a register and not transposed. With 6 floats for a
        // float4x4, 2 registers are written and the last 2 floats are zero; with 20 floats for a
        // float4, only 4 are used.
        const u32 floats = std::min(count, u.registerCount * 4);
        if (!floats)
            return d3d9::RES_OK;
        const u32 registers = (floats + 3) / 4;
        std::vector<f32> padded(registers * 4, 0.0f);
        std::memcpy(padded.data(), data, floats * sizeof(f32));
        return vertex ? device->SetVertexShaderConstantF(u.registerIndex, padded.data(), registers)
                      : device->SetPixelShaderConstantF(u.registerIndex, padded.data(), registers);
    }

    std::vector<SUniform> uniforms;
    bool vertex;
};

// Counts lines, blank ones and comments included; it only decides how long the made-up code is.
u32 instructionCount(const char* source, u32 length)
{
    return static_cast<u32>(std::count(source, source + length, '\n')) + 1;
}

// Every output that was asked for is nulled first, so after a failure the caller finds no old
// pointer to release. Either the errors or the shader is filled, never both.
d3d9::Result assemble(const char* source, u32 length, const void*, void*, u32, ID3DXBuffer** shader,
                      ID3DXBuffer** errors)
{
    ++state().assembleCalls;
    if (shader)
        *shader = nullptr;
    if (errors)
        *errors = nullptr;
    u32 version = 0;
    const std::string text = assemblerErrors(source, length, &version);
    if (!text.empty()) {
        if (errors)
            *errors = textBuffer(text);
        return RES_COMPILEFAILED;
    }
    if (shader)
        *shader = codeBuffer(version, instructionCount(source, length));
    return d3d9::RES_OK;
}

d3d9::Result compile(const char* source, u32 length, const void*, void*, const char* function, const char* profile,
                     u32, ID3DXBuffer** shader, ID3DXBuffer** errors, ID3DXConstantTable** constants)
{
    SStandinD3DX& s = state();
    // The call, profile and entry are recorded before any check, so a refused compile can be
    // looked up too.
    ++s.compileCalls;
    s.lastProfile = profile ? profile : "";
    s.lastEntry = function ? function : "";
    if (shader)
        *shader = nullptr;
    if (errors)
        *errors = nullptr;
    if (constants)
        *constants = nullptr;
    std::vector<SUniform> uniforms;
    u32 version = 0;
    const std::string text = compilerErrors(source, length, function, profile, uniforms, &version);
    if (!text.empty()) {
        if (errors)
            *errors = textBuffer(text);
        return RES_COMPILEFAILED;
    }
    if (shader)
        *shader = codeBuffer(version, source ? instructionCount(source, length) : 1);
    // compilerErrors has refused a null or unknown profile by now, so its first letter can be read
    // and is 'v' or 'p'.
    if (constants)
        *constants = new CConstantTable(std::move(uniforms), profile[0] == 'v');
    return d3d9::RES_OK;
}

} // namespace

SStandinD3DX& state()
{
    // Built on first use, so it is ready whichever object asks first.
    static SStandinD3DX s;
    return s;
}

void install(bool withAssembler, bool withCompiler)
{
    // Saved before the reset. Older objects still count down when they go, and from zero the
    // unsigned count would wrap.
    const u32 alive = state().alive;
    state() = SStandinD3DX();
    // Objects of an earlier installation may still be counted.
    state().alive = alive;
    std::vector<os::SModuleEntry> entries;
    // The entry's type is lost in this cast, so the signature of assemble must stay equal to
    // AssembleShaderFunction, and that of compile to CompileShaderFunction.
    if (withAssembler)
        entries.push_back({ASSEMBLE_ENTRY, reinterpret_cast<os::ModuleEntryPoint>(&assemble)});
    if (withCompiler)
        entries.push_back({COMPILE_ENTRY, reinterpret_cast<os::ModuleEntryPoint>(&compile)});
    os::registerModule(moduleName().c_str(), entries.data(), static_cast<u32>(entries.size()));
}

// The state is kept, so counts can still be read after the module is gone.
void remove() { os::unregisterModule(moduleName().c_str()); }

} // namespace standin
} // namespace d3dx9
} // namespace ulx
