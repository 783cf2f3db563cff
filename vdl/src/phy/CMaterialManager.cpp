/*
 * Keeps materials in a fixed array allocated once, so pointers to entries hold for the manager's
 * lifetime; slot 0 is the default that new materials are copied from.
 */
#include "phy/CMaterialManager.h"

namespace vdl {
namespace phy {

CMaterialManager::CMaterialManager() : mCount(1), mMaterials(new TMaterial[kMaxMaterials]) {
    mMaterials[0].mName = TStr("phyMtl_Default");
}

CMaterialManager::~CMaterialManager() { delete[] mMaterials; }

int CMaterialManager::FindMaterial(const TStr& name) const {
    for (int i = 0; i < mCount; ++i) {
        if (mMaterials[i].mName == name) return i;
    }
    return -1;
}

TMaterial* CMaterialManager::GetMaterial(int index) {
    if (index >= 0 && index < mCount) return &mMaterials[index];
    // An index out of range gets a copy of the default, so writes through it reach no real
    // material and are lost at the next such call.
    mScratch = mMaterials[0];
    return &mScratch;
}

TMaterial* CMaterialManager::GetMaterial(const TStr& name) {
    const int index = FindMaterial(name);
    return index >= 0 ? &mMaterials[index] : nullptr;
}

// An existing name returns its index unchanged; a full table returns -1.
int CMaterialManager::CreateMaterial(const TStr& name) {
    const int found = FindMaterial(name);
    if (found >= 0) return found;
    if (mCount >= kMaxMaterials) return -1;
    TMaterial& material = mMaterials[mCount];
    material = mMaterials[0];
    material.mName = name;
    // Debug colour from the folded CRC of the name plus its length.
    const uint32_t h = name.GetItem()->mFoldedCRC + name.GetLength();
    material.mDebugColor = GVec4<float>(float((h >> 2) & 0xFFu) / 256.0f, float((h >> 10) & 0xFFu) / 256.0f,
                                        float((h >> 18) & 0xFFu) / 256.0f, 1.0f);
    return mCount++;
}

}  // namespace phy
}  // namespace vdl
