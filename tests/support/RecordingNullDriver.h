#pragma once
// A null driver for tests of everything that draws through a driver: it
// records the 2D and 3D drawing calls the null driver leaves empty, and its
// textures count themselves so a test can check that none is leaked. Each
// call is still handed on to the null driver, so its own behaviour (a box
// as twelve lines, a mesh buffer as drawPrimitives) stays visible as well.
// A test that draws a scene sets passOf so every record carries the render
// pass it was made in; 3D records also carry their place in the call order.

#include "foundation/core/ulxString.h"
#include "scene/IMeshBuffer.h"
#include "video/CNullDriver.h"
#include "video/EMaterialTypes.h"
#include "video/IMaterialRenderer.h"
#include "video/SLight.h"
#include "video/SMaterial.h"
#include "video/software/CSoftwareTexture.h"

#include <bitset>
#include <functional>
#include <optional>
#include <vector>

namespace ulx::test {

// A software texture that counts the live instances of its kind.
class CountedTexture final : public video::CSoftwareTexture
{
public:
    CountedTexture(video::IImage* image, const char* name) : CSoftwareTexture(image, name, false) { ++live(); }
    ~CountedTexture() override { --live(); }

    // Textures of this kind alive in the process.
    static s32& live()
    {
        static s32 count = 0;
        return count;
    }
};

// A material renderer that does nothing and answers a settable transparency.
class SettableMaterialRenderer final : public video::IMaterialRenderer
{
public:
    bool isTransparent() const override { return Transparent; }
    bool Transparent = false;
};

class RecordingNullDriver : public video::CNullDriver
{
public:
    struct Line2D
    {
        core::position2di start, end;
        video::SColor color;
    };
    struct Line3D
    {
        core::vector3df start, end;
        video::SColor color;
        core::matrix4 world;
        s32 pass;
        u32 sequence;
    };
    struct Image
    {
        video::ITexture* texture;
        core::position2di position;
        core::recti source;
        bool useAlphaChannel;
        std::optional<core::recti> clip;
        video::SColor color;
        bool linearFilter;
    };
    struct Rect
    {
        core::recti area;
        video::SColor upperLeft, upperRight, lowerLeft, lowerRight;
        std::optional<core::recti> clip;
        // Drawn through the one-colour form, which the null driver hands on
        // to the four-colour one.
        bool oneColour;
    };
    struct Primitives
    {
        u32 vertexCount;
        u32 primitiveCount;
        video::EVertexType vertexType;
        video::EPrimitiveType primitiveType;
        video::EIndexType indexType;
        // A copy of the vertices when they are standard ones.
        std::vector<video::S3DVertex> standardVertices;
        core::matrix4 world;
        video::SMaterial material;
        s32 pass;
        u32 sequence;
        // As given, for tests that check which arrays were drawn.
        const void* vertices;
        const void* indices;
    };
    struct MatrixSet
    {
        video::ETransformationState state;
        core::matrix4 matrix;
        s32 pass;
        u32 sequence;
    };
    struct MaterialSet
    {
        video::SMaterial material;
        s32 pass;
        u32 sequence;
    };
    struct MeshBufferDraw
    {
        const scene::IMeshBuffer* buffer;
        // The world matrix and material current when it was drawn.
        core::matrix4 world;
        video::SMaterial material;
        s32 pass;
        u32 sequence;
    };
    struct Box3D
    {
        core::aabbox3df box;
        video::SColor color;
        core::matrix4 world;
        s32 pass;
        u32 sequence;
    };
    struct ScaledImage
    {
        video::ITexture* texture;
        core::recti destination, source;
        std::optional<core::recti> clip;
        // Empty when no corner colours were given.
        std::vector<video::SColor> colors;
        bool useAlphaChannel;
        bool linearFilter;
    };
    struct Light
    {
        video::SLight light;
        s32 pass;
        u32 sequence;
    };
    // A beginFrame (with its clear flags and colour) or an endFrame.
    struct FrameCall
    {
        bool begin;
        bool clearBackBuffer;
        bool clearZBuffer;
        video::SColor color;
    };

    // With the 26 built-in materials registered, as makeNullDriver does,
    // none of them transparent until setTransparent says so.
    explicit RecordingNullDriver(io::IFileSystem* fileSystem = nullptr,
                                 const core::size2du& screenSize = core::size2du(800, 600))
        : CNullDriver(fileSystem, screenSize)
    {
        for (s32 i = 0; i < video::builtInMaterialTypeCount; ++i) {
            auto* renderer = new SettableMaterialRenderer();
            builtInRenderers.push_back(renderer);
            registerAndReleaseMaterialRenderer(renderer);
        }
    }

    std::vector<Line2D> lines2D;
    std::vector<Line3D> lines3D;
    std::vector<Image> images;
    std::vector<Rect> rects;
    std::vector<Primitives> primitives;
    std::vector<MatrixSet> matrices;
    std::vector<MaterialSet> materials;
    std::vector<MeshBufferDraw> meshBuffers;
    std::vector<Box3D> boxes3D;
    std::vector<ScaledImage> scaledImages;
    std::vector<Light> lights;
    std::vector<core::recti> viewports;
    // Each setScale2DToViewport, in order.
    std::vector<bool> scale2DCalls;
    std::vector<FrameCall> frameCalls;
    struct NormalMapConversion
    {
        video::ITexture* texture;
        f32 amplitude;
    };
    std::vector<NormalMapConversion> normalMaps;
    u32 texturesMade = 0;

    // The pass stamped on each record; -1 when unset.
    std::function<s32()> passOf;

    // What the driver answers; unset ones answer as the null driver does.
    std::optional<core::size2du> renderTarget;
    // The null driver keeps its viewport whatever setViewport says.
    std::optional<core::recti> viewportAnswered;
    std::bitset<32> features;
    std::optional<u32> primitiveLimit;
    // The null driver has no light slots, so the light pass draws no light.
    std::optional<u32> maxLightCount;
    // The driver type and frame rate answered, and the window its platform
    // handles name.
    std::optional<EDriverType> typeAnswered;
    std::optional<s32> fpsAnswered;
    void setExposedWindow(void* window) { ExposedData.Window = window; }
    // Told "beginFrame" and "endFrame" as they are called, for tests that
    // order them among calls to other doubles.
    std::function<void(const char*)> onFrameCall;

    void clearRecords()
    {
        lines2D.clear();
        lines3D.clear();
        images.clear();
        rects.clear();
        primitives.clear();
        matrices.clear();
        materials.clear();
        meshBuffers.clear();
        boxes3D.clear();
        scaledImages.clear();
        lights.clear();
        viewports.clear();
        scale2DCalls.clear();
        frameCalls.clear();
        sequenceCounter = 0;
    }

    // Built-in material type ids only.
    void setTransparent(video::EMaterialType type, bool transparent)
    {
        if (type >= 0 && static_cast<u32>(type) < builtInRenderers.size())
            builtInRenderers[static_cast<u32>(type)]->Transparent = transparent;
    }
    // The transparent types of the OpenGL driver's renderers.
    void useOpenGLTransparency()
    {
        using namespace video;
        for (const EMaterialType type :
             {EMT_TRANS_ADD, EMT_TRANS_ALPHACH, EMT_TRANS_VERTEX_ALPHA, EMT_TRANS_REFLECTION_2LAYER,
              EMT_NORMALMAP_TRANS_ADD, EMT_NORMALMAP_TRANS_VERTEXALPHA, EMT_PARALLAXMAP_TRANS_ADD,
              EMT_PARALLAXMAP_TRANS_VERTEXALPHA, EMT_TRANS_VERTEX_ALPHA_AND_CHANNEL})
            setTransparent(type, true);
    }

    s32 pass() const { return passOf ? passOf() : -1; }
    // The place of a 3D record among all of them, from 0 at the last
    // clearRecords.
    u32 next() { return sequenceCounter++; }

    void setMatrix(video::ETransformationState state, const core::matrix4& matrix) override
    {
        matrices.push_back({state, matrix, pass(), next()});
        if (state == video::ETS_WORLD)
            currentWorld = matrix;
        CNullDriver::setMatrix(state, matrix);
    }
    void setCurrentMaterial(const video::SMaterial& material) override
    {
        materials.push_back({material, pass(), next()});
        currentMaterial = material;
        CNullDriver::setCurrentMaterial(material);
    }
    void renderMeshBuffer(const scene::IMeshBuffer* meshBuffer) override
    {
        meshBuffers.push_back({meshBuffer, currentWorld, currentMaterial, pass(), next()});
        CNullDriver::renderMeshBuffer(meshBuffer);
    }
    void drawBox3D(const core::aabbox3df& box, video::SColor color) override
    {
        boxes3D.push_back({box, color, currentWorld, pass(), next()});
        CNullDriver::drawBox3D(box, color);
    }
    void drawImageScaled(video::ITexture* texture, const core::recti& destination, const core::recti& source,
                         const core::recti* clip, const video::SColor* colors, bool useAlphaChannel,
                         bool linearFilter) override
    {
        ScaledImage record{texture, destination, source, std::nullopt, {}, useAlphaChannel, linearFilter};
        if (clip)
            record.clip = *clip;
        if (colors)
            record.colors.assign(colors, colors + 4);
        scaledImages.push_back(record);
        CNullDriver::drawImageScaled(texture, destination, source, clip, colors, useAlphaChannel, linearFilter);
    }
    void setScale2DToViewport(bool scale) override
    {
        scale2DCalls.push_back(scale);
        CNullDriver::setScale2DToViewport(scale);
    }
    void addLight(const video::SLight& light) override
    {
        lights.push_back({light, pass(), next()});
        CNullDriver::addLight(light);
    }
    const core::recti& viewport() const override
    {
        return viewportAnswered ? *viewportAnswered : CNullDriver::viewport();
    }
    const core::size2du& renderTargetSize() const override
    {
        return renderTarget ? *renderTarget : CNullDriver::renderTargetSize();
    }
    bool supportsFeature(s32 feature) const override
    {
        return feature >= 0 && static_cast<u32>(feature) < features.size() && features.test(static_cast<u32>(feature));
    }
    u32 maxPrimitiveCount() const override
    {
        return primitiveLimit ? *primitiveLimit : CNullDriver::maxPrimitiveCount();
    }

    u32 maxLights() const override { return maxLightCount ? *maxLightCount : CNullDriver::maxLights(); }

    EDriverType driverType() const override { return typeAnswered ? *typeAnswered : CNullDriver::driverType(); }
    s32 framesPerSecond() const override { return fpsAnswered ? *fpsAnswered : CNullDriver::framesPerSecond(); }

    bool beginFrame(bool clearBackBuffer, bool clearZBuffer, video::SColor color, void* windowId,
                    const core::recti* sourceRect) override
    {
        frameCalls.push_back({true, clearBackBuffer, clearZBuffer, color});
        if (onFrameCall)
            onFrameCall("beginFrame");
        return CNullDriver::beginFrame(clearBackBuffer, clearZBuffer, color, windowId, sourceRect);
    }
    bool endFrame() override
    {
        frameCalls.push_back({false, false, false, video::SColor(0)});
        if (onFrameCall)
            onFrameCall("endFrame");
        return CNullDriver::endFrame();
    }

    void drawLine2D(const core::position2di& start, const core::position2di& end, video::SColor color) override
    {
        lines2D.push_back({start, end, color});
    }
    void drawLine3D(const core::vector3df& start, const core::vector3df& end, video::SColor color) override
    {
        lines3D.push_back({start, end, color, currentWorld, pass(), next()});
    }
    void drawImage(video::ITexture* texture, const core::position2di& position, const core::recti& source,
                   const core::recti* clip, video::SColor color, bool useAlphaChannel, bool linearFilter) override
    {
        images.push_back({texture, position, source, useAlphaChannel, clipOf(clip), color, linearFilter});
    }
    void drawRect(const core::recti& area, video::SColor upperLeft, video::SColor upperRight, video::SColor lowerLeft,
                  video::SColor lowerRight, const core::recti* clip) override
    {
        rects.push_back({area, upperLeft, upperRight, lowerLeft, lowerRight, clipOf(clip), inOneColourRect});
    }
    void drawRect(video::SColor color, const core::recti& area, const core::recti* clip) override
    {
        inOneColourRect = true;
        CNullDriver::drawRect(color, area, clip);
        inOneColourRect = false;
    }
    void setViewport(const core::recti& area) override
    {
        viewports.push_back(area);
        CNullDriver::setViewport(area);
    }
    void drawPrimitives(const void* vertices, u32 vertexCount, const void* indices, u32 primitiveCount,
                        video::EVertexType vertexType, video::EPrimitiveType primitiveType,
                        video::EIndexType indexType) override
    {
        Primitives record{vertexCount, primitiveCount, vertexType, primitiveType, indexType,
                          {},          currentWorld,   currentMaterial, pass(),      next(),
                          vertices,    indices};
        if (vertexType == video::EVT_STANDARD && vertices) {
            const auto* first = static_cast<const video::S3DVertex*>(vertices);
            record.standardVertices.assign(first, first + vertexCount);
        }
        primitives.push_back(record);
        CNullDriver::drawPrimitives(vertices, vertexCount, indices, primitiveCount, vertexType, primitiveType,
                                    indexType);
    }
    void convertToNormalMap(video::ITexture* texture, f32 amplitude) override
    {
        normalMaps.push_back({texture, amplitude});
        CNullDriver::convertToNormalMap(texture, amplitude);
    }
    video::ITexture* createDriverTexture(video::IImage* image, const char* name) override
    {
        if (!image)
            return nullptr;
        ++texturesMade;
        return new CountedTexture(image, name);
    }

private:
    static std::optional<core::recti> clipOf(const core::recti* clip)
    {
        return clip ? std::optional<core::recti>(*clip) : std::nullopt;
    }

    // Owned by the renderer list of the null driver.
    std::vector<SettableMaterialRenderer*> builtInRenderers;
    core::matrix4 currentWorld;
    video::SMaterial currentMaterial;
    u32 sequenceCounter = 0;
    bool inOneColourRect = false;
};

} // namespace ulx::test
