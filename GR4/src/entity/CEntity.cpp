#include "GR4/entity/CEntity.h"

#include <new>

#include "GR4/entity/CEntityImpl.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace GR4 {

CEntity CEntity::New() {
    void* memory = krt::mem::Alloc(sizeof(CEntityImpl), krt::mem::POOL_DEFAULT);
    if (memory == nullptr) {
        return CEntity();
    }
    return CEntity(new (memory) CEntityImpl());
}

void CEntity::Delete() {
    if (mImpl != nullptr) {
        mImpl->~CEntityImpl();
        krt::mem::Free(mImpl);
        mImpl = nullptr;
    }
}

CEntity CEntity::GetNext() const { return CEntity(mImpl->mNext); }
CEntityState& CEntity::GetState() const { return mImpl->mState; }
CEntityAwareness& CEntity::GetAwareness() const { return mImpl->mAwareness; }
CEntityIntention& CEntity::GetIntention() const { return mImpl->mIntention; }
IEntityController* CEntity::GetController() const { return mImpl->mController; }
void CEntity::SetController(IEntityController* controller) const { mImpl->SetController(controller); }
const TEntityName& CEntity::GetName() const { return mImpl->mName; }
void CEntity::SetName(const TEntityName& name) const { mImpl->mName = name; }
const TEntityName& CEntity::GetTemplateName() const { return mImpl->mTemplateName; }
void CEntity::SetTemplateName(const TEntityName& name) const { mImpl->mTemplateName = name; }
IEntityLevel* CEntity::GetLevel() const { return mImpl->mLevel; }
void CEntity::SetLevel(IEntityLevel* level) const { mImpl->mLevel = level; }
EEntityType CEntity::GetType() const { return mImpl->mType; }
void CEntity::SetType(EEntityType type) const { mImpl->mType = type; }
uint32_t CEntity::GetId() const { return mImpl->mId; }
void CEntity::SetId(uint32_t id) const { mImpl->mId = id; }
bool CEntity::IsProjectile() const {
    const EEntityType t = mImpl->mType;
    return t == eEntityNetworkProjectile || t == eEntityAIProjectile || t == eEntityPlayerProjectile;
}
void CEntity::AddPuppeteer(IEntityPuppeteer* puppeteer) const { mImpl->AddPuppeteer(puppeteer); }
void CEntity::RemovePuppeteer(IEntityPuppeteer* puppeteer) const { mImpl->RemovePuppeteer(puppeteer); }
dtl::CRefPtr<IEntityPuppeteer> CEntity::GetPuppeteerByType(EPuppeteerType type) const {
    return mImpl->GetPuppeteerByType(type);
}
IEntityPuppeteer* CEntity::GetAnimator() const { return mImpl->GetAnimator(); }

void CEntityAwareness::VisibilityCheck(const TEntityName& target, TVisibilityCheck check) {
    check.name = target;
    mVisibility = check;
    if (mVisibilityStatus != eVisibilityPending) {
        mVisibilityStatus = eVisibilityPending;
        mVisibilityWaitTicks = 0;
    }
}

void CEntityAwareness::ResetTickInputs() {
    mPickupWeaponId = -1;
    mPickupVehicle = CEntity();
    mPickupCollectible = CEntity();
}

uint32_t CEntityAwareness::ForgetEntity(const CEntity& gone) {
    uint32_t cleared = 0;
    for (CEntity* handle : {&mTarget, &mPickupVehicle, &mPickupCollectible}) {
        if (*handle == gone) {
            *handle = CEntity();
            ++cleared;
        }
    }
    return cleared;
}

}  // namespace GR4
}  // namespace vdl
