// Wireframe: one-pixel depth-tested edges in the colour of their first end.

#include "video/software/TesselScan.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace ulx::video {

namespace {

using namespace tessel;

// Draws a triangle as its three edges and a line as a single one, both through renderLine, which
// does the pixel walk. The buffer pointers are taken by lock for one draw at a time, so renderLine
// runs only between a successful lock and unlock. The depth buffer is compared with 1/w_clip, so a
// larger value is nearer and an equal one still draws.
class CTRTextureWire2 : public ITesselShader
{
public:
    explicit CTRTextureWire2(IDepthBuffer* depth) : ITesselShader(depth) { setDebugName("CTRTextureWire2"); }

    void drawLine(const STesselVertex* a, const STesselVertex* b) override
    {
        if (!lock())
            return;
        // renderLine takes the upper end first, so after the swap it is the upper end whose colour
        // is used. That colour is passed on as it is, not divided by w as in edge.
        if (b->y < a->y)
            std::swap(a, b);
        renderLine(*a, *b, a->r, a->g, a->b);
        unlock();
    }

    // The records carry colour × 1/w_clip, and w holds 1/w_clip: dividing
    // gives back the [0, 1] colour the line routine expects.
    void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) override
    {
        // Three compare-and-swap steps leave a.y <= b.y <= c.y, so each edge below starts at its
        // upper end. Edges a-b and a-c take a's colour, b-c takes b's.
        if (b->y < a->y)
            std::swap(a, b);
        if (c->y < a->y)
            std::swap(a, c);
        if (c->y < b->y)
            std::swap(b, c);
        if (!lock())
            return;
        edge(*a, *b);
        edge(*b, *c);
        edge(*a, *c);
        unlock();
    }

private:
    void edge(const STesselVertex& p, const STesselVertex& q)
    {
        const f32 inverse = 1.0f / p.w;
        renderLine(p, q, p.r * inverse, p.g * inverse, p.b * inverse);
    }

    bool lock()
    {
        if (!renderTarget || !depthBuffer)
            return false;
        targetData = static_cast<u32*>(renderTarget->lock());
        depthData = static_cast<f32*>(depthBuffer->lock());
        return targetData && depthData;
    }

    void unlock()
    {
        renderTarget->unlock();
        depthBuffer->unlock();
    }

    // 130560 is 255 * 512, so 1.0 gives 255 and 0.5 gives 65280 >> 9 = 127. The mask wraps instead
    // of clamping, so c must lie in [0, 1].
    static u32 channel(f32 c) { return static_cast<u32>(toInt(c * 130560.0f) >> 9) & 255; }

    // From p towards q (p.y <= q.y): major-axis walk, q's pixel excluded.
    void renderLine(const STesselVertex& p, const STesselVertex& q, f32 r, f32 g, f32 b)
    {
        const s32 x0 = toInt(p.x);
        const s32 y0 = toInt(p.y);
        const s32 x1 = toInt(q.x);
        const s32 y1 = toInt(q.y);
        const u32 colour = channel(r) << 16 | channel(g) << 8 | channel(b);
        const s32 width = static_cast<s32>(renderTarget->size().Width);

        s32 dx = wrapSub(x1, x0);
        const s32 dy = wrapSub(y1, y0);
        s32 xStep = 1;
        if (dx < 0) {
            xStep = -1;
            dx = wrapSub(0, dx);
        }
        s32 major = dx;
        s32 minor = dy;
        s32 majorStep = xStep;
        s32 minorStep = width;
        if (dx < dy) {
            major = dy;
            minor = dx;
            majorStep = width;
            minorStep = xStep;
        }
        // Ends that fall in the same pixel draw nothing, and the division below never sees a zero.
        if (major <= 0)
            return;

        const f32 zStep = (q.w - p.w) / static_cast<f32>(major);
        f32 z = p.w;
        s32 error = 0;
        s32 index = y0 * width + x0;
        for (s32 n = 0; n < major; ++n) {
            // An unordered compare fails.
            if (depthData[index] <= z) {
                depthData[index] = z;
                targetData[index] = colour;
            }
            index += majorStep;
            // With major 5 and minor 2 the error passes 5 after the second and fourth pixels,
            // giving two minor steps in all, so the walk stops exactly on q's pixel.
            error += 2 * minor;
            if (error > major) {
                index += minorStep;
                error -= 2 * major;
            }
            z += zStep;
        }
    }
};

} // namespace

ITesselShader* createTriangleRendererTextureWire2(IDepthBuffer* depthBuffer)
{
    return new (std::nothrow) CTRTextureWire2(depthBuffer);
}

} // namespace ulx::video
