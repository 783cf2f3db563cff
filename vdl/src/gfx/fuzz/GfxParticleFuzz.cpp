// Arbitrary bytes as a particle visual resource in text form, then "\n%%\n",
// then raw bytes read as floats for the steps. "TEXFILE" in the text names a
// 1 x 1 texture written at start-up. The visual is made through the
// manager's "visPS" factory over the null GL table, then runs 64 updates and
// commits with times and camera axes taken from the raw bytes (any float,
// NaN and infinities included), and is released. Nothing may crash, write
// outside the arrays or leave a visual or material behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "dtl/objectPool.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CVisualPS.h"
#include "gfx/CVisualStd.h"
#include "gfx/gfxGID.h"
#include "krt/streams/Streams.h"
#include "numeric/GMat3x4.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "vdltest/NullRenderAPI.h"
#include "FuzzInput.h"

using namespace vdl;

namespace {

gal::CRenderAPI* gRender = nullptr;
res::CResManager* gResources = nullptr;
gfxAPI* gLibrary = nullptr;
std::string gTexturePath;

using gfxfuzz::ParseText;
using gfxfuzz::TFloatSource;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gRender = vdltest::StartNullRenderAPI(256);
    gResources = new res::CResManager();
    gResources->Init();
    gLibrary = new gfxAPI(gfxAPI::Create(gRender, gResources));
    if (gLibrary->IsEmpty()) std::abort();
    gTexturePath = "/tmp/vdl-particle-fuzz-" + std::to_string(getpid()) + ".qnt";
    res::CUnmanagedRes texture;
    if (!ParseText("{ .Type Texture2D .SizeX 1 .SizeY 1 .Format R8G8B8A8 .MinFilter Nearest .MagFilter Nearest "
                   ".Mips [ [! 4 ffffffff ] ] }",
                   texture) ||
        !res::SaveRes(resFileId(gTexturePath.c_str()), texture, res::eCompressionNone, true)) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("\n%%\n");
    std::string text = input.substr(0, split);
    for (size_t at = text.find("TEXFILE"); at != std::string::npos; at = text.find("TEXFILE", at)) {
        text.replace(at, 7, gTexturePath);
        at += gTexturePath.size();
    }
    const size_t rawAt = split == std::string::npos ? size : split + 4;
    TFloatSource floats(data + rawAt, size - rawAt);
    res::CUnmanagedRes visualRes;
    if (!ParseText(text, visualRes)) return 0;

    gfx::CManager* manager = gLibrary->Get()->GetManager();
    gal::CRenderTargetBase* target = gRender->GetMainTarget();
    {
        const res::CResRef ref(&visualRes, visualRes.GetOffset(res::CResLock(&visualRes).GetCell()));
        const gfxVisual visual = manager->CreateVisual(ref, gfx::Id(gfx::gid_visPS));
        gfx::CVisual* ps = visual.Get();
        for (int step = 0; ps != nullptr && step < 64; ++step) {
            ps->Update(floats.Next());
            GMat3x4<float> world2Cam = GMat3x4<float>::Identity();
            for (unsigned row = 0; row < 2; ++row) {
                for (unsigned col = 0; col < 3; ++col) world2Cam(row, col) = floats.Next();
            }
            target->SetWorld2Cam(world2Cam);
            ps->Commit(target);
        }
    }
    manager->Garbage();
    const dtl::objectPool<gfx::CVisualPS>* pool = gfx::CVisualPS::Factory().GetPool();
    if ((pool != nullptr && pool->GetLiveCount() != 0) || manager->GetMaterialCount() != 0) std::abort();
    return 0;
}
