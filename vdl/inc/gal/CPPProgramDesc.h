// Programmable program descriptions: a vertex and a fragment program in the
// OpenGL ES shading language (each in a 16384-byte buffer), with the
// bindings of their uniforms to shader constants and render semantics and of
// their attributes to vertex components. Read from a shader resource or
// translated from a fixed-pipeline description onto two built-in templates.
// This back end builds no program from one (CProgramBase::Create answers null).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <utility>
#include <vector>

#include "gal/CFPProgramDesc.h"
#include "gal/TColor.h"
#include "krt/strings/HashString.h"
#include "numeric/GMat4x4.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"

namespace vdl {
namespace gal {

class CShader;

// The vertex and fragment templates of the translation (first lines "//VS"
// and "//FS").
extern const char UBERSHADER_11_VS[];
extern const char UBERSHADER_11_FS[];

class CPPProgramDesc : public IProgramDesc {
public:
    static constexpr uint32_t kTextSize = 16384;
    using TName = krt::HashString<krt::CHStrMgrNS>;
    using TVariable = krt::HashString<krt::CHStrMgrCS>;

    struct CConstant {
        TName name;
        bool local = false;
        TVariable variable;
    };
    template <class T>
    struct CTypedConstant : CConstant {
        T value = T();
    };

    CPPProgramDesc() = default;
    CPPProgramDesc(const CPPProgramDesc& other) = default;
    CPPProgramDesc& operator=(const CPPProgramDesc&) = delete;
    ~CPPProgramDesc() override = default;

    // A programmable entry ("FS", "VS"), or a fixed-pipeline one ("Samplers")
    // translated.
    bool Load(const res::CResLock& entry) override;
    // Translation of a fixed-pipeline description (at most two samplers).
    bool Load(const CFPProgramDesc& desc);
    bool LoadConstants(const res::CResLock& constants);

    // A binding whose variable is already bound is not added; the answer is
    // then whether the existing one is the same.
    bool AddFloatConstant(bool local, const TName& name, const TVariable& variable, float value);
    bool AddColorConstant(bool local, const TName& name, const TVariable& variable, const TColor& value);
    bool AddVec3Constant(bool local, const TName& name, const TVariable& variable, const GVec3<float>& value);
    bool AddVec4Constant(bool local, const TName& name, const TVariable& variable, const GVec4<float>& value);
    bool AddMat4x4Constant(bool local, const TName& name, const TVariable& variable, const GMat4x4<float>& value);
    bool AddTextureConstant(bool local, const TName& name, const TVariable& variable);
    bool AddMatOGLConstant(bool local, const TName& name, const TVariable& variable);
    bool AddStream(uint32_t component, const TVariable& variable);
    bool AddSemantic(const TName& semantic, const TVariable& variable);

    // Inserts a formatted line at the define position (after the defines
    // written at load, before the code). False, text unchanged, when the
    // description holds no text or the insert would not fit.
    bool AddVSDefine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool AddFSDefine(const char* format, ...) __attribute__((format(printf, 2, 3)));

    uint32_t ComputeID(const CShader* shader) const;

    const char* GetFSText() const { return mFsText.empty() ? "" : mFsText.data(); }
    const char* GetVSText() const { return mVsText.empty() ? "" : mVsText.data(); }

    std::vector<char> mFsText;
    std::vector<char> mVsText;
    uint32_t mFsDefineEnd = 0;
    uint32_t mVsDefineEnd = 0;
    uint32_t mFsLength = 0;
    uint32_t mVsLength = 0;
    bool mFromFixedPipeline = false;
    std::vector<CConstant> mTextures;
    std::vector<CTypedConstant<GVec3<float>>> mVec3s;
    std::vector<CTypedConstant<GVec4<float>>> mVec4s;
    std::vector<CTypedConstant<TColor>> mColors;
    std::vector<CTypedConstant<float>> mFloats;
    std::vector<CConstant> mOglMatrices;
    std::vector<CTypedConstant<GMat4x4<float>>> mMat4x4s;
    std::vector<std::pair<TName, TVariable>> mSemantics;
    std::vector<std::pair<uint32_t, TVariable>> mStreams;

private:
    void ResetTexts();
    bool InsertDefine(bool fragment, const char* format, va_list arguments);
    // Appends text that fits whole (with its terminator); false otherwise.
    static bool Append(std::vector<char>& text, uint32_t& length, const char* chars, uint32_t count);
};

}  // namespace gal
}  // namespace vdl
