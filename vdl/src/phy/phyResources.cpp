#include "phy/phyResources.h"

#include "phy/phyAPI.h"
#include "res/CQNTFactory.h"
#include "res/CRes.h"

namespace vdl {

namespace {

res::CResRef LoadBinary(const resFileId& id) {
    const res::CResIdQNT<res::CBinRes> resId(id, phyAPI::GetResManager());
    return resId.Load();
}

}  // namespace

res::CResRef phyResLoad_Group(const resFileId& id) { return LoadBinary(id); }
res::CResRef phyResLoad_TriMesh(const resFileId& id) { return LoadBinary(id); }
res::CResRef phyResLoad_CPS(const resFileId& id) { return LoadBinary(id); }

}  // namespace vdl
