// Reads arbitrary bytes as a text resource and builds a shader from it on the
// null GL table: constants, pixel modes, both program-description loaders,
// variations and pass scripts. Malformed entries must fail the shader and
// never read outside the resource; a shader that loads must give instances.
#include <cstddef>
#include <cstdint>

#include "gal/CPPProgramDesc.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CShaderInstance.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "vdltest/NullRenderAPI.h"

namespace {

vdl::gal::CRenderAPI* gAPI = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gAPI = vdltest::StartNullRenderAPI(64);
    return gAPI->IsUsable() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    vdl::krt::CMemInputStream in(data, unsigned(size));
    vdl::res::CUnmanagedRes res;
    if (!vdl::res::CTextParser::Load(&in, res) || !res.IsLoaded()) return 0;
    const vdl::res::CResLock root(&res);
    vdl::gal::CRenderManager* manager = gAPI->GetRenderManager();

    vdl::dtl::CRefPtrConst<vdl::gal::CShader> shader(
        manager->CreateShader("fuzz", vdl::gal::TReloadFn(), vdl::dtl::any(), false));
    vdl::gal::CShader* editable = const_cast<vdl::gal::CShader*>(shader.Get());
    if (editable->Init(root)) {
        vdl::dtl::CRefPtrConst<vdl::gal::CShaderInstance> instance = shader->GetInstance(vdl::CPropTable());
        if (!instance) __builtin_trap();
        for (uint32_t pass = 0; pass < vdl::gal::CShader::kPassCount; ++pass) {
            const int variation = instance->mPassVariation[pass];
            if (variation < -1 || variation >= int(shader->GetVariationCount())) __builtin_trap();
        }
    }
    // Program entries of the resource, read by both description loaders.
    const vdl::res::CResLock programs = root(vdl::krt::HashString<vdl::krt::CHStrMgrNS>("programs"));
    for (uint32_t i = 0; i < programs.Size() && i < 8; ++i) {
        vdl::gal::CFPProgramDesc fixed;
        fixed.Load(programs.DictVal(i));
        vdl::gal::CPPProgramDesc programmable;
        if (programmable.Load(programs.DictVal(i))) {
            if (programmable.mFsLength >= vdl::gal::CPPProgramDesc::kTextSize ||
                programmable.mVsLength >= vdl::gal::CPPProgramDesc::kTextSize) {
                __builtin_trap();
            }
            for (int k = 0; k < 12; ++k) programmable.AddFSDefine("#define FUZZ_%d %s\n", k, "0123456789abcdef");
            if (programmable.mFsLength >= vdl::gal::CPPProgramDesc::kTextSize) __builtin_trap();
        }
    }
    return 0;
}
