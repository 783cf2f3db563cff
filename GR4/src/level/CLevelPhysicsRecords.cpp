/*
 * Hands out the records that geoms point at and owns them until Clear, after which no pointer it
 * gave may be used.
 */
#include "level/CLevelPhysicsRecords.h"

#include <new>

#include "entity/CEntityImpl.h"
#include "phy/CGeom.h"
#include "scene/CVehicle.h"

namespace vdl {
namespace GR4 {

CLevelPhysicsRecords::CLevelPhysicsRecords() { mUserData.Init(2048, "PhyUserData pool", 0); }

TPhyUserData* CLevelPhysicsRecords::CreateUserData() {
    void* slot = mUserData.Alloc();
    // The pool gives raw memory, so the record is constructed in place.
    return slot != nullptr ? new (slot) TPhyUserData() : nullptr;
}

TObstacleInfo* CLevelPhysicsRecords::CreateObstacleInfo() {
    mObstacleInfos.emplace_back(new TObstacleInfo());
    // The list owns each record separately, so this address stays valid when the vector grows.
    return mObstacleInfos.back().get();
}

void CLevelPhysicsRecords::ConvertVehicleToObstacle(const TEntityName& name, CVehicle& vehicle) {
    CEntityImpl* owner = vehicle.mOwner.GetImpl();
    phy::CGeom* geom = owner != nullptr ? owner->mState.GetPhyGeom() : nullptr;
    // Taken before the obstacle record, so an exhausted pool leaves the vehicle and the list
    // unchanged.
    TPhyUserData* data = geom != nullptr ? CreateUserData() : nullptr;
    if (data == nullptr) {
        return;
    }
    TObstacleInfo* record = CreateObstacleInfo();
    record->material = 0;
    record->name = name;
    data->mKind = TPhyUserData::eObstacle;
    data->mObject = record;
    phyGeom(geom->mWeak).SetUserData(data);
    vehicle.mObstacle = true;
}

void CLevelPhysicsRecords::Clear() {
    mUserData.ClearAll();
    mObstacleInfos.clear();
}

}  // namespace GR4
}  // namespace vdl
