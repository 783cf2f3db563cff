/*
 * Sets up and tears down the physics library's global managers and gives callers thin handles to
 * them. Init stores the caller's resource manager, prepares the collision code and creates the
 * material and shape managers; Shutdown reverses the manager part. The material and manager
 * handles forward straight to the objects they wrap, without null checks, so they are meant for
 * use between Init and Shutdown.
 */
#include "phy/phyAPI.h"

#include "phy/CMaterialManager.h"
#include "phy/CShapeManager.h"
#include "phy/col/TestContact.h"
#include "phy/shapes/PairDispatch.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/CResRef.h"

namespace vdl {

bool gPhy_IsOk = false;
res::CResManager* gPhy_ResManager = nullptr;
phy::CMaterialManager* gPhy_MtlManager = nullptr;
phy::CShapeManager* gPhy_ShapeManager = nullptr;

// A repeated call does no work and succeeds just when it names the manager already in use;
// changing managers requires Shutdown first.
bool phyAPI::Init(res::CResManager* manager) {
    if (gPhy_IsOk) return manager == gPhy_ResManager;
    gPhy_ResManager = manager;
    phy::SPairwiseTestDispatcher::Init();
    phy::col::InitStaticStuff();
    gPhy_MtlManager = new phy::CMaterialManager();
    gPhy_ShapeManager = new phy::CShapeManager();
    // Set last, so IsOk does not report true until both managers exist.
    gPhy_IsOk = true;
    return true;
}

// Returns false if the library is not initialized. The resource manager belongs to the caller, so
// its pointer is cleared but not deleted, whereas the two managers created by Init are destroyed.
// Handles obtained earlier then point at deleted objects.
bool phyAPI::Shutdown() {
    if (!gPhy_IsOk) return false;
    gPhy_ResManager = nullptr;
    delete gPhy_MtlManager;
    gPhy_MtlManager = nullptr;
    delete gPhy_ShapeManager;
    gPhy_ShapeManager = nullptr;
    gPhy_IsOk = false;
    return true;
}

bool phyAPI::IsOk() { return gPhy_IsOk; }
res::CResManager* phyAPI::GetResManager() { return gPhy_ResManager; }
// Outside the span from Init to Shutdown the handle wraps a null pointer, so check IsOk first.
phyShapeManager phyAPI::GetShapeManager() { return phyShapeManager(gPhy_ShapeManager); }
phyMaterialManager phyAPI::GetMaterialManager() { return phyMaterialManager(gPhy_MtlManager); }

krt::HashString<krt::CHStrMgrNS> phyMaterial::GetName() const { return mMaterial->mName; }
int phyMaterial::GetFlags() const { return mMaterial->mFlags; }
// Writes to the wrapped material itself, so other handles to the same material see the change too.
void phyMaterial::SetFlags(int flags) { mMaterial->mFlags = flags; }
float phyMaterial::GetRestitutionCoeff() const { return mMaterial->mRestitution; }
void phyMaterial::SetRestitutionCoeff(float value) { mMaterial->mRestitution = value; }
float phyMaterial::GetStaticFrictionCoeff() const { return mMaterial->mStaticFriction; }
void phyMaterial::SetStaticFrictionCoeff(float value) { mMaterial->mStaticFriction = value; }
float phyMaterial::GetDynamicFrictionCoeff() const { return mMaterial->mDynamicFriction; }
void phyMaterial::SetDynamicFrictionCoeff(float value) { mMaterial->mDynamicFriction = value; }
void* phyMaterial::GetUserData() const { return mMaterial->mUserData; }
void phyMaterial::SetUserData(void* data) { mMaterial->mUserData = data; }
GVec4<float> phyMaterial::GetDebugColor() const { return mMaterial->mDebugColor; }
void phyMaterial::SetDebugColor(const GVec4<float>& color) { mMaterial->mDebugColor = color; }

int phyMaterialManager::GetNumMaterials() const { return mManager->GetNumMaterials(); }
phyMaterial phyMaterialManager::GetMaterial(int index) const { return phyMaterial(mManager->GetMaterial(index)); }
phyMaterial phyMaterialManager::GetMaterial(const krt::HashString<krt::CHStrMgrNS>& name) const {
    return phyMaterial(mManager->GetMaterial(name));
}
int phyMaterialManager::FindMaterial(const krt::HashString<krt::CHStrMgrNS>& name) const {
    return mManager->FindMaterial(name);
}
int phyMaterialManager::CreateMaterial(const krt::HashString<krt::CHStrMgrNS>& name) const {
    return mManager->CreateMaterial(name);
}

unsigned phyShapeManager::GetNumShapes() const { return mManager->GetCount(); }

unsigned phyShapeManager::RegisterShape(const res::CResLock& lock, bool keep, void* userData) const {
    return mManager->RegisterShape(res::CResLock(lock), keep, userData);
}

unsigned phyShapeManager::RegisterShape(const res::CResRef& ref, bool keep, void* userData) const {
    res::CRes* resource = ref.GetRes();
    // Just a binary resource is locked. A null reference or another resource type reaches the
    // manager as an empty lock, which leaves the result for that case to the manager.
    if (resource != nullptr && resource->mTypeId == dtl::TypeId<res::CBinRes>()) {
        const res::CResRef hold(ref);  // keeps the resource while the lock is made
        return mManager->RegisterShape(res::CResLock(resource), keep, userData);
    }
    return mManager->RegisterShape(res::CResLock(), keep, userData);
}

void phyShapeManager::ReleaseShape(unsigned id) const { mManager->ReleaseShape(id); }

}  // namespace vdl
