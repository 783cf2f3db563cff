// The physics library's table of up to 32 named surface materials. Material 0
// is "phyMtl_Default"; records never move, so their addresses stay valid for
// the table's life. Main thread only.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"
#include "numeric/GVec4.h"

namespace vdl {
namespace phy {

struct TMaterial {
    krt::HashString<krt::CHStrMgrNS> mName;
    int mFlags = 1;  // bit 0: walkable floor
    float mRestitution = 0.0f;
    float mStaticFriction = 1.0f;
    float mDynamicFriction = 0.75f;
    void* mUserData = nullptr;
    GVec4<float> mDebugColor{1.0f, 0.5f, 0.5f, 1.0f};
};

class CMaterialManager {
public:
    static constexpr int kMaxMaterials = 32;
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    CMaterialManager();
    ~CMaterialManager();
    CMaterialManager(const CMaterialManager&) = delete;
    CMaterialManager& operator=(const CMaterialManager&) = delete;

    int GetNumMaterials() const { return mCount; }
    // Record i. An index outside the table (FindMaterial's -1, a bad index
    // from a resource) gives a scratch record reset to material 0's values:
    // it reads as the default and what is written to it goes nowhere.
    TMaterial* GetMaterial(int index);
    // Null / -1 when no material has the name (compared case-insensitively).
    TMaterial* GetMaterial(const TStr& name);
    int FindMaterial(const TStr& name) const;
    // The index of the material of that name, appended as a copy of material 0
    // (with a debug colour made from the name) when missing; -1 when the table
    // is full.
    int CreateMaterial(const TStr& name);

private:
    int mCount;
    TMaterial* mMaterials;
    TMaterial mScratch;
};

}  // namespace phy
}  // namespace vdl
