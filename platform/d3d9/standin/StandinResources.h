#pragma once
// The stand-in's resources: surfaces, textures with their levels, vertex and
// index buffers and shaders, with memory, locks and reference counts.
// References come in two sorts: the caller's (AddRef, Release) and the
// device's own bindings (a set render target, a bound texture); an object
// goes when both are gone. "Held" means the caller still has a reference.

#include "platform/d3d9/standin/StandinCore.h"
#include "platform/d3d9/ID3D9.h"

#include <vector>

namespace ulx {
namespace d3d9 {
namespace standin {

class CStandinDevice;

class CCounted
{
public:
    // `listed`: the device lists the object among the caller's resources
    // (its own surfaces and texture levels are not).
    CCounted(EKind kind, CStandinDevice* device, bool listed = true);
    virtual ~CCounted();
    CCounted(const CCounted&) = delete;
    CCounted& operator=(const CCounted&) = delete;

    u32 addCaller();
    u32 releaseCaller();
    void bind() { ++bindings; }
    void unbind();
    bool heldByCaller() const { return callerRefs > 0; }
    u32 callerReferences() const { return callerRefs; }
    u32 references() const { return callerRefs + bindings; }

    const u32 id;
    const EKind kind;
    // Null once the device went before the object.
    CStandinDevice* device;
    const bool listed;
    EPool pool = POOL_DEFAULT;

private:
    void destroyIfUnused();

    u32 callerRefs = 1;
    u32 bindings = 0;
};

class CTexture;

class CSurface final : public IDirect3DSurface9, public CCounted
{
public:
    // `parent` set: a level of that texture, counted with it. `own`: the
    // device's back buffer or its automatic depth-stencil surface.
    CSurface(CStandinDevice* device, const SSurfaceDesc& desc, CTexture* parent = nullptr, bool own = false);
    ~CSurface() override;

    u32 AddRef() override;
    u32 Release() override;
    Result GetDesc(SSurfaceDesc& out) override;
    Result LockRect(SLockedRect& locked, const SRect* rect, u32 lockFlags) override;
    Result UnlockRect() override;

    SSurfaceDesc desc;
    u32 pitch = 0;
    std::vector<u8> memory;
    bool locked = false;
    CTexture* const parent;
};

class CTexture final : public IDirect3DTexture9, public CCounted
{
public:
    CTexture(CStandinDevice* device, u32 width, u32 height, u32 levels, u32 usage, EFormat format, EPool pool);
    ~CTexture() override;

    u32 AddRef() override { return addCaller(); }
    u32 Release() override { return releaseCaller(); }
    u32 GetLevelCount() override { return static_cast<u32>(levels.size()); }
    Result GetLevelDesc(u32 level, SSurfaceDesc& desc) override;
    Result GetSurfaceLevel(u32 level, IDirect3DSurface9** surface) override;
    Result LockRect(u32 level, SLockedRect& locked, const SRect* rect, u32 lockFlags) override;
    Result UnlockRect(u32 level) override;

    std::vector<CSurface*> levels;
};

class CBuffer : public CCounted
{
public:
    CBuffer(EKind kind, CStandinDevice* device, const SBufferDesc& desc);
    ~CBuffer() override;

    Result lock(const char* method, u32 offset, u32 size, void** data, u32 flags);
    Result unlock(const char* method);

    SBufferDesc desc;
    std::vector<u8> memory;
    bool locked = false;
};

class CVertexBuffer final : public IDirect3DVertexBuffer9, public CBuffer
{
public:
    CVertexBuffer(CStandinDevice* device, const SBufferDesc& desc) : CBuffer(KIND_VERTEXBUFFER, device, desc) {}
    u32 AddRef() override { return addCaller(); }
    u32 Release() override { return releaseCaller(); }
    Result Lock(u32 offset, u32 size, void** data, u32 flags) override { return lock("Lock", offset, size, data, flags); }
    Result Unlock() override { return unlock("Unlock"); }
    Result GetDesc(SBufferDesc& out) override
    {
        out = desc;
        return RES_OK;
    }
};

class CIndexBuffer final : public IDirect3DIndexBuffer9, public CBuffer
{
public:
    CIndexBuffer(CStandinDevice* device, const SBufferDesc& desc) : CBuffer(KIND_INDEXBUFFER, device, desc) {}
    u32 AddRef() override { return addCaller(); }
    u32 Release() override { return releaseCaller(); }
    Result Lock(u32 offset, u32 size, void** data, u32 flags) override { return lock("Lock", offset, size, data, flags); }
    Result Unlock() override { return unlock("Unlock"); }
    Result GetDesc(SBufferDesc& out) override
    {
        out = desc;
        return RES_OK;
    }
};

class CVertexShader final : public IDirect3DVertexShader9, public CCounted
{
public:
    CVertexShader(CStandinDevice* device, std::vector<u32> code)
        : CCounted(KIND_VERTEXSHADER, device), code(std::move(code)) {}
    u32 AddRef() override { return addCaller(); }
    u32 Release() override { return releaseCaller(); }
    std::vector<u32> code;
};

class CPixelShader final : public IDirect3DPixelShader9, public CCounted
{
public:
    CPixelShader(CStandinDevice* device, std::vector<u32> code)
        : CCounted(KIND_PIXELSHADER, device), code(std::move(code)) {}
    u32 AddRef() override { return addCaller(); }
    u32 Release() override { return releaseCaller(); }
    std::vector<u32> code;
};

} // namespace standin
} // namespace d3d9
} // namespace ulx
