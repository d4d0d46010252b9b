// The programs of the built-in normal-map and parallax-map materials.
//
// Vertex inputs: v0 position, v1 normal, v2 colour, v3 texture coordinates,
// v4 tangent, v5 binormal. Vertex constants: c0-c3 the world matrix and
// c8-c11 the world-view-projection matrix, both transposed; light i at
// c(12 + 2i), its colour in c(13 + 2i) with 1/radius^2 in w; c95 = 0.5.
// Light and eye vectors travel in tangent space packed into 0..1.

#include "video/d3d9/CD3D9ShaderMaterialRenderer.h"

namespace ulx::video::d3d9programs {

// For each light, three dot products turn the vector to the light into tangent space, so the pixel
// program can compare it directly with the normal map. The squared length is kept in r3.w because
// it serves twice: for normalising the vector and for the attenuation. A light nearer than its
// radius comes out brighter than its own colour, and the colour outputs oD0 and oD1 clamp that to
// 1.
const char* const NORMAL_MAP_VS_2_LIGHTS = R"(; normal map, two point lights
vs.1.1
dcl_position v0
dcl_normal v1
dcl_color v2
dcl_texcoord0 v3
dcl_texcoord1 v4
dcl_texcoord2 v5

m4x4 oPos, v0, c8          ; position by the world-view-projection
m3x3 r5.xyz, v4, c0        ; tangent, binormal and normal into the world
m3x3 r6.xyz, v5, c0
m3x3 r7.xyz, v1, c0
m4x4 r10, v0, c0           ; world position

add r2, c12, -r10          ; light 1: vector to the light in tangent space
dp3 r8.x, r5, r2
dp3 r8.y, r6, r2
dp3 r8.z, r7, r2
dp3 r3.w, r8, r8
rsq r3.x, r3.w
mul r8.xyz, r8, r3.x
mad oT2.xyz, r8, c95, c95  ; packed
mul r3.w, r3.w, c13.w      ; attenuation 1 / sqrt(|L|^2 / radius^2)
rsq r3.w, r3.w
mul oD0.xyz, r3.w, c13

add r2, c14, -r10          ; light 2
dp3 r8.x, r5, r2
dp3 r8.y, r6, r2
dp3 r8.z, r7, r2
dp3 r3.w, r8, r8
rsq r3.x, r3.w
mul r8.xyz, r8, r3.x
mad oT3.xyz, r8, c95, c95
mul r3.w, r3.w, c15.w
rsq r3.w, r3.w
mul oD1.xyz, r3.w, c15

mov oT0.xy, v3             ; colour map and normal map coordinates
mov oT1.xy, v3
mov oD0.w, v2.w
)";

const char* const NORMAL_MAP_VS_4_LIGHTS = R"(; normal map, four point lights, colours limited to 1 (c96)
vs.1.1
dcl_position v0
dcl_normal v1
dcl_color v2
dcl_texcoord0 v3
dcl_texcoord1 v4
dcl_texcoord2 v5

m4x4 oPos, v0, c8
m3x3 r5.xyz, v4, c0
m3x3 r6.xyz, v5, c0
m3x3 r7.xyz, v1, c0
m4x4 r10, v0, c0

add r2, c12, -r10          ; light 1
dp3 r8.x, r5, r2
dp3 r8.y, r6, r2
dp3 r8.z, r7, r2
dp3 r3.w, r8, r8
rsq r3.x, r3.w
mul r8.xyz, r8, r3.x
mad oT2.xyz, r8, c95, c95
mul r3.w, r3.w, c13.w
rsq r3.w, r3.w
mul r4, r3.w, c13
min oD0.xyz, r4, c96

add r2, c14, -r10          ; light 2
dp3 r8.x, r5, r2
dp3 r8.y, r6, r2
dp3 r8.z, r7, r2
dp3 r3.w, r8, r8
rsq r3.x, r3.w
mul r8.xyz, r8, r3.x
mad oT3.xyz, r8, c95, c95
mul r3.w, r3.w, c15.w
rsq r3.w, r3.w
mul r4, r3.w, c15
min oD1.xyz, r4, c96

add r2, c16, -r10          ; light 3
dp3 r8.x, r5, r2
dp3 r8.y, r6, r2
dp3 r8.z, r7, r2
dp3 r3.w, r8, r8
rsq r3.x, r3.w
mul r8.xyz, r8, r3.x
mad oT4.xyz, r8, c95, c95
mul r3.w, r3.w, c17.w
rsq r3.w, r3.w
mul r4, r3.w, c17
min oT6.xyz, r4, c96

add r2, c18, -r10          ; light 4
dp3 r8.x, r5, r2
dp3 r8.y, r6, r2
dp3 r8.z, r7, r2
dp3 r3.w, r8, r8
rsq r3.x, r3.w
mul r8.xyz, r8, r3.x
mad oT5.xyz, r8, c95, c95
mul r3.w, r3.w, c19.w
rsq r3.w, r3.w
mul r4, r3.w, c19
min oT7.xyz, r4, c96

mov oT0.xy, v3
mov oT1.xy, v3
mov oD0.w, v2.w
)";

// The _bx2 modifier unpacks 0..1 to -1..1, so 0.5 becomes 0 and 1 stays 1. Vectors have to arrive
// packed because texcoord clamps to 0..1 in this shader version. Saturating the dot product leaves
// surfaces that face away from a light dark instead of subtracting from the other light.
const char* const NORMAL_MAP_PS_1_1 = R"(; normal map, two lights: colour map in stage 0, normal map in stage 1
ps.1.1
tex t0                     ; colour map
tex t1                     ; normal map
texcoord t2                ; light vectors, packed
texcoord t3
dp3_sat r1, t1_bx2, t2_bx2 ; normal . light 1
mul r0, v0, r1
dp3_sat r1, t1_bx2, t3_bx2 ; normal . light 2
mad r0, v1, r1, r0
mul r0.rgb, t0, r0         ; colour map lit
+mov r0.a, v0.a
)";

// Subtracting 0.5 without doubling leaves vectors at half length, which doesn't matter because nrm
// rescales them. It also repairs the shortening that interpolation between vertices causes. The w
// of c0 is the zero that cuts off negative dot products. Ambient is added before the
// multiplication by the colour map, so the texture tints it as well.
const char* const NORMAL_MAP_PS_2_0 = R"(; normal map, four lights and the ambient colour in c4
ps.2.0
def c0, -0.5, -0.5, -0.5, 0
dcl t0.xy
dcl t2.xyz
dcl t3.xyz
dcl t4.xyz
dcl t5.xyz
dcl t6.xyz
dcl t7.xyz
dcl v0
dcl v1.xyz
dcl_2d s0
dcl_2d s1

texld r0, t0, s0           ; colour map
texld r1, t0, s1           ; normal map
add r1.xyz, r1, c0
nrm r2.xyz, r1

add r3.xyz, t2, c0         ; light 1 with colour 0
nrm r4.xyz, r3
dp3 r5.x, r4, r2
max r5.x, r5.x, c0.w
mul r6.xyz, r5.x, v0

add r3.xyz, t3, c0         ; light 2 with colour 1
nrm r4.xyz, r3
dp3 r5.x, r4, r2
max r5.x, r5.x, c0.w
mad r6.xyz, r5.x, v1, r6

add r3.xyz, t4, c0         ; light 3, its colour in t6
nrm r4.xyz, r3
dp3 r5.x, r4, r2
max r5.x, r5.x, c0.w
mad r6.xyz, r5.x, t6, r6

add r3.xyz, t5, c0         ; light 4, its colour in t7
nrm r4.xyz, r3
dp3 r5.x, r4, r2
max r5.x, r5.x, c0.w
mad r6.xyz, r5.x, t7, r6

add r6.xyz, r6, c4         ; ambient
mul r0.xyz, r6, r0
mov r0.w, v0.w
mov oC0, r0
)";

// The eye vector is the vertex's world position minus c4, so it points away from the camera. It
// takes the same route as the light vectors: into tangent space, normalised, its x flipped by c96
// and packed into oT4.
const char* const PARALLAX_MAP_VS = R"(; parallax map: the two-light program and the eye vector (c4 the eye, c96 = -1, 1, 1, 1)
vs.1.1
dcl_position v0
dcl_normal v1
dcl_color v2
dcl_texcoord0 v3
dcl_texcoord1 v4
dcl_texcoord2 v5

m4x4 oPos, v0, c8
m3x3 r5.xyz, v4, c0
m3x3 r6.xyz, v5, c0
m3x3 r7.xyz, v1, c0
m4x4 r10, v0, c0

add r2, c12, -r10          ; light 1
dp3 r8.x, r5, r2
dp3 r8.y, r6, r2
dp3 r8.z, r7, r2
dp3 r3.w, r8, r8
rsq r3.x, r3.w
mul r8.xyz, r8, r3.x
mad oT2.xyz, r8, c95, c95
mul r3.w, r3.w, c13.w
rsq r3.w, r3.w
mul oD0.xyz, r3.w, c13

add r2, c14, -r10          ; light 2
dp3 r8.x, r5, r2
dp3 r8.y, r6, r2
dp3 r8.z, r7, r2
dp3 r3.w, r8, r8
rsq r3.x, r3.w
mul r8.xyz, r8, r3.x
mad oT3.xyz, r8, c95, c95
mul r3.w, r3.w, c15.w
rsq r3.w, r3.w
mul oD1.xyz, r3.w, c15

add r2, r10, -c4           ; eye vector in tangent space, x negated
dp3 r8.x, r5, r2
dp3 r8.y, r6, r2
dp3 r8.z, r7, r2
dp3 r3.w, r8, r8
rsq r3.w, r3.w
mul r8.xyz, r8, r3.w
mul r8.xyz, r8, c96
mad oT4.xyz, r8, c95, c95

mov oT0.xy, v3
mov oT1.xy, v3
mov oD0.w, v2.w
)";

// The colour map is read at coordinates that are themselves computed from a texture, so the
// program needs two phases. With the default scale of 0.02, an alpha of 0.75 unpacks to 0.5, and
// with a blue of 1 the factor is 0.01; an eye component of 0.5 then moves the coordinate by 0.005.
// An alpha of 0.5 means no shift, and lower values shift the other way.
const char* const PARALLAX_MAP_PS_1_4 = R"(; parallax map: height times normal z times c6 moves the coordinates along the eye vector
ps.1.4
texld r1, t1               ; normal map: normal and height
texcrd r4.xyz, t4          ; eye vector, packed
texcrd r2.xyz, t0          ; coordinates of the colour map
mul r3.rgb, r1_bx2.a, r1_bx2.b
mul r3.rgb, r3, c6
mad r2.rgb, r3, r4_bx2, r2
phase
texld r0, r2               ; colour map at the new coordinates
texld r1, r2               ; normal map at the new coordinates
texcrd r3.rgb, t2          ; light vectors, packed
texcrd r4.rgb, t3
dp3_sat r5, r1_bx2, r3_bx2
mul r5, v0, r5
dp3_sat r3, r1_bx2, r4_bx2
mad r5, v1, r3, r5
mul r0.rgb, r0, r5
+mov r0.a, v0.a
)";

} // namespace ulx::video::d3d9programs
