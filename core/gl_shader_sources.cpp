// The ten shader sources. The texts keep to what GLSL ES 3.00 and GLSL 1.50
// both accept: in/out variables, texture(), and the fragment output
// f_fragcolor. Bone indices are clamped into the bone arrays, and the
// reconstructed normal components never take the square root of a negative.
#include "core/gl_shader_sources.h"

#include <cstring>

namespace {

#define TQ_SHADER_HEAD "#version 300 es\n//#version 150\n#define MAX_BONE 32\n"
#define TQ_FRAGMENT_HEAD TQ_SHADER_HEAD "#ifdef GL_ES\nprecision mediump float;\n#endif\n"

// Fog of programs 1, 3 and 5: e^(-density * z) of the eye distance along the view.
#define TQ_FOG                                                                   \
    "uniform vec3 u_fog_color;\n"                                                \
    "uniform float u_fog_density;\n"                                             \
    "vec4 apply_fog(vec4 colour) {\n"                                            \
    "    float z = gl_FragCoord.z / gl_FragCoord.w;\n"                           \
    "    float f = clamp(exp2(-1.4426950408889634 * u_fog_density * z), 0.0, 1.0);\n" \
    "    colour.rgb = u_fog_color * (1.0 - f) + colour.rgb * f;\n"               \
    "    return colour;\n"                                                       \
    "}\n"

// The normal-mapped tangent frame of programs 2 and 3.
#define TQ_MAPPED_NORMAL                                                         \
    "uniform sampler2D u_nmap;\n"                                                \
    "in vec2 v_uv;\n"                                                            \
    "in vec3 v_normal;\n"                                                        \
    "in vec3 v_tangent;\n"                                                       \
    "in vec3 v_viewer;\n"                                                        \
    "vec3 mapped_normal() {\n"                                                   \
    "    vec3 nf = normalize(v_normal);\n"                                       \
    "    vec3 tf = normalize(v_tangent - nf * dot(nf, v_tangent));\n"            \
    "    vec3 bf = cross(nf, tf);\n"                                             \
    "    vec3 m = texture(u_nmap, v_uv).rgb * 2.0 - 1.0;\n"                      \
    "    return normalize(mat3(tf, bf, nf) * m);\n"                              \
    "}\n"

const char kUnlitVertex[] = TQ_SHADER_HEAD
    "in vec4 vattr_position;\n"
    "in vec4 vattr_color;\n"
    "in vec4 vattr_texcoord;\n"
    "uniform mat4 u_projection;\n"
    "uniform mat4 u_modelview;\n"
    "uniform mat4 u_texture0;\n"
    "out vec4 v_color;\n"
    "out vec2 v_uv;\n"
    "void main() {\n"
    "    v_color = vattr_color;\n"
    "    v_uv = (u_texture0 * vattr_texcoord).st;\n"
    "    gl_Position = u_projection * (u_modelview * vattr_position);\n"
    "}\n";

const char kUnlitFragment[] = TQ_FRAGMENT_HEAD
    "uniform sampler2D u_tex;\n"
    TQ_FOG
    "in vec4 v_color;\n"
    "in vec2 v_uv;\n"
    "out vec4 f_fragcolor;\n"
    "void main() {\n"
    "    f_fragcolor = apply_fog(v_color * texture(u_tex, v_uv));\n"
    "}\n";

// Shared by norm_env and norm_spec_lit. With u_nbones 0 the vertex is used as
// it is; otherwise all four influences are summed (unused ones weigh 0).
const char kSkinnedVertex[] = TQ_SHADER_HEAD
    "in vec3 vattr_position;\n"
    "in vec3 vattr_normal;\n"
    "in vec3 vattr_tangent;\n"
    "in vec2 vattr_texcoord;\n"
    "in vec4 vattr_weights;\n"
    "in vec4 vattr_bones;\n"
    "uniform int u_nbones;\n"
    "uniform vec3 u_bone_c[MAX_BONE];\n"
    "uniform vec3 u_bone_t[MAX_BONE];\n"
    "uniform mat3 u_bone_r[MAX_BONE];\n"
    "uniform mat4 u_projection;\n"
    "uniform mat4 u_modelview;\n"
    "out vec2 v_uv;\n"
    "out vec3 v_normal;\n"
    "out vec3 v_tangent;\n"
    "out vec3 v_viewer;\n"
    "void main() {\n"
    "    v_uv = vattr_texcoord;\n"
    "    mat3 r = mat3(u_modelview);\n"
    "    if (u_nbones == 0) {\n"
    "        v_normal = normalize(r * vattr_normal);\n"
    "        v_tangent = normalize(r * vattr_tangent);\n"
    "        vec4 e = u_modelview * vec4(vattr_position, 1.0);\n"
    "        v_viewer = e.xyz / e.w;\n"
    "        gl_Position = u_projection * e;\n"
    "    } else {\n"
    "        vec3 v = vec3(0.0);\n"
    "        vec3 n = vec3(0.0);\n"
    "        vec3 t = vec3(0.0);\n"
    "        for (int i = 0; i < 4; ++i) {\n"
    "            float w = vattr_weights[i];\n"
    "            int b = int(clamp(vattr_bones[i], 0.0, float(MAX_BONE - 1)));\n"
    "            mat3 br = u_bone_r[b];\n"
    "            v += (br * (vattr_position - u_bone_c[b]) + u_bone_t[b]) * w;\n"
    "            n += (br * vattr_normal) * w;\n"
    "            t += (br * vattr_tangent) * w;\n"
    "        }\n"
    "        vec4 e = u_modelview * vec4(v, 1.0);\n"
    "        v_viewer = e.xyz;\n"
    "        v_normal = normalize(r * n);\n"
    "        v_tangent = normalize(r * t);\n"
    "        gl_Position = u_projection * e;\n"
    "    }\n"
    "}\n";

// Environment reflection: the reflected view ray picks a texel of a
// latitude-longitude style map (acos(v.y) / 2pi from the centre).
const char kNormEnvFragment[] = TQ_FRAGMENT_HEAD
    "uniform mat3 u_envmat;\n"
    "uniform sampler2D u_tex;\n"
    "uniform vec3 u_specular_color;\n"
    TQ_MAPPED_NORMAL
    "out vec4 f_fragcolor;\n"
    "void main() {\n"
    "    vec3 n = mapped_normal();\n"
    "    vec3 v = normalize(u_envmat * reflect(v_viewer, n));\n"
    "    vec2 e = normalize(v.xz) * acos(v.y) * 0.15915494309189535 + 0.5;\n"
    "    f_fragcolor = texture(u_tex, e) * vec4(u_specular_color, 1.0);\n"
    "}\n";

// Lit, textured and specular-mapped; alpha below 0.75 is cut out. A specular
// alpha of 1 (the blank texture) hands the exponent to u_shininess.
const char kNormSpecLitFragment[] = TQ_FRAGMENT_HEAD
    "uniform sampler2D u_tex;\n"
    "uniform sampler2D u_smap;\n"
    TQ_FOG
    "uniform vec3 u_light_position;\n"
    "uniform vec4 u_ambient;\n"
    "uniform vec3 u_diffuse;\n"
    "uniform float u_shininess;\n"
    "uniform vec3 u_specular_color;\n"
    TQ_MAPPED_NORMAL
    "out vec4 f_fragcolor;\n"
    "void main() {\n"
    "    vec3 n = mapped_normal();\n"
    "    vec3 l = u_light_position;\n"
    "    float d = dot(n, l);\n"
    "    float r = max(dot(reflect(normalize(v_viewer), n), l), 0.0);\n"
    "    if (d < 0.0) {\n"
    "        d = 0.0;\n"
    "        r = 0.0;\n"
    "    }\n"
    "    vec4 colour = u_ambient;\n"
    "    colour.rgb += u_diffuse * d;\n"
    "    colour *= texture(u_tex, v_uv);\n"
    "    if (colour.a < 0.75)\n"
    "        discard;\n"
    "    vec4 s = texture(u_smap, v_uv);\n"
    "    s.rgb *= u_specular_color;\n"
    "    float e = s.a * 128.0 + 0.125;\n"
    "    if (e >= 127.875)\n"
    "        e = u_shininess;\n"
    "    colour.rgb += s.rgb * pow(r, e);\n"
    "    f_fragcolor = apply_fog(colour);\n"
    "}\n";

const char kTerrainNormalsVertex[] = TQ_SHADER_HEAD
    "in vec4 vattr_position;\n"
    "in vec4 vattr_texcoord;\n"
    "uniform mat4 u_projection;\n"
    "uniform mat4 u_modelview;\n"
    "uniform mat4 u_texture1;\n"
    "out vec2 v_base_uv;\n"
    "out vec2 v_detail_uv;\n"
    "void main() {\n"
    "    vec4 q = u_texture1 * vattr_position;\n"
    "    v_base_uv = q.xy / q.w;\n"
    "    v_detail_uv = vattr_texcoord.st;\n"
    "    gl_Position = u_projection * (u_modelview * vattr_position);\n"
    "}\n";

// Renders the ground normal texture: the detail normal map, turned to follow
// the detail texture's direction on screen, bent onto the base normal. Output
// (x, length, z) packed into 0..1, x and z kept inside 126/128.
const char kTerrainNormalsFragment[] = TQ_FRAGMENT_HEAD
    "uniform sampler2D u_tex;\n"
    "uniform sampler2D u_base;\n"
    "in vec2 v_base_uv;\n"
    "in vec2 v_detail_uv;\n"
    "out vec4 f_fragcolor;\n"
    "void main() {\n"
    "    vec2 a = normalize(vec2(dFdx(v_detail_uv.s), -dFdy(v_detail_uv.s)));\n"
    "    mat2 turn = mat2(a, vec2(-a.y, a.x));\n"
    "    vec4 c = texture(u_tex, v_detail_uv);\n"
    "    vec3 m = vec3(c.r, c.b, c.g) * 2.0 - 1.0;\n"
    "    m.x = -m.x;\n"
    "    m.xz = m.xz * turn;\n"
    "    vec3 g = texture(u_base, v_base_uv).rgb;\n"
    "    float len = g.g;\n"
    "    vec3 r1 = g * 2.0 - 1.0;\n"
    "    r1.y = sqrt(max(1.0 - r1.z * r1.z - r1.x * r1.x, 0.0));\n"
    "    vec3 r2 = normalize(cross(vec3(1.0, 0.0, 0.0), r1));\n"
    "    vec3 r0 = normalize(cross(r1, r2));\n"
    "    vec3 n = normalize(mat3(r0, r1, r2) * m);\n"
    "    if (n.x * n.x + n.z * n.z > (126.0 / 128.0) * (126.0 / 128.0)) {\n"
    "        n.y = 0.0;\n"
    "        n = normalize(n) * (126.0 / 128.0);\n"
    "    }\n"
    "    f_fragcolor = vec4((n.x + 1.0) / 2.0, len, (n.z + 1.0) / 2.0, c.a);\n"
    "}\n";

// The model-view's 3x3 goes to the fragment stage as an interpolated matrix
// so that it arrives in medium precision on OpenGL ES.
const char kTerrainVertex[] = TQ_SHADER_HEAD
    "in vec4 vattr_position;\n"
    "in vec4 vattr_texcoord;\n"
    "uniform mat4 u_projection;\n"
    "uniform mat4 u_modelview;\n"
    "out vec2 v_uv;\n"
    "out vec3 v_viewer;\n"
    "out mat3 v_normal_matrix;\n"
    "void main() {\n"
    "    v_uv = vattr_texcoord.st;\n"
    "    vec4 e = u_modelview * vattr_position;\n"
    "    v_viewer = e.xyz / e.w;\n"
    "    v_normal_matrix = mat3(u_modelview);\n"
    "    gl_Position = u_projection * e;\n"
    "}\n";

// Ground lighting from the rendered ground textures: normal (x, length, z),
// colour, and specular (strength in r, exponent in g).
const char kTerrainFragment[] = TQ_FRAGMENT_HEAD
    "uniform sampler2D u_tex;\n"
    "uniform sampler2D u_nmap;\n"
    "uniform sampler2D u_smap;\n"
    TQ_FOG
    "uniform vec3 u_light_position;\n"
    "uniform vec4 u_ambient;\n"
    "uniform vec3 u_diffuse;\n"
    "uniform vec3 u_specular_color;\n"
    "in vec2 v_uv;\n"
    "in vec3 v_viewer;\n"
    "in mat3 v_normal_matrix;\n"
    "out vec4 f_fragcolor;\n"
    "void main() {\n"
    "    vec3 g = texture(u_nmap, v_uv).rgb;\n"
    "    float len = g.g;\n"
    "    vec3 n = g * 2.0 - 1.0;\n"
    "    n.y = sqrt(max(1.0 - n.z * n.z - n.x * n.x, 0.0));\n"
    "    n = normalize(v_normal_matrix * n);\n"
    "    vec3 l = u_light_position;\n"
    "    float d = dot(n, l);\n"
    "    float r = max(dot(reflect(normalize(v_viewer), n), l), 0.0);\n"
    "    if (d < 0.0) {\n"
    "        d = 0.0;\n"
    "        r = 0.0;\n"
    "    }\n"
    "    vec4 colour = u_ambient;\n"
    "    colour.rgb += u_diffuse * d * len;\n"
    "    colour *= texture(u_tex, v_uv);\n"
    "    vec4 s = texture(u_smap, v_uv);\n"
    "    colour.rgb += s.r * u_specular_color * pow(r, s.g * 128.0 + 0.125) * len;\n"
    "    f_fragcolor = apply_fog(colour);\n"
    "}\n";

constexpr char kEsHead[] = "#version 300 es\n//";
constexpr size_t kEsHeadLength = sizeof kEsHead - 1; // 18

} // namespace

const shader_source_pair kShaderSources[6] = {
    {nullptr, nullptr, nullptr},
    {"unlit", kUnlitVertex, kUnlitFragment},
    {"norm_env", kSkinnedVertex, kNormEnvFragment},
    {"norm_spec_lit", kSkinnedVertex, kNormSpecLitFragment},
    {"terrain_normals", kTerrainNormalsVertex, kTerrainNormalsFragment},
    {"terrain", kTerrainVertex, kTerrainFragment},
};

const char* shader_source_for_dialect(const char* source, int is_es)
{
    if (!is_es && strncmp(source, kEsHead, kEsHeadLength) == 0)
        return source + kEsHeadLength;
    return source;
}
