// Slip Away. The renderer's GLSL ES 3.00 shaders (internal to platform/render). The version
// line is added when compiling (after it, for the lit program of the screen outline path, the line
// "#define SCREEN_OUTLINE"); the bodies are also valid GLSL 3.30 core (precision qualifiers are
// accepted there), so a desktop GL 3.3 build only swaps that line.
#pragma once

namespace platform::shaders {

// Both lit shaders have to be compiled with the same SCREEN_OUTLINE setting, since the outputs
// here and the inputs of the fragment shader change names and packing together. That setting also
// changes the meaning of v_params.x: it carries i_outline.a, which the fragment shader stores as
// ink, instead of the outline width. The four i_model vectors are the columns of the matrix, so a
// translation sits in i_model3. The normal leaves here at whatever length the matrix gives it; the
// fragment shader normalizes it after interpolation. kOutlineVertex reads the same locations, so a
// renumbering must be made in both.
inline constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec3 a_outlineNormal;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in vec4 i_model0;
layout(location = 5) in vec4 i_model1;
layout(location = 6) in vec4 i_model2;
layout(location = 7) in vec4 i_model3;
layout(location = 8) in vec4 i_color;
layout(location = 9) in vec4 i_outline;
layout(location = 10) in vec4 i_color2;
layout(location = 11) in vec4 i_params;  // x: outline [px], y: opacity, z: stripe length
layout(location = 12) in vec3 i_normal0;  // the inverse transpose of the model's 3 x 3 part
layout(location = 13) in vec3 i_normal1;
layout(location = 14) in vec3 i_normal2;
uniform mat4 u_viewProj;
#ifdef SCREEN_OUTLINE
// The same values in fewer outputs: a software driver sets up and bins each output of each
// triangle on the calling thread, four channels to an output however many are used.
out vec4 v_normalU;  // xyz: the normal, w: u
out vec4 v_worldV;   // xyz: the world position, w: v
#else
out vec3 v_normal;
out vec3 v_world;
out vec2 v_uv;
#endif
// What is the same over a whole copy is not interpolated (flat: cheaper for software drivers).
flat out vec4 v_color;
flat out vec4 v_color2;
// y: opacity, z: stripe length, w: the copy's id in the frame (the screen outline's); x: with
// the screen outline the copy's ink (the outline's reach and colour, as the edge pass reads them)
flat out vec4 v_params;
void main() {
  mat4 model = mat4(i_model0, i_model1, i_model2, i_model3);
  vec4 world = model * vec4(a_position, 1.0);
  mat3 normalMatrix = mat3(i_normal0, i_normal1, i_normal2);
  v_color = i_color;
#ifdef SCREEN_OUTLINE
  v_normalU = vec4(normalMatrix * a_normal, a_uv.x);
  v_worldV = vec4(world.xyz, a_uv.y);
  v_params = vec4(i_outline.a, i_params.yzw);
#else
  v_normal = normalMatrix * a_normal;
  v_world = world.xyz;
  v_uv = a_uv;
  v_params = i_params;
#endif
  v_color2 = i_color2;
  gl_Position = u_viewProj * world;
}
)";

inline constexpr const char* kLitFragment = R"(
precision highp float;
precision highp int;
uniform int u_kind;          // 0 toon, 1 unlit, 2 face, 3 sprite, 4 flag
uniform int u_hasTex0;
uniform sampler2D u_tex0;    // _MainTex, or the eyes of a face
uniform sampler2D u_tex1;    // the mouth of a face
uniform vec3 u_sunDir;       // the way the light travels
uniform vec3 u_sunColor;     // times its intensity
uniform float u_shadowStrength;
uniform vec3 u_skyTop;
uniform vec3 u_skyBottom;
uniform vec3 u_cameraPos;
#ifdef SCREEN_OUTLINE
in vec4 v_normalU;
in vec4 v_worldV;
#define v_normal v_normalU.xyz
#define v_world v_worldV.xyz
#define v_uv vec2(v_normalU.w, v_worldV.w)
#else
in vec3 v_normal;
in vec3 v_world;
in vec2 v_uv;
#endif
flat in vec4 v_color;
flat in vec4 v_color2;
flat in vec4 v_params;
layout(location = 0) out vec4 o_color;  // located: with the screen outline's there are two
#ifdef SCREEN_OUTLINE
// What the edge pass reads of the pixel, in one target of 8 bits a channel (the format software
// drivers write and read fastest): its distance along the view (r, g: high and low byte,
// u_depthScale steps a unit; 65535: nothing), the copy's id (b: 1..255; 0: nothing) and its ink
// (a: 64 times how far its outline reaches, 0 to neither of the edge pass's taps, 1 to the near
// one, 2 to both; plus its colour's place in the frame's palette; 0: not outlined).
uniform int u_outlined;
uniform float u_depthScale;
layout(location = 1) out vec4 o_info;
#endif
void main() {
#ifdef SCREEN_OUTLINE
  float steps = floor(clamp(u_depthScale / gl_FragCoord.w, 0.0, 65534.0));
  float high = floor(steps / 256.0);
  o_info = vec4(high, steps - high * 256.0, v_params.w, u_outlined == 1 ? v_params.x : 0.0) / 255.0;
#endif
  vec4 base = v_color;
  if (v_params.z > 0.0 && fract(v_uv.y / v_params.z) >= 0.5) base = v_color2;
  if (u_kind == 2) {
    vec4 eyes = texture(u_tex0, v_uv);
    vec4 mouth = texture(u_tex1, v_uv);
    if (max(eyes.a, mouth.a) < 0.5) discard;
    o_color = vec4(mix(mix(base.rgb, mouth.rgb, mouth.a), eyes.rgb, eyes.a), 1.0);
    return;
  }
  if (u_hasTex0 == 1) base *= texture(u_tex0, v_uv);
  if (u_kind == 3) {
    if (base.a < 0.5) discard;
    o_color = vec4(base.rgb, 1.0);
    return;
  }
  if (u_kind == 1) {
    o_color = base;
    return;
  }
  vec3 n = normalize(v_normal);
  float ndl = dot(n, -u_sunDir);
  // Three flat bands, darker with the sun's shadow strength.
  float band = ndl > 0.3 ? 1.0 : (ndl > -0.15 ? 0.76 : 0.6);
  float light = clamp(1.0 - (1.0 - band) * (0.4 + u_shadowStrength), 0.2, 1.0);
  vec3 ambient = mix(u_skyBottom, u_skyTop, n.y * 0.5 + 0.5);
  vec3 tint = mix(u_sunColor, ambient * 1.1, (1.0 - light) * 0.7);
  vec3 c = base.rgb * tint * light;
  vec3 view = normalize(u_cameraPos - v_world);
  float rim = pow(1.0 - max(dot(n, view), 0.0), 4.0);
  c += vec3(rim * 0.12 * step(0.0, ndl));
  float alpha = u_kind == 4 ? base.a * v_params.y : base.a;
  o_color = vec4(c, alpha);
}
)";

// The outline: the back faces of the mesh pushed out along the smoothed normals by a constant
// width on screen, in "_OutlineColor" (drawn with front faces culled).
inline constexpr const char* kOutlineVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec3 a_outlineNormal;
layout(location = 4) in vec4 i_model0;
layout(location = 5) in vec4 i_model1;
layout(location = 6) in vec4 i_model2;
layout(location = 7) in vec4 i_model3;
layout(location = 9) in vec4 i_outline;
layout(location = 11) in vec4 i_params;
layout(location = 12) in vec3 i_normal0;
layout(location = 13) in vec3 i_normal1;
layout(location = 14) in vec3 i_normal2;
uniform mat4 u_viewProj;
uniform vec2 u_viewport;
flat out vec3 v_color;
void main() {
  mat4 model = mat4(i_model0, i_model1, i_model2, i_model3);
  vec4 clip = u_viewProj * (model * vec4(a_position, 1.0));
  vec3 n = mat3(i_normal0, i_normal1, i_normal2) * a_outlineNormal;
  vec2 dir = (u_viewProj * vec4(n, 0.0)).xy;
  float len = length(dir);
  if (len > 1e-6) clip.xy += dir / len * i_params.x * 2.0 / u_viewport * clip.w;
  v_color = i_outline.rgb;
  gl_Position = clip;
}
)";

// The vertex stage hands over only the rgb of i_outline, so this outline is opaque whatever its
// alpha holds; the screen outline path uses that alpha for ink instead. The input is flat on both
// sides and must stay so, as GLSL ES wants the qualifiers of the two stages to match.
inline constexpr const char* kOutlineFragment = R"(
precision highp float;
flat in vec3 v_color;
out vec4 o_color;
void main() { o_color = vec4(v_color, 1.0); }
)";

// The screen outline: a pixel takes the outline colour of the nearest outlined copy whose pixels
// lie within its outline width of it, when that copy is another than the pixel's own and nearer
// by more than u_gap steps plus u_gapPerStep of the pixel's own distance (so that where two
// meshes of a character meet, at one depth, no line is drawn). Drawn with the sky's vertex shader
// over the frame's colour; every other pixel is left as it is.
inline constexpr const char* kEdgeFragment = R"(
precision highp float;
precision highp int;
uniform sampler2D u_info;
uniform int u_near;          // [px] the nearer taps: half the widest outline of the frame (1 at least)
uniform int u_far;           // [px] the farther: the widest outline, rounded down (2 at least)
uniform float u_gap;
uniform float u_gapPerStep;
uniform vec3 u_palette[64];  // the frame's outline colours
out vec4 o_color;
ivec2 p;
ivec2 last;
float hereId;
float nearest;
float best;  // the ink of the nearest outlined copy met, times 255
bool found;
// `reach`: how far an outline must reach to be met there (1: the near taps, 2: the far ones).
void tap(ivec2 o, float reach) {
  vec4 q = texelFetch(u_info, clamp(p + o, ivec2(0), last), 0);
  float depth = dot(q.rg, vec2(65280.0, 255.0));
  float ink = floor(q.a * 255.0 + 0.5);
  if (q.b != hereId && depth < nearest && ink >= reach * 64.0) {
    nearest = depth;
    best = ink;
    found = true;
  }
}
void main() {
  p = ivec2(gl_FragCoord.xy);
  last = textureSize(u_info, 0) - 1;
  vec4 here = texelFetch(u_info, p, 0);
  hereId = here.b;
  float depth = dot(here.rg, vec2(65280.0, 255.0));
  nearest = depth - u_gap - u_gapPerStep * depth;
  found = false;
  best = 0.0;
  // Across and along only: for a straight edge at any slant a tap off the axes within the same
  // distance would reach no farther than these do (only into sharp corners). A fixed set (no
  // loop): software GL in browsers runs a loop here many times slower.
  tap(ivec2(u_near, 0), 1.0); tap(ivec2(-u_near, 0), 1.0); tap(ivec2(0, u_near), 1.0); tap(ivec2(0, -u_near), 1.0);
  tap(ivec2(u_far, 0), 2.0); tap(ivec2(-u_far, 0), 2.0); tap(ivec2(0, u_far), 2.0); tap(ivec2(0, -u_far), 2.0);
  if (!found) discard;
  o_color = vec4(u_palette[int(mod(best, 64.0))], 1.0);
}
)";

// Needs no vertex buffer: drawn as one triangle of three vertices, the ids 0, 1 and 2 give the
// corners (-1, -1), (3, -1) and (-1, 3), which cover the whole screen without a diagonal seam. v_y
// runs from 0 at the bottom edge to 1 at the top; its value of 2 at the third corner lies off
// screen. With z equal to w the depth is 1, the far plane, so a strict less test against a buffer
// cleared to 1 would reject it. The edge and copy shaders use only the coverage and ignore v_y.
inline constexpr const char* kSkyVertex = R"(
out float v_y;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  v_y = p.y * 0.5 + 0.5;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// With a middle colour the gradient is two halves that meet at u_middle when y is 0.5, so there is
// no step between them: y = 0.25 is halfway from bottom to middle, y = 0.75 halfway from middle to
// top. Without one, u_middle is not used. The clamp keeps mix from running past the end colours,
// and the alpha is 1 whatever the uniforms hold.
inline constexpr const char* kSkyFragment = R"(
precision highp float;
precision highp int;
uniform vec4 u_top;
uniform vec4 u_middle;
uniform vec4 u_bottom;
uniform int u_hasMiddle;
in float v_y;
out vec4 o_color;
void main() {
  float y = clamp(v_y, 0.0, 1.0);
  vec4 c = u_hasMiddle == 1
      ? (y > 0.5 ? mix(u_middle, u_top, (y - 0.5) * 2.0) : mix(u_bottom, u_middle, y * 2.0))
      : mix(u_bottom, u_top, y);
  o_color = vec4(c.rgb, 1.0);
}
)";

// The quad lies flat in the world's xz plane at the height of the centre, so it does not follow
// sloping ground. A centre of (2, 0, 3) with radius 0.5 puts corner (1, -1) at (2.5, 0, 2.5). The
// corner is passed on unscaled, so the fragment shader measures distance in radii and its fade is
// the same for every size.
inline constexpr const char* kShadowVertex = R"(
layout(location = 0) in vec2 a_corner;      // -1..1
layout(location = 1) in vec4 i_centreRadius;
layout(location = 2) in float i_alpha;
uniform mat4 u_viewProj;
out vec2 v_local;
out float v_alpha;
void main() {
  v_local = a_corner;
  v_alpha = i_alpha;
  vec3 p = i_centreRadius.xyz + vec3(a_corner.x, 0.0, a_corner.y) * i_centreRadius.w;
  gl_Position = u_viewProj * vec4(p, 1.0);
}
)";

// Full strength up to 0.3 of the radius, then a smooth fall to nothing at 1; at d = 0.65 half of
// v_alpha is left. The quad's corners reach d = 1.41, where the alpha is 0 and the pixel is
// dropped, which turns the square into a disc. The colour is not multiplied by the alpha, so it is
// meant for straight alpha blending.
inline constexpr const char* kShadowFragment = R"(
precision highp float;
precision highp int;
uniform vec3 u_shadowColor;
in vec2 v_local;
in float v_alpha;
out vec4 o_color;
void main() {
  float d = length(v_local);
  float a = v_alpha * (1.0 - smoothstep(0.3, 1.0, d));
  if (a <= 0.0) discard;
  o_color = vec4(u_shadowColor, a);
}
)";

// The quad is built in the camera's plane from u_camRight and u_camUp, which should be
// perpendicular unit vectors or the particle is stretched or skewed. The size is the full height
// and the aspect scales the width: size 2 with aspect 0.5 is 1 wide and 2 high. The aspect is
// applied before the rotation, so the shape turns as a whole; applied after it, the particle would
// shear as it turns. A positive angle turns it from right towards up.
inline constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec2 a_corner;        // -1..1
layout(location = 1) in vec4 i_positionSize;  // world position, size
layout(location = 2) in vec4 i_color;
layout(location = 3) in vec4 i_params;        // x: rotation [rad], y: aspect (w / h), zw: unused
uniform mat4 u_viewProj;
uniform vec3 u_camRight;
uniform vec3 u_camUp;
out vec2 v_uv;
out vec4 v_color;
void main() {
  float c = cos(i_params.x), s = sin(i_params.x);
  vec2 q = vec2(a_corner.x * i_params.y, a_corner.y) * 0.5 * i_positionSize.w;
  q = vec2(q.x * c - q.y * s, q.x * s + q.y * c);
  vec3 p = i_positionSize.xyz + u_camRight * q.x + u_camUp * q.y;
  v_uv = a_corner * 0.5 + 0.5;
  v_color = i_color;
  gl_Position = u_viewProj * vec4(p, 1.0);
}
)";

// The cut at 0.003 is below one step of an 8-bit channel (1 / 255 is about 0.0039), so the dropped
// pixels would hardly show. It tests the product: a texture alpha of 0.5 under a colour alpha of
// 0.004 gives 0.002 and is dropped. The colour goes out without being multiplied by its alpha.
inline constexpr const char* kParticleFragment = R"(
precision highp float;
precision highp int;
uniform sampler2D u_tex;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() {
  vec4 c = v_color * texture(u_tex, v_uv);
  if (c.a <= 0.003) discard;
  o_color = c;
}
)";

// The finished frame onto the window, pixel for pixel (drawn with the sky's vertex shader).
inline constexpr const char* kCopyFragment = R"(
precision highp float;
uniform sampler2D u_frame;
out vec4 o_color;
void main() { o_color = vec4(texelFetch(u_frame, ivec2(gl_FragCoord.xy), 0).rgb, 1.0); }
)";

// Positions are in the units of u_screen with the origin at the lower left and y upwards: on an
// 800 x 600 screen (400, 150) becomes (0, -0.5). Neither side of u_screen may be 0. The half size
// and shape are interpolated like the rest, so all vertices of one shape must carry the same
// values; only a_local is meant to vary, as the offset from the shape's centre.
inline constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_local;
layout(location = 4) in vec2 a_halfSize;
layout(location = 5) in vec4 a_shape;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
out vec2 v_local;
out vec2 v_halfSize;
out vec4 v_shape;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_local = a_local;
  v_halfSize = a_halfSize;
  v_shape = a_shape;
  gl_Position = vec4(a_position / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// v_shape.x picks the look: 1 a rounded box, 2 a tinted texture, 3 coverage from the red channel,
// 4 a colour with a round hole of radius y; other values stay plain. The box uses a signed
// distance with an edge one unit wide: for half size (50, 20) and radius 8, the point (50, 0) has
// d = 0 and half alpha. The radial fill applies on top of each look while z is below 1.5, so a
// larger z turns it off. The size of w sets the origin (1 down, 2 right, 3 up, 4 left), its sign
// the direction. With w = 3 and z = 0.25, point (1, 1) gives t = 0.125 and stays, (1, -1) gives
// 0.375 and goes.
inline constexpr const char* kUiFragment = R"(
precision highp float;
precision highp int;
uniform sampler2D u_tex;
in vec2 v_uv;
in vec4 v_color;
in vec2 v_local;
in vec2 v_halfSize;
in vec4 v_shape;
out vec4 o_color;
void main() {
  int shade = int(v_shape.x + 0.5);
  vec4 c = v_color;
  if (shade == 2) {
    c *= texture(u_tex, v_uv);
  } else if (shade == 3) {
    c.a *= texture(u_tex, v_uv).r;
  } else if (shade == 4) {
    c.a *= clamp(length(v_local) - v_shape.y + 0.5, 0.0, 1.0);
  } else if (shade == 1) {
    float r = min(v_shape.y, min(v_halfSize.x, v_halfSize.y));
    vec2 q = abs(v_local) - v_halfSize + vec2(r);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    c.a *= clamp(0.5 - d, 0.0, 1.0);
  }
  if (v_shape.z < 1.5) {
    // Radial fill: the angle clockwise from up, measured from the origin side.
    float origin = 3.14159265 - (abs(v_shape.w) - 1.0) * 1.57079633;
    float theta = atan(v_local.x, v_local.y);
    float t = mod(v_shape.w > 0.0 ? theta - origin : origin - theta, 6.28318531) / 6.28318531;
    if (t > v_shape.z) discard;
  }
  if (c.a <= 0.0) discard;
  o_color = c;
}
)";

}  // namespace platform::shaders
