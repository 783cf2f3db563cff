// Arbitrary bytes as the text form of a resource, read as the parameter
// dictionary of a material of every built-in shader and as a camera's node
// description, on the null GL table. Materials are changed, animated and
// released; the camera projects and unprojects. Nothing may crash, read
// outside the resource or leave a material or a node in its pool.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/galGID.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CMaterial.h"
#include "gfx/CScnCam.h"
#include "gfx/CWorld.h"
#include "gfx/gfxScnFrame.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropRange.h"
#include "krt/stats/Stats.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "vdltest/NullRenderAPI.h"

namespace {

vdl::gal::CRenderAPI* gRender = nullptr;
vdl::res::CResManager* gResManager = nullptr;
vdl::gfx::CAPI* gLibrary = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gRender = vdltest::StartNullRenderAPI(64);
    gResManager = new vdl::res::CResManager();
    gResManager->Init();
    gResManager->AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                            new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
    gLibrary = vdl::gfx::CAPI::Create(gRender, gResManager);
    if (gLibrary == nullptr) return 1;
    gLibrary->AddRef();  // kept for the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    vdl::krt::CMemInputStream stream(data, unsigned(size));
    vdl::res::CUnmanagedRes res;
    if (!vdl::res::CTextParser::Load(&stream, res, nullptr) || !res.IsLoaded()) return 0;
    const vdl::res::CResLock root(&res);
    const vdl::res::CResRef ref(&res, res.GetOffset(root.GetCell()));
    vdl::gfx::CManager* manager = gLibrary->GetManager();
    vdl::gal::CRenderManager* render = gRender->GetRenderManager();

    const vdl::krt::HashString<vdl::krt::CHStrMgrNS>* const shaders[] = {
        &vdl::gal::gid_Simple, &vdl::gal::gid_Scene, &vdl::gal::gid_Flat,
        &vdl::gal::gid_Texture, &vdl::gal::gid_Character, &vdl::gal::gid_GuiShader};
    for (const auto* name : shaders) {
        const vdl::dtl::CRefPtrConst<vdl::gal::CShader>& shader = render->GetShader(*name);
        vdl::gfxMaterial material = manager->CreateMaterial(shader, ref, nullptr);
        if (material.IsEmpty()) continue;
        vdl::gfxMaterial twin = manager->CreateMaterial(shader, ref, nullptr);
        if (twin.IsEmpty() || twin.Get()->GetInstance() != material.Get()->GetInstance()) __builtin_trap();
        // Indices from the resource itself: anything, refused when it does not fit.
        const int32_t index = root.Size() > 0 ? root.DictVal(0).AsInt(-1) : -1;
        material.SetReal(index, 1.0f);
        material.SetUint32(index, 7u);
        material.SetStrId(index, *name);
        material.SetTexture(material.FindTexture("Diffuse"), vdl::galTexture());
        vdl::CPropTable table;
        vdl::CPropRange range(table, 0);
        material.Get()->AddAnimProps(range);
    }
    manager->Garbage();
    if (manager->GetMaterialCount() != 0) std::abort();

    vdl::gfx::CWorld* world = gLibrary->GetWorld();
    {
        vdl::gfx::CScnCam* camera = world->CreateCamera("Camera", root, nullptr, false);
        const vdl::gfxScnFrame held(camera);
        if (camera != nullptr) {
            const vdl::GVec3<float> device = camera->Project(vdl::GVec3<float>(1.0f, 2.0f, -3.0f));
            camera->UnProject(device);
            camera->GetFOV(true);
            camera->GetFOV(false);
            camera->FlipRight();
            vdl::GMat4x4<float> world2View;
            camera->GetWorld2View(world2View);
        }
    }
    if (world->GetLiveNodeCount() != 0) std::abort();
    return 0;
}
