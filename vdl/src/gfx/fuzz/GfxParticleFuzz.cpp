// Arbitrary bytes as a particle visual resource in text form, then "\n%%\n",
// then raw bytes read as floats for the steps. "TEXFILE" in the text names a
// 1 x 1 texture written at start-up. The visual is made through the
// manager's "visPS" factory over the null GL table, then runs 64 updates and
// commits with times and camera axes taken from the raw bytes (any float,
// NaN and infinities included); halfway, its inspector table is exported,
// every description entry takes raw bytes as a change, and it is synced
// back. It is then released. Nothing may crash, write
// outside the arrays or leave a visual or material behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "FuzzLibrary.h"
#include "dtl/objectPool.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CVisualPS.h"
#include "gfx/CVisualStd.h"
#include "gfx/gfxGID.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/PropValueTypes.h"
#include "krt/streams/Streams.h"
#include "numeric/GMat3x4.h"
#include "numeric/GVec4.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "vdltest/TempDir.h"

using namespace vdl;

namespace {

gfxfuzz::TFuzzLibrary gFuzz;
std::string gTexturePath;

using gfxfuzz::TFloatSource;

// Every description entry of the inspector table takes raw values, marked
// changed, and goes back into the visual.
void SyncFuzzedInspector(gfx::CVisual* ps, TFloatSource& floats) {
    using TName = krt::HashString<krt::CHStrMgrNS>;
    CPropTable table;
    if (!table.EnsureTable()) return;
    ps->ExportDbgInfo(table);
    const uint32_t first = table.Find(TName("MaxParticles"), CPropTypeBuilder<int>::Type());
    if (first == CPropTable::INVALID_PROPERTY) std::abort();
    for (uint32_t i = first; i < table.GetSize(); ++i) {
        const CPropType* type = table.GetType(i);
        if (type == CPropTypeBuilder<int>::Type()) {
            table.SetValue(i, int(floats.NextBits()));
        } else if (type == CPropTypeBuilder<unsigned>::Type()) {
            table.SetValue(i, unsigned(floats.NextBits()));
        } else if (type == CPropTypeBuilder<float>::Type()) {
            table.SetValue(i, floats.Next());
        } else if (type == CPropTypeBuilder<bool>::Type()) {
            table.SetValue(i, (floats.NextBits() & 1u) != 0);
        } else if (type == CPropTypeBuilder<GVec3<float>>::Type()) {
            table.SetValue(i, GVec3<float>(floats.Next(), floats.Next(), floats.Next()));
        } else if (type == CPropTypeBuilder<GVec4<float>>::Type()) {
            table.SetValue(i, GVec4<float>(floats.Next(), floats.Next(), floats.Next(), floats.Next()));
        } else if (type == CPropTypeBuilder<krt::TIntPair>::Type()) {
            table.SetValue(i, krt::TIntPair(int32_t(floats.NextBits()), int32_t(floats.NextBits())));
        }
    }
    ps->SyncDbgInfo(table);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFuzz = gfxfuzz::StartLibrary();
    // Removed with its folder when the process ends.
    static const vdltest::TempDir folder("vdl-particle-fuzz");
    gTexturePath = folder.File("texture.qnt");
    res::CUnmanagedRes texture;
    if (!gfxfuzz::ParseText("{ .Type Texture2D .SizeX 1 .SizeY 1 .Format R8G8B8A8 .MinFilter Nearest .MagFilter Nearest "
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
    gfxfuzz::ReplaceAll(text, "TEXFILE", gTexturePath);
    const size_t rawAt = split == std::string::npos ? size : split + 4;
    TFloatSource floats(data + rawAt, size - rawAt);
    res::CUnmanagedRes visualRes;
    if (!gfxfuzz::ParseText(text, visualRes)) return 0;

    gfx::CManager* manager = gFuzz.mLibrary->Get()->GetManager();
    gal::CRenderTargetBase* target = gFuzz.mRender->GetMainTarget();
    {
        const res::CResRef ref(&visualRes, visualRes.GetOffset(res::CResLock(&visualRes).GetCell()));
        const gfxVisual visual = manager->CreateVisual(ref, gfx::Id(gfx::gid_visPS));
        gfx::CVisual* ps = visual.Get();
        for (int step = 0; ps != nullptr && step < 64; ++step) {
            if (step == 32) SyncFuzzedInspector(ps, floats);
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
