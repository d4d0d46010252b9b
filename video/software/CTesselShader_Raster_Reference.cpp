// The reference rasteriser's creation; the class is in its header.

#include "video/software/CTesselShader_Raster_Reference.h"

#include <new>

namespace ulx::video {

ITesselShader* createTesselShaderRasterReference(IDepthBuffer* depth)
{
    return new (std::nothrow) CTesselShader_Raster_Reference(depth);
}

} // namespace ulx::video
