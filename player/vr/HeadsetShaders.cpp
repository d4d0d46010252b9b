#include "player/vr/CHeadsetSupport.h"

// Each colour channel has its own tangent angles (red in the first texture
// coordinates, green in the normal, blue in the second), turned by the eye
// rotation mixed by time-warp factor (vertex alpha), projected back to the
// z = 1 plane and mapped into the eye's part of the render target. The
// vignette factor rides in the vertex red.
const char* const headsetVertexShaderGLSL = R"(#version 120
uniform vec2 EyeToSourceUVScale;
uniform vec2 EyeToSourceUVOffset;
uniform mat4 EyeRotationStart;
uniform mat4 EyeRotationEnd;
varying vec2 uvR;
varying vec2 uvG;
varying vec2 uvB;
varying float vignette;

vec2 toSource(mat3 rotation, vec2 tangent)
{
    vec3 t = rotation * vec3(tangent, 1.0);
    vec2 uv = (t.xy / t.z) * EyeToSourceUVScale + EyeToSourceUVOffset;
    return vec2(uv.x, 1.0 - uv.y);
}

void main()
{
    gl_Position = vec4(gl_Vertex.x, gl_Vertex.y, 0.0, 1.0);
    mat4 mixed = EyeRotationStart * (1.0 - gl_Color.a) + EyeRotationEnd * gl_Color.a;
    mat3 rotation = mat3(mixed[0].xyz, mixed[1].xyz, mixed[2].xyz);
    uvR = toSource(rotation, gl_MultiTexCoord0.xy);
    uvG = toSource(rotation, gl_Normal.xy);
    uvB = toSource(rotation, gl_MultiTexCoord1.xy);
    vignette = gl_Color.r;
}
)";

const char* const headsetFragmentShaderGLSL = R"(#version 120
uniform sampler2D Texture0;
varying vec2 uvR;
varying vec2 uvG;
varying vec2 uvB;
varying float vignette;

void main()
{
    float r = texture2D(Texture0, uvR).r;
    float g = texture2D(Texture0, uvG).g;
    float b = texture2D(Texture0, uvB).b;
    gl_FragColor = vec4(r * vignette, g * vignette, b * vignette, 1.0);
}
)";

// The same for Direct3D 9: start rotation in c0-c3, end in c4-c7, scale in
// c8, offset in c9. Texture v grows downwards there, so no flip. vs_1_1
// reads one constant register per instruction, so the offset goes through r6.
const char* const headsetVertexShaderAsm = R"(vs_1_1
dcl_position v0
dcl_normal v1
dcl_color v2
dcl_texcoord0 v3
dcl_texcoord1 v4
def c10, 1.0, 0.0, 0.0, 0.0
mov oPos.xy, v0.xy
mov oPos.z, c10.y
mov oPos.w, c10.x
mov r6.xy, c9.xy
sub r0.x, c10.x, v2.w
mul r1, c0, r0.x
mad r1, c4, v2.w, r1
mul r2, c1, r0.x
mad r2, c5, v2.w, r2
mul r3, c2, r0.x
mad r3, c6, v2.w, r3
mov r4.xy, v3.xy
mov r4.z, c10.x
dp3 r5.x, r1, r4
dp3 r5.y, r2, r4
dp3 r5.z, r3, r4
rcp r5.z, r5.z
mul r5.xy, r5.xy, r5.z
mad oT0.xy, r5.xy, c8.xy, r6.xy
mov r4.xy, v1.xy
dp3 r5.x, r1, r4
dp3 r5.y, r2, r4
dp3 r5.z, r3, r4
rcp r5.z, r5.z
mul r5.xy, r5.xy, r5.z
mad oT1.xy, r5.xy, c8.xy, r6.xy
mov r4.xy, v4.xy
dp3 r5.x, r1, r4
dp3 r5.y, r2, r4
dp3 r5.z, r3, r4
rcp r5.z, r5.z
mul r5.xy, r5.xy, r5.z
mad oT2.xy, r5.xy, c8.xy, r6.xy
mov oD0, v2.x
)";

const char* const headsetPixelShaderAsm = R"(ps_2_0
dcl_2d s0
dcl t0.xy
dcl t1.xy
dcl t2.xy
dcl v0
def c0, 1.0, 0.0, 0.0, 0.0
texld r0, t0, s0
texld r1, t1, s0
texld r2, t2, s0
mov r3.x, r0.x
mov r3.y, r1.y
mov r3.z, r2.z
mul r3.xyz, r3, v0.x
mov r3.w, c0.x
mov oC0, r3
)";
