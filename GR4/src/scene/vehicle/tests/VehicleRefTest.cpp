#include <gtest/gtest.h>

#include "entity/IEntityVehicle.h"
#include "scene/CVehicle.h"
#include "dtl/CRefPtr.h"

using vdl::GR4::CVehicle;
using vdl::GR4::IEntityVehicle;
using vdl::GR4::SceneVehicle;
using vdl::GR4::TVehicleRef;

namespace {

// The entity layer's reference to a vehicle (through its view of it) counts
// the vehicle's one count, exactly as the vehicle's own counted pointer does,
// and the scene finds its vehicle behind it again.
TEST(VehicleRef, CountFollowsCopiesAssignmentsConversionsAndResets) {
    const vdl::dtl::CRefPtr<CVehicle> owner(new CVehicle());
    CVehicle* vehicle = owner.Get();
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->GetRefCount(), 1u);
    {
        TVehicleRef held(vehicle);
        EXPECT_EQ(vehicle->GetRefCount(), 2u);
        TVehicleRef copy = held;
        EXPECT_EQ(vehicle->GetRefCount(), 3u);
        const TVehicleRef& same = copy;
        copy = same;
        EXPECT_EQ(vehicle->GetRefCount(), 3u);
        copy = vehicle;
        EXPECT_EQ(vehicle->GetRefCount(), 3u);
        copy = nullptr;
        EXPECT_FALSE(copy);
        EXPECT_EQ(vehicle->GetRefCount(), 2u);

        const vdl::dtl::CRefPtr<CVehicle> back = SceneVehicle(held.Get());
        EXPECT_EQ(back.Get(), vehicle);
        EXPECT_EQ(vehicle->GetRefCount(), 3u);
        TVehicleRef from = owner;
        EXPECT_TRUE(from == held);
        EXPECT_EQ(vehicle->GetRefCount(), 4u);
        held.Reset();
        EXPECT_EQ(held.Get(), nullptr);
        EXPECT_EQ(vehicle->GetRefCount(), 3u);
    }
    EXPECT_EQ(vehicle->GetRefCount(), 1u);
    const IEntityVehicle* view = vehicle;
    EXPECT_EQ(SceneVehicle(view), vehicle) << "the entity layer's view is the vehicle itself";
}

}  // namespace
