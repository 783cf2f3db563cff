/*
 * Turns a shader description into vertex and fragment GLSL text plus the constants, semantics and
 * vertex streams that bind to it. Load takes one of two routes: explicit code from a resource
 * entry, or, when the entry has samplers, a fixed-function description translated into defines
 * that switch parts of two built-in shader texts on. Either way each buffer holds its defines
 * first and its code after, and the end of the defines is remembered so AddVSDefine and
 * AddFSDefine can still insert there. Load resets both buffers, so extra defines belong after it,
 * and ComputeID belongs after them because it hashes the finished texts.
 */
#include "gal/CPPProgramDesc.h"

#include <cstdio>
#include <cstring>

#include "gal/base/ResReaders.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/CTextureBase.h"
#include "gal/galGID.h"
#include "krt/io/CFileSystem.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/streams/Streams.h"
#include "res/resFileId.h"

namespace vdl {
namespace gal {

const char UBERSHADER_11_VS[] =
    "//VS\n"
    "#define TEXGEN_NONE 0\n"
    "#define TEXGEN_SPHERE 1\n"
    "#ifndef T0_TEXGEN\n"
    "#define T0_TEXGEN TEXGEN_NONE\n"
    "#endif\n"
    "#ifndef T1_TEXGEN\n"
    "#define T1_TEXGEN TEXGEN_NONE\n"
    "#endif\n"
    "uniform mat4 g_mWorld2View;\n"
    "uniform mat4 g_mObj2World;\n"
    "uniform mat4 g_mWorld2Cam;\n"
    "uniform mat4 g_mSkinPal[32];\n"
    "uniform float g_fUOffset0;\n"
    "uniform float g_fVOffset0;\n"
    "uniform float g_fUOffset1;\n"
    "uniform float g_fVOffset1;\n"
    "uniform float g_fFogStart;\n"
    "uniform float g_fFogEnd;\n"
    "uniform float g_fFogDensity;\n"
    "attribute vec3 g_vPosData;\n"
    "attribute vec4 g_vColor0Data;\n"
    "attribute vec2 g_vTexUV0Data;\n"
    "attribute vec2 g_vTexUV1Data;\n"
    "attribute vec3 g_vNormalData;\n"
    "attribute vec3 g_vBiTangentData;\n"
    "attribute vec3 g_vTangentData;\n"
    "attribute vec4 g_vBones;\n"
    "attribute vec4 g_vWeights;\n"
    "varying vec2 vp_vT0;\n"
    "varying vec2 vp_vT1;\n"
    "varying vec4 vp_vColor;\n"
    "varying float vp_fFog;\n"
    "vec3 T0Data;\n"
    "vec3 T1Data;\n"
    "vec3 PosData;\n"
    "vec3 NormalData;\n"
    "vec3 TangentData;\n"
    "vec3 BiTangentData;\n"
    "float FOG_EXP(float d, float c, float s, float e) { return exp(-d * c); }\n"
    "float FOG_EXP2(float d, float c, float s, float e) { float x = d * c; return exp(-(x * x)); }\n"
    "float FOG_LINEAR(float d, float c, float s, float e) { return (e - c) / (e - s); }\n"
    "mat3 Rotation(mat4 m) { return mat3(m[0].xyz, m[1].xyz, m[2].xyz); }\n"
    "void main()\n"
    "{\n"
    "#ifdef SKINNING\n"
    "    mat4 skin = g_mSkinPal[int(g_vBones.x)] * g_vWeights.x + g_mSkinPal[int(g_vBones.y)] * g_vWeights.y +\n"
    "                g_mSkinPal[int(g_vBones.z)] * g_vWeights.z + g_mSkinPal[int(g_vBones.w)] * g_vWeights.w;\n"
    "    mat4 obj2World = g_mObj2World * skin;\n"
    "#else\n"
    "    mat4 obj2World = g_mObj2World;\n"
    "#endif\n"
    "    vec4 worldPos = obj2World * vec4(g_vPosData, 1.0);\n"
    "    gl_Position = g_mWorld2View * worldPos;\n"
    "    T0Data = vec3(g_vTexUV0Data, 1.0);\n"
    "    T1Data = vec3(g_vTexUV1Data, 1.0);\n"
    "    PosData = g_vPosData;\n"
    "    NormalData = g_vNormalData;\n"
    "    TangentData = g_vTangentData;\n"
    "    BiTangentData = g_vBiTangentData;\n"
    "#ifdef T0_STREAM\n"
    "    {\n"
    "        vec2 uv;\n"
    "#if T0_TEXGEN == TEXGEN_SPHERE\n"
    "        uv = (Rotation(g_mWorld2Cam) * Rotation(obj2World) * T0_STREAM).xy * 0.5 + 0.5;\n"
    "#else\n"
    "        uv = T0_STREAM.xy;\n"
    "#endif\n"
    "#ifdef UOFFSET0\n"
    "        uv.x += g_fUOffset0;\n"
    "#endif\n"
    "#ifdef VOFFSET0\n"
    "        uv.y += g_fVOffset0;\n"
    "#endif\n"
    "        vp_vT0 = uv;\n"
    "    }\n"
    "#endif\n"
    "#ifdef T1_STREAM\n"
    "    {\n"
    "        vec2 uv;\n"
    "#if T1_TEXGEN == TEXGEN_SPHERE\n"
    "        uv = (Rotation(g_mWorld2Cam) * Rotation(obj2World) * T1_STREAM).xy * 0.5 + 0.5;\n"
    "#else\n"
    "        uv = T1_STREAM.xy;\n"
    "#endif\n"
    "#ifdef UOFFSET1\n"
    "        uv.x += g_fUOffset1;\n"
    "#endif\n"
    "#ifdef VOFFSET1\n"
    "        uv.y += g_fVOffset1;\n"
    "#endif\n"
    "        vp_vT1 = uv;\n"
    "    }\n"
    "#endif\n"
    "#ifdef VTXCOLOR\n"
    "    vp_vColor = g_vColor0Data;\n"
    "#endif\n"
    "#ifdef FOG_FUNC\n"
    "    vec4 camPos = g_mWorld2Cam * worldPos;\n"
    "    float camDistance = length(camPos.xyz / camPos.w);\n"
    "    vp_fFog = clamp(FOG_FUNC(g_fFogDensity, camDistance, g_fFogStart, g_fFogEnd), 0.0, 1.0);\n"
    "#endif\n"
    "}\n";

// The operations and comparisons are macros: they apply to the colour (vec3)
// and alpha (float) halves alike. Results are clamped after each stage, as
// the fixed-function pipeline does. The third source of the colour half is
// its alpha, as the texture environment takes it (its operand is an alpha
// operand), so an interpolation weighs both halves by the same alpha.
const char UBERSHADER_11_FS[] =
    "//FS\n"
    "precision lowp float;\n"
    "#define REPLACE(s0, s1, s2) (s0)\n"
    "#define MODULATE(s0, s1, s2) ((s0) * (s1))\n"
    "#define DECAL(s0, s1, s2) (s0)\n"
    "#define ADD(s0, s1, s2) ((s0) + (s1))\n"
    "#define ADDSIGNED(s0, s1, s2) ((s0) + (s1) - 0.5)\n"
    "#define INTERPOLATE(s0, s1, s2) ((s0) * (s2) + (s1) * (1.0 - (s2)))\n"
    "#define SUBSTRACT(s0, s1, s2) ((s0) - (s1))\n"
    "#define DOT3(s0, s1, s2) ((s0) * 0.0 + dot((s0) - 0.5, (s1) - 0.5))\n"
    "#define NEVER(a0, a1) false\n"
    "#define LESS(a0, a1) ((a0) < (a1))\n"
    "#define EQUAL(a0, a1) ((a0) == (a1))\n"
    "#define NOTEQUAL(a0, a1) ((a0) != (a1))\n"
    "#define LEQUAL(a0, a1) ((a0) <= (a1))\n"
    "#define GREATER(a0, a1) ((a0) > (a1))\n"
    "#define GEQUAL(a0, a1) ((a0) >= (a1))\n"
    "#define ALWAYS(a0, a1) true\n"
    "uniform sampler2D g_sTexture0;\n"
    "uniform sampler2D g_sTexture1;\n"
    "uniform vec4 g_vConstant0;\n"
    "uniform vec4 g_vConstant1;\n"
    "uniform float g_fRGBScale0;\n"
    "uniform float g_fAlphaScale0;\n"
    "uniform float g_fRGBScale1;\n"
    "uniform float g_fAlphaScale1;\n"
    "uniform float g_fLODBias0;\n"
    "uniform float g_fLODBias1;\n"
    "uniform vec4 g_fFogColor;\n"
    "varying vec2 vp_vT0;\n"
    "varying vec2 vp_vT1;\n"
    "varying vec4 vp_vColor;\n"
    "varying float vp_fFog;\n"
    "vec3 rgb0;\n"
    "vec3 rgb1;\n"
    "vec3 rgb2;\n"
    "float a0;\n"
    "float a1;\n"
    "float a2;\n"
    "void main()\n"
    "{\n"
    "    vec4 previous = vec4(0.0);\n"
    "    vec4 dummy = vec4(0.0);\n"
    "#define SRC_NONE dummy\n"
    "#define SRC_VTXCOLOR vp_vColor\n"
    "#define SRC_PREVIOUS vp_vColor\n"
    "#define SRC_CONSTANT g_vConstant0\n"
    "#define SRC_TEXTURE texture2D(g_sTexture0, vp_vT0)\n"
    "#if defined(RGB0_OPERAND) && defined(A0_OPERAND)\n"
    "    rgb0 = (RGB0_SRC0).rgb;\n"
    "    rgb1 = (RGB0_SRC1).rgb;\n"
    "    rgb2 = vec3((RGB0_SRC2).a);\n"
    "    a0 = (A0_SRC0).a;\n"
    "    a1 = (A0_SRC1).a;\n"
    "    a2 = (A0_SRC2).a;\n"
    "    previous.rgb = RGB0_OPERAND(rgb0, rgb1, rgb2);\n"
    "    previous.a = A0_OPERAND(a0, a1, a2);\n"
    "#ifdef RGBSCALE0\n"
    "    previous.rgb *= g_fRGBScale0;\n"
    "#endif\n"
    "#ifdef ALPHASCALE0\n"
    "    previous.a *= g_fAlphaScale0;\n"
    "#endif\n"
    "    previous = clamp(previous, 0.0, 1.0);\n"
    "#endif\n"
    "#undef SRC_PREVIOUS\n"
    "#undef SRC_CONSTANT\n"
    "#undef SRC_TEXTURE\n"
    "#define SRC_PREVIOUS previous\n"
    "#define SRC_CONSTANT g_vConstant1\n"
    "#define SRC_TEXTURE texture2D(g_sTexture1, vp_vT1)\n"
    "#if defined(RGB1_OPERAND) && defined(A1_OPERAND)\n"
    "    rgb0 = (RGB1_SRC0).rgb;\n"
    "    rgb1 = (RGB1_SRC1).rgb;\n"
    "    rgb2 = vec3((RGB1_SRC2).a);\n"
    "    a0 = (A1_SRC0).a;\n"
    "    a1 = (A1_SRC1).a;\n"
    "    a2 = (A1_SRC2).a;\n"
    "    previous.rgb = RGB1_OPERAND(rgb0, rgb1, rgb2);\n"
    "    previous.a = A1_OPERAND(a0, a1, a2);\n"
    "#ifdef RGBSCALE1\n"
    "    previous.rgb *= g_fRGBScale1;\n"
    "#endif\n"
    "#ifdef ALPHASCALE1\n"
    "    previous.a *= g_fAlphaScale1;\n"
    "#endif\n"
    "    previous = clamp(previous, 0.0, 1.0);\n"
    "#endif\n"
    "#ifdef ALPHA_TEST\n"
    "    if (!(ALPHA_FUNC(previous.a, ALPHA_REF))) discard;\n"
    "#endif\n"
    "#ifdef FOG\n"
    "    gl_FragColor = vec4(mix(g_fFogColor.rgb, previous.rgb, vp_fFog), previous.a);\n"
    "#else\n"
    "    gl_FragColor = previous;\n"
    "#endif\n"
    "}\n";

namespace {

using TName = CPPProgramDesc::TName;
using TVariable = CPPProgramDesc::TVariable;

// Indexed by the operation number in a combiner word. The text becomes the value of RGBn_OPERAND
// or An_OPERAND, which the fragment text calls like a function: number 7 yields INTERPOLATE(rgb0,
// rgb1, rgb2). Numbers 0 and 1 both mean REPLACE.
const char* const kOperationNames[10] = {"REPLACE", "REPLACE", "MODULATE",    "DECAL",     "BLEND",
                                         "ADD",     "ADDSIGNED", "INTERPOLATE", "SUBSTRACT", "DOT3"};
// Indexed by the source number and pasted after "SRC_". The fragment text redefines SRC_PREVIOUS,
// SRC_CONSTANT and SRC_TEXTURE between its two stages, so the same name means the vertex colour,
// constant 0 and texture 0 in stage 0, but the stage 0 result, constant 1 and texture 1 in stage
// 1.
const char* const kSourceNames[6] = {"NONE", "TEXTURE", "CONSTANT", "VTXCOLOR", "PREVIOUS", "NONE"};
// Indexed by a sampler's texture stream, with the same numbering as the vertex components. The
// names are vec3 globals of the vertex text, so both the .xy read and the mat3 product for sphere
// mapping accept them. Null marks numbers that cannot feed texture coordinates: 0, and 5, which is
// the vertex colour.
const char* const kStreamNames[8] = {nullptr, "PosData", "NormalData", "TangentData", "BiTangentData", nullptr,
                                     "T0Data", "T1Data"};

// Numbers above 9 fall back to REPLACE, which passes the first source through, so the table is not
// read past its end.
const char* OperationName(uint32_t operation) { return operation <= 9 ? kOperationNames[operation] : "REPLACE"; }
// Numbers above 4 become NONE, which the fragment text maps to a vec4 of zeros.
const char* SourceName(uint32_t source) { return source <= 4 ? kSourceNames[source] : "NONE"; }

// The shader variable is the key within one list. Lists are kept per value type, and the check
// looks only at the list it is given.
template <class C>
bool AddUnique(std::vector<C>& list, const C& constant) {
    for (const C& existing : list) {
        if (existing.variable == constant.variable) {
            // Repeating an identical binding counts as success, but the stored value stays that of
            // the first call; a new default is not taken over. The same variable under another
            // name, or with another local flag, is refused and the list stays as it was.
            return existing.name == constant.name && existing.local == constant.local;
        }
    }
    list.push_back(constant);
    return true;
}

// C cannot be deduced from the arguments, so callers name the constant type explicitly while T
// follows from the value.
template <class C, class T>
C Make(bool local, const TName& name, const TVariable& variable, const T& value) {
    C constant;
    constant.local = local;
    constant.name = name;
    constant.variable = variable;
    constant.value = value;
    return constant;
}

// For bindings that carry no default value: textures and the OpenGL matrices.
CPPProgramDesc::CConstant MakePlain(bool local, const TName& name, const TVariable& variable) {
    CPPProgramDesc::CConstant constant;
    constant.local = local;
    constant.name = name;
    constant.variable = variable;
    return constant;
}

// A string cell's characters.
bool StringOf(const res::CResLock& lock, const char*& text) {
    // The type is checked first, so a cell of another kind is refused before its characters are
    // asked for.
    if (lock.Type() != res::eString) return false;
    text = lock.AsChar(nullptr);
    return text != nullptr;
}

// Reads the whole file into `out`; false when it cannot be opened.
bool ReadWholeFile(const res::CResLock& lock, std::vector<char>& out) {
    const resFileId file = lock.AsFile(resFileId());
    krt::io::CFileSystem* fileSystem = krt::io::CFileSystem::GetInstance();
    const char* name = file.GetFullNameNoCopy();
    // An empty name is refused here, before the file system is asked to open anything.
    if (fileSystem == nullptr || name == nullptr || *name == 0) return false;
    krt::IInputStream* stream = fileSystem->OpenInputStream(krt::io::CFileId(name));
    if (stream == nullptr) return false;
    char block[1024];
    // The guard bounds the loop at 64 blocks of 1024 bytes, 65536 bytes in all, so a stream that
    // keeps returning full blocks cannot hold it forever.
    for (uint32_t guard = 0; guard < 64; ++guard) {
        const unsigned read = stream->Read(block, sizeof block);
        out.insert(out.end(), block, block + read);
        // A short block marks the end. A 2500-byte file is read as 1024, 1024 and 452; a 2048-byte
        // file needs a third read that returns 0 and appends nothing.
        if (read < sizeof block) break;
    }
    fileSystem->Close(stream);
    return true;
}

// Element i of a numeric array as a float; false for another kind.
bool FloatAt(const res::CResLock& array, uint32_t i, float& out) { return resread::Float(array[i], out); }

// n floats from a plain array of numbers or a packed vector of n floats.
bool ReadFloatsStrict(const res::CResLock& lock, float* out, uint32_t n, bool allowPacked) {
    const res::CResData* cell = lock.GetCell();
    if (cell == nullptr) return false;
    if (resread::IsArray(lock)) {
        // A plain array may be longer than n; the surplus is ignored. If a later element is not a
        // number, the earlier ones are already in out, so callers must drop the buffer when this
        // returns false.
        if (lock.Size() < n) return false;
        for (uint32_t i = 0; i < n; ++i) {
            if (!FloatAt(lock, i, out[i])) return false;
        }
        return true;
    }
    // A packed cell, unlike an array, has to hold exactly n floats. LoadConstants permits this
    // form for colours only.
    if (allowPacked && cell->Type() == res::eFloat && cell->Count() == n) return lock.ReadFloats(out, n);
    return false;
}

}  // namespace

// Gives both buffers their fixed size, filled with zeros. Append and InsertDefine test for exactly
// this size, so they fail until this has run, and the zeros make an empty text a valid C string.
void CPPProgramDesc::ResetTexts() {
    mFsText.assign(kTextSize, 0);
    mVsText.assign(kTextSize, 0);
    mFsLength = mVsLength = 0;
    mFsDefineEnd = mVsDefineEnd = 0;
}

// All or nothing: when the characters do not fit, neither the text nor its length changes.
bool CPPProgramDesc::Append(std::vector<char>& text, uint32_t& length, const char* chars, uint32_t count) {
    // The extra 1 reserves room for the terminator, so a text can hold at most kTextSize - 1
    // characters. The sum is taken in 64 bits so that a huge count cannot wrap around and pass the
    // test.
    if (text.size() != kTextSize || uint64_t(length) + count + 1 > kTextSize) return false;
    std::memcpy(text.data() + length, chars, count);
    length += count;
    text[length] = 0;
    return true;
}

// Inserts a formatted line at the end of the defines, ahead of the code, because a macro must be
// defined before the shader text tests it with #ifdef.
bool CPPProgramDesc::InsertDefine(bool fragment, const char* format, va_list arguments) {
    std::vector<char>& text = fragment ? mFsText : mVsText;
    uint32_t& length = fragment ? mFsLength : mVsLength;
    uint32_t& position = fragment ? mFsDefineEnd : mVsDefineEnd;
    if (text.size() != kTextSize || format == nullptr) return false;
    char line[2048];
    const int written = std::vsnprintf(line, sizeof line, format, arguments);
    if (written < 0) return false;
    // vsnprintf returns the length the full text would have had, not what it stored. A line of
    // 3000 characters is therefore cut to the 2047 that fit in the buffer beside the terminator.
    const uint32_t count = uint32_t(written) < sizeof line ? uint32_t(written) : uint32_t(sizeof line - 1);
    if (uint64_t(length) + count + 1 > kTextSize || position > length) return false;
    // Opens a gap by moving the code up, with 1 added so the terminator moves too. With length
    // 100, position 20 and a 10-character line, the 81 bytes at 20..100 go to 30..110. The ranges
    // overlap, hence memmove.
    std::memmove(text.data() + position + count, text.data() + position, size_t(length - position) + 1);
    std::memcpy(text.data() + position, line, count);
    // Moving the mark past the new line keeps successive defines in the order they were added, so
    // a later one may build on an earlier one.
    position += count;
    length += count;
    return true;
}

// The text is inserted as it stands, so the caller supplies both "#define " and the closing
// newline; without the newline the next define or the code would join the same line.
bool CPPProgramDesc::AddVSDefine(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const bool ok = InsertDefine(false, format, arguments);
    va_end(arguments);
    return ok;
}

// Same contract as the vertex variant. For example "#define ALPHA_TEST\n" adds 19 characters and
// moves the end of the defines by 19. The fragment text then also expects ALPHA_FUNC and
// ALPHA_REF.
bool CPPProgramDesc::AddFSDefine(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const bool ok = InsertDefine(true, format, arguments);
    va_end(arguments);
    return ok;
}

// Like the other typed adders, returns false only when the variable is already in the same list
// under a different name or local flag.
bool CPPProgramDesc::AddFloatConstant(bool local, const TName& name, const TVariable& variable, float value) {
    return AddUnique(mFloats, Make<CTypedConstant<float>>(local, name, variable, value));
}
bool CPPProgramDesc::AddColorConstant(bool local, const TName& name, const TVariable& variable, const TColor& value) {
    return AddUnique(mColors, Make<CTypedConstant<TColor>>(local, name, variable, value));
}
bool CPPProgramDesc::AddVec3Constant(bool local, const TName& name, const TVariable& variable,
                                     const GVec3<float>& value) {
    return AddUnique(mVec3s, Make<CTypedConstant<GVec3<float>>>(local, name, variable, value));
}
bool CPPProgramDesc::AddVec4Constant(bool local, const TName& name, const TVariable& variable,
                                     const GVec4<float>& value) {
    return AddUnique(mVec4s, Make<CTypedConstant<GVec4<float>>>(local, name, variable, value));
}
bool CPPProgramDesc::AddMat4x4Constant(bool local, const TName& name, const TVariable& variable,
                                       const GMat4x4<float>& value) {
    return AddUnique(mMat4x4s, Make<CTypedConstant<GMat4x4<float>>>(local, name, variable, value));
}
bool CPPProgramDesc::AddTextureConstant(bool local, const TName& name, const TVariable& variable) {
    return AddUnique(mTextures, MakePlain(local, name, variable));
}
bool CPPProgramDesc::AddMatOGLConstant(bool local, const TName& name, const TVariable& variable) {
    return AddUnique(mOglMatrices, MakePlain(local, name, variable));
}

// One variable can be fed by only one component: repeating the same pair succeeds without a second
// entry, while another component for that variable is refused. One component may still feed
// several variables.
bool CPPProgramDesc::AddStream(uint32_t component, const TVariable& variable) {
    for (const auto& stream : mStreams) {
        if (stream.second == variable) return stream.first == component;
    }
    mStreams.emplace_back(component, variable);
    return true;
}

// Keyed by variable as AddStream is, which lets the fixed-pipeline Load request the camera matrix
// once per sampler and still end up with a single entry.
bool CPPProgramDesc::AddSemantic(const TName& semantic, const TVariable& variable) {
    for (const auto& entry : mSemantics) {
        if (entry.second == variable) return entry.first == semantic;
    }
    mSemantics.emplace_back(semantic, variable);
    return true;
}

// Each dictionary entry maps a constant's name to an array: kind, local flag, shader variable and,
// optionally, a default value. The first malformed entry or unknown kind stops the load, and
// constants added before it stay in their lists.
bool CPPProgramDesc::LoadConstants(const res::CResLock& constants) {
    // A shader may have no constants, so an absent or empty table is a success; only a non-empty
    // value that is not a dictionary is an error.
    if (!constants.IsOk() || constants.Size() == 0) return true;
    if (!resread::IsDict(constants)) return false;
    for (uint32_t i = 0; i < constants.Size(); ++i) {
        TName name, kind;
        const res::CResLock entry = constants.DictVal(i);
        uint32_t localBits;
        const char* variableText = nullptr;
        if (!resread::Id(constants.DictKey(i), name) || !resread::IsArray(entry) || entry.Size() < 3 ||
            !resread::Id(entry[0u], kind) || !resread::Bits(entry[1u], localBits) || !StringOf(entry[2u], variableText)) {
            return false;
        }
        const bool local = localBits != 0;
        const TVariable variable(variableText);
        // Without a fourth element the default is zero, or the identity for a matrix. One that is
        // present but malformed fails the load instead of falling back to these.
        const bool hasDefault = entry.Size() >= 4;
        const res::CResLock def = entry[3u];
        if (kind == gid_Float) {
            float value = 0.0f;
            if (hasDefault && !resread::Float(def, value)) return false;
            // The result is not checked here or in the branches below. When the fragment and
            // vertex tables both declare a variable of the same kind, the fragment entry stays,
            // because Load reads that table first.
            AddFloatConstant(local, name, variable, value);
        } else if (kind == gid_Color) {
            float v[4] = {0, 0, 0, 0};
            if (hasDefault && !ReadFloatsStrict(def, v, 4, true)) return false;
            AddColorConstant(local, name, variable, TColor(v[0], v[1], v[2], v[3]));
        } else if (kind == gid_Vec3) {
            float v[3] = {0, 0, 0};
            if (hasDefault && !ReadFloatsStrict(def, v, 3, false)) return false;
            AddVec3Constant(local, name, variable, GVec3<float>{v[0], v[1], v[2]});
        } else if (kind == gid_Vec4) {
            float v[4] = {0, 0, 0, 0};
            if (hasDefault && !ReadFloatsStrict(def, v, 4, false)) return false;
            AddVec4Constant(local, name, variable, GVec4<float>{v[0], v[1], v[2], v[3]});
        } else if (kind == gid_Mat4x4) {
            GMat4x4<float> matrix = GMat4x4<float>::Identity();
            if (hasDefault) {
                if (!resread::IsArray(def) || def.Size() < 16) return false;
                // The 16 numbers are copied into matrix.m in the order given, with no
                // transposition; further elements are ignored.
                for (uint32_t k = 0; k < 16; ++k) {
                    if (!FloatAt(def, k, matrix.m[k])) return false;
                }
            }
            AddMat4x4Constant(local, name, variable, matrix);
        } else if (kind == gid_Texture) {
            AddTextureConstant(local, name, variable);
        } else if (kind == gid_OpenGLMtx) {
            AddMatOGLConstant(local, name, variable);
        } else {
            return false;
        }
    }
    return true;
}

// A false result can come after parts have been filled in, so the description is then not to be
// used.
bool CPPProgramDesc::Load(const res::CResLock& entry) {
    ResetTexts();
    mFromFixedPipeline = false;
    // The presence of samplers alone selects the fixed-function route; FS and VS blocks in the
    // same entry are then not read here. The second Load is the other overload, which resets the
    // texts again and sets the flag to true.
    if (entry(Key(gid_Samplers)).IsOk()) {
        CFPProgramDesc fixed;
        return fixed.Load(entry) && Load(fixed);
    }
    const res::CResLock fs = entry(Key(gid_FS));
    const res::CResLock vs = entry(Key(gid_VS));
    if (!resread::IsDict(fs) || !resread::IsDict(vs)) return false;
    // Splits a list at semicolons into one define per piece: "A;B 2" becomes "#define A" and
    // "#define B 2" on separate lines. Empty pieces, as in "A;;B" or after a trailing semicolon,
    // are skipped so that no bare "#define" is written. A cell that is not a string adds nothing
    // and is no error.
    const auto writeDefines = [](const res::CResLock& defines, std::vector<char>& text, uint32_t& length) {
        const char* list = nullptr;
        if (!StringOf(defines, list)) return;
        const char* piece = list;
        while (true) {
            const char* end = std::strchr(piece, ';');
            const size_t count = end != nullptr ? size_t(end - piece) : std::strlen(piece);
            if (count > 0) {
                Append(text, length, "#define ", 8);
                Append(text, length, piece, uint32_t(count));
                Append(text, length, "\n", 1);
            }
            if (end == nullptr) break;
            piece = end + 1;
        }
    };
    writeDefines(fs(Key(gid_Defines)), mFsText, mFsLength);
    writeDefines(vs(Key(gid_Defines)), mVsText, mVsLength);
    // The marks have to be taken between the defines and the code; any later and inserted defines
    // would land behind the code that tests them.
    mFsDefineEnd = mFsLength;
    mVsDefineEnd = mVsLength;
    bool codeOk = true;
    // Accepts code either as a string in the resource or as a reference to a file. The lambda
    // cannot end Load itself, so it reports through codeOk, which is tested after both shaders
    // have been tried.
    const auto appendCode = [&](const res::CResLock& code, std::vector<char>& text, uint32_t& length) {
        const char* string = nullptr;
        if (StringOf(code, string)) {
            Append(text, length, string, uint32_t(std::strlen(string)));
            return;
        }
        if (code.Type() == res::eFile) {
            std::vector<char> content;
            if (!ReadWholeFile(code, content)) {
                codeOk = false;
                return;
            }
            Append(text, length, content.data(), uint32_t(content.size()));
            return;
        }
        codeOk = false;
    };
    appendCode(fs(Key(gid_Code)), mFsText, mFsLength);
    appendCode(vs(Key(gid_Code)), mVsText, mVsLength);
    if (!codeOk) return false;

    // The position in this table plus 1 is the component number: gid_Position is 1, gid_Color0 is
    // 5 and gid_SkinRot is 10. The order must not change, since the first nine numbers are also
    // the bits in the fixed-pipeline stream mask.
    static const TGID* const lComponents[10] = {&gid_Position, &gid_Normal, &gid_Tangent, &gid_BiTangent,
                                                &gid_Color0,   &gid_TexUV0, &gid_TexUV1, &gid_Bones,
                                                &gid_Weights,  &gid_SkinRot};
    mStreams.clear();
    const res::CResLock streams = vs(Key(gid_Streams));
    bool streamsOk = true;
    if (streams.IsOk()) {
        if (!resread::IsDict(streams)) return false;
        for (uint32_t i = 0; i < streams.Size(); ++i) {
            TName key;
            uint32_t component = 0;
            if (resread::Id(streams.DictKey(i), key)) {
                for (uint32_t k = 0; k < 10; ++k) {
                    if (*lComponents[k] == key) component = k + 1;
                }
            }
            // 0 stands for a key that is no known component. The loop runs on, and the load is
            // rejected after it.
            if (component == 0) streamsOk = false;
            const char* variable = nullptr;
            if (!StringOf(streams.DictVal(i), variable) || *variable == 0) return false;
            mStreams.emplace_back(component, TVariable(variable));
        }
    }
    if (!streamsOk) return false;
    if (!LoadConstants(fs(Key(gid_Constants))) || !LoadConstants(vs(Key(gid_Constants)))) return false;
    const res::CResLock semantics = vs(Key(gid_Semantics));
    // Semantics are handled leniently: a missing table is accepted, and an entry with an unusable
    // key or value is skipped without failing the load.
    if (resread::IsDict(semantics)) {
        for (uint32_t i = 0; i < semantics.Size(); ++i) {
            TName semantic;
            const char* variable = nullptr;
            if (resread::Id(semantics.DictKey(i), semantic) && StringOf(semantics.DictVal(i), variable)) {
                AddSemantic(semantic, TVariable(variable));
            }
        }
    }
    return true;
}

// Translates the fixed-function state into defines for the built-in shaders and binds only the
// uniforms that state uses. A bad texture stream makes the result false, yet the remaining steps
// still run.
bool CPPProgramDesc::Load(const CFPProgramDesc& desc) {
    ResetTexts();
    mFromFixedPipeline = true;
    // The built-in fragment text has exactly two combiner stages, numbered 0 and 1, so a third
    // sampler has nowhere to go.
    if (desc.mSamplers.size() > 2) return false;
    // Only bit 1, the position, is set at the start, because the vertex text needs it in every
    // variant. The samplers add their own bits.
    uint32_t streamMask = 2;
    bool result = true;
    char line[128];
    // This and the next two lambdas format into the one shared line buffer, so each call
    // overwrites the text of the one before.
    const auto fs = [&](const char* format, auto... values) {
        const int n = std::snprintf(line, sizeof line, format, values...);
        if (n > 0) Append(mFsText, mFsLength, line, uint32_t(n) < sizeof line ? uint32_t(n) : uint32_t(sizeof line - 1));
    };
    const auto vs = [&](const char* format, auto... values) {
        const int n = std::snprintf(line, sizeof line, format, values...);
        if (n > 0) Append(mVsText, mVsLength, line, uint32_t(n) < sizeof line ? uint32_t(n) : uint32_t(sizeof line - 1));
    };
    const auto variable = [&](const char* format, int i) {
        std::snprintf(line, sizeof line, format, i);
        return TVariable(line);
    };
    for (uint32_t index = 0; index < desc.mSamplers.size(); ++index) {
        const int i = int(index);
        const CFPProgramDesc::CSampler& s = desc.mSamplers[index];
        streamMask |= s.streamMask;
        // The first word describes the colour half of the stage and the second the alpha half. The
        // fragment text compiles a stage only when both operands are defined, so both halves are
        // written for every sampler.
        const uint32_t rgb = s.combiner.mWords[0];
        const uint32_t alpha = s.combiner.mWords[1];
        // For stage 0 with operation 2 and sources 1 and 3, these lines define RGB0_OPERAND as
        // MODULATE, RGB0_SRC0 as SRC_TEXTURE and RGB0_SRC1 as SRC_VTXCOLOR, so the colour becomes
        // texture times vertex colour.
        fs("#define RGB%d_OPERAND %s\n", i, OperationName(TCombiner::Operation(rgb)));
        fs("#define RGB%d_SRC0    SRC_%s\n", i, SourceName(TCombiner::Source(rgb, 0)));
        fs("#define RGB%d_SRC1    SRC_%s\n", i, SourceName(TCombiner::Source(rgb, 1)));
        fs("#define RGB%d_SRC2    SRC_%s\n", i, SourceName(TCombiner::Source(rgb, 2)));
        fs("#define A%d_OPERAND %s\n", i, OperationName(TCombiner::Operation(alpha)));
        fs("#define A%d_SRC0    SRC_%s\n", i, SourceName(TCombiner::Source(alpha, 0)));
        fs("#define A%d_SRC1    SRC_%s\n", i, SourceName(TCombiner::Source(alpha, 1)));
        fs("#define A%d_SRC2    SRC_%s\n", i, SourceName(TCombiner::Source(alpha, 2)));
        if (s.texture.IsNamed()) {
            // Added without a duplicate check, as are the other per-sampler constants: the stage
            // number in the variable name keeps the two samplers apart.
            mTextures.push_back(MakePlain(s.texture.local, s.texture.name, variable("g_sTexture%d", i)));
            const char* stream = s.textureStream < 8 ? kStreamNames[s.textureStream] : nullptr;
            if (stream == nullptr) {
                result = false;
            } else {
                // The define both enables the coordinate block of this stage and names its input:
                // stream 6 on sampler 0 gives T0_STREAM the value T0Data, the first texture
                // coordinate set.
                vs("#define T%d_STREAM %s\n", i, stream);
                if (s.lodBias.IsNamed()) {
                    fs("#define LODBIAS%d\n", i);
                    mFloats.push_back(Make<CTypedConstant<float>>(s.lodBias.local, s.lodBias.name,
                                                                  variable("g_fLODBias%d", i), s.lodBias.value));
                }
                if (s.uOffset.IsNamed()) {
                    vs("#define UOFFSET%d\n", i);
                    mFloats.push_back(Make<CTypedConstant<float>>(s.uOffset.local, s.uOffset.name,
                                                                  variable("g_fUOffset%d", i), s.uOffset.value));
                }
                if (s.vOffset.IsNamed()) {
                    vs("#define VOFFSET%d\n", i);
                    mFloats.push_back(Make<CTypedConstant<float>>(s.vOffset.local, s.vOffset.name,
                                                                  variable("g_fVOffset%d", i), s.vOffset.value));
                }
                if (s.texGen.IsNamed()) {
                    // Any other mode leaves Tn_TEXGEN undefined, and the vertex text then defaults
                    // it to TEXGEN_NONE and uses the stream's xy directly.
                    if (s.texGenMode == gid_Sphere) vs("#define T%d_TEXGEN TEXGEN_SPHERE\n", i);
                    AddSemantic(gid_World2Cam, TVariable("g_mWorld2Cam"));
                }
            }
        }
        if (s.constant.IsNamed()) {
            mColors.push_back(Make<CTypedConstant<TColor>>(s.constant.local, s.constant.name,
                                                           variable("g_vConstant%d", i), s.constantValue));
        }
        // Define and constant go together: the define compiles the multiplication in, the constant
        // fills its factor. Without a name the stage skips the scaling. The scale comes before the
        // clamp, so 0.75 scaled by 2 ends as 1.0.
        if (s.rgbScale.IsNamed()) {
            fs("#define RGBSCALE%d\n", i);
            mFloats.push_back(Make<CTypedConstant<float>>(s.rgbScale.local, s.rgbScale.name,
                                                          variable("g_fRGBScale%d", i), s.rgbScale.value));
        }
        if (s.alphaScale.IsNamed()) {
            fs("#define ALPHASCALE%d\n", i);
            mFloats.push_back(Make<CTypedConstant<float>>(s.alphaScale.local, s.alphaScale.name,
                                                          variable("g_fAlphaScale%d", i), s.alphaScale.value));
        }
    }
    struct TStreamBit {
        uint32_t bit;
        const char* variable;
    };
    // Pairs each mask bit with its vertex attribute. Bits without a row, such as 0 and 10, are
    // ignored. The order of the rows is the order of mStreams, which ComputeID depends on.
    static const TStreamBit lStreams[9] = {{1, "g_vPosData"},     {2, "g_vNormalData"},   {3, "g_vTangentData"},
                                           {4, "g_vBiTangentData"}, {6, "g_vTexUV0Data"}, {7, "g_vTexUV1Data"},
                                           {8, "g_vBones"},       {9, "g_vWeights"},     {5, "g_vColor0Data"}};
    for (const TStreamBit& stream : lStreams) {
        // The shift binds tighter than the &, so this tests one bit. A mask of 98 (2 + 32 + 64)
        // selects position, the first texture coordinates and, last, the vertex colour.
        if ((streamMask >> stream.bit & 1u) == 0) continue;
        mStreams.emplace_back(stream.bit, TVariable(stream.variable));
        // Without this define the vertex text does not write vp_vColor. It has to be written here,
        // before the end of the defines is recorded.
        if (stream.bit == 5) vs("%s", "#define VTXCOLOR\n");
    }
    mFsDefineEnd = mFsLength;
    mVsDefineEnd = mVsLength;
    // sizeof counts the terminator of the literal, so 1 is taken off; Append writes its own.
    Append(mFsText, mFsLength, UBERSHADER_11_FS, uint32_t(sizeof UBERSHADER_11_FS - 1));
    Append(mVsText, mVsLength, UBERSHADER_11_VS, uint32_t(sizeof UBERSHADER_11_VS - 1));
    AddSemantic(gid_Obj2World, TVariable("g_mObj2World"));
    // The vertex text multiplies every position by this matrix, and by g_mObj2World above, so both
    // are bound whatever the samplers say.
    mOglMatrices.push_back(MakePlain(false, gid_World2View, TVariable("g_mWorld2View")));
    return result;
}

// Hashes everything that decides how the program is built and bound: texts, constants, semantics
// and streams. Default values of constants are left out, so two descriptions that differ only
// there get the same id. The lists are hashed in stored order, so the same bindings added in
// another order give a different id.
uint32_t CPPProgramDesc::ComputeID(const CShader* shader) const {
    CPropTableConst own;
    CPropTableConst global;
    if (shader != nullptr) shader->GetConstantTables(own, global);
    krt::CRC32 crc;
    crc.Add(reinterpret_cast<const uint8_t*>(GetFSText()), mFsLength);
    crc.Add(reinterpret_cast<const uint8_t*>(GetVSText()), mVsLength);
    // Besides name, local flag and variable, this mixes in where the constant is found in the
    // shader's property tables. One description used with shaders whose tables are laid out
    // differently therefore gets different ids.
    const auto entry = [&](const CConstant& c, const CPropType* type) {
        crc.Add(reinterpret_cast<const uint8_t*>(c.name.GetText()), c.name.GetLength());
        const uint8_t local = c.local ? 1 : 0;
        crc.Add(&local, 1);
        crc.Add(reinterpret_cast<const uint8_t*>(c.variable.GetText()), c.variable.GetLength());
        const CPropTableConst& table = c.local ? own : global;
        // The lookup takes the type as well as the name, which is why each list below passes its
        // own. With no table at hand the invalid index is hashed in its place, so each constant
        // still adds to the sum.
        resread::AddU32(crc, table.HasTable() ? table.Find(c.name, type) : CPropTableConst::INVALID_PROPERTY);
    };
    for (const auto& c : mTextures) entry(c, CPropTypeBuilder<dtl::CRefPtrConst<CTextureBase>>::Type());
    for (const auto& c : mVec3s) entry(c, CPropTypeBuilder<GVec3<float>>::Type());
    for (const auto& c : mVec4s) entry(c, CPropTypeBuilder<GVec4<float>>::Type());
    for (const auto& c : mColors) entry(c, CPropTypeBuilder<TColor>::Type());
    for (const auto& c : mFloats) entry(c, CPropTypeBuilder<float>::Type());
    for (const auto& c : mOglMatrices) entry(c, CPropTypeBuilder<const void*>::Type());
    for (const auto& c : mMat4x4s) entry(c, CPropTypeBuilder<GMat4x4<float>>::Type());
    for (const auto& s : mSemantics) {
        resread::AddIdentity(crc, s.first);
        // Semantics and streams hand over the variable's item pointer, whereas constants
        // contribute the characters of the name.
        resread::AddPointer(crc, s.second.GetItem());
    }
    for (const auto& s : mStreams) {
        resread::AddU32(crc, s.first);
        resread::AddPointer(crc, s.second.GetItem());
    }
    // The final inversion is the usual last step of CRC-32.
    return ~crc.mCRC;
}

}  // namespace gal
}  // namespace vdl
