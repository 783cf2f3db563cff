/*
 * Holds a shader's parameters and a cache of blocks computed from them, one for each variation its
 * passes draw with. Init copies the parameters, then _Update picks each pass's variation, has that
 * variation write its block and stores two batch words for the pass. The cache opens with one
 * uint16_t entry per variation telling where its block starts, so ResetCache has to lay these out
 * before any block is added. GetKey recomputes its value only when asked after an update.
 */
#include "gal/CShaderInstance.h"

#include "gal/CRenderManager.h"
#include "gal/CVariation.h"
#include "krt/stats/Stats.h"
#include "krt/strings/CRC32.h"

namespace vdl {
namespace gal {
namespace {

uint32_t SizeStat() {
    static const uint32_t sId = krt::Stats_FindOrCreate<int>("gal", "ShaderInstanceSize");
    return sId;
}

// Counts 8 bytes per entry plus the value bytes: 3 entries with 40 value bytes give 64. Init
// stores the result and later subtracts that stored number, so the counter balances even if the
// table has changed since.
int32_t TableBytes(const CPropTableConst& table) {
    const ptable* values = table.GetTable();
    return values != nullptr ? int32_t(8u * values->size() + values->get_value_bytes()) : 0;
}

// The lowest of `passes` whose variation is `variation`, -1 for none.
int32_t EarlierPassOf(const int32_t* passVariation, uint32_t passes, int32_t variation) {
    // Clearing the lowest set bit visits the passes in ascending order: 0b1010 tests pass 1, then
    // pass 3. The zero test comes first because __builtin_ctz is undefined for 0.
    for (; passes != 0; passes &= passes - 1u) {
        const uint32_t p = uint32_t(__builtin_ctz(passes));
        if (passVariation[p] == variation) return int32_t(p);
    }
    return -1;
}

}  // namespace

CShaderInstance::CShaderInstance()
    : mDirty(false),
      mPassMask(0),
      mSlotCount(0),
      mCacheBuild(0),
      mUpdateCount(0),
      mStatBytes(0),
      mKey(0),
      mKeyStale(false) {
    for (uint32_t i = 0; i < kPassCount; ++i) mPassVariation[i] = -1;
}

CShaderInstance::~CShaderInstance() {
    if (mStatBytes != 0) krt::stat_add<int>(SizeStat(), -mStatBytes);
    mCache.clear();
    mParams = CPropTable();
    mShader = dtl::CRefPtrConst<CShader>();
}

void CShaderInstance::DeleteMe() {
    if (mShader) mShader->_UnregisterInstance(this);
}

const ptable& CShaderInstance::EmptyTable() {
    static const ptable sEmpty;
    return sEmpty;
}

// The parameters' CRC, inverted, seeds the register, so the shader id extends that sum. Shifts
// feed the id lowest byte first, whatever the host's byte order.
uint32_t CShaderInstance::ComputeInstanceID(const ptable* params, const CShader* shader) {
    const uint32_t crc = params != nullptr ? params->compute_data_crc32() : 0u;
    krt::CRC32 register_(~crc);
    const uint32_t id = shader != nullptr ? shader->GetId() : 0u;
    const uint8_t bytes[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
    register_.Add(bytes, 4);
    return ~register_.mCRC;
}

uint32_t CShaderInstance::GetKey() const {
    if (mKeyStale) {
        mKey = ComputeInstanceID(&GetTable(), mShader.Get());
        mKeyStale = false;
    }
    return mKey;
}

bool CShaderInstance::Init(const CPropTableConst& params, const CShader* shader) {
    if (mStatBytes != 0) krt::stat_add<int>(SizeStat(), -mStatBytes);
    mStatBytes = 0;
    mShader = dtl::CRefPtrConst<CShader>(shader);
    mDirty = true;
    mPassMask = 0;
    mParams = CPropTable();
    mParams.Assign(params);
    for (uint32_t i = 0; i < kPassCount; ++i) mPassVariation[i] = -1;
    ResetCache();
    _Update(true);
    mStatBytes = TableBytes(mParams);
    if (mStatBytes != 0) krt::stat_add<int>(SizeStat(), mStatBytes);
    return true;
}

void CShaderInstance::ResetCache() {
    mCache.clear();
    mSlotCount = 0;
    mCacheBuild = mShader ? mShader->GetBuild() : 0u;
    const uint32_t count = mShader ? mShader->GetVariationCount() : 0u;
    for (uint32_t v = 0; v < count; ++v) {
        const uint32_t index = mCache.append<uint16_t>();
        // A failed append leaves mSlotCount below the variation count. _Update then treats
        // variations beyond it as -1 and tries the layout again each time it runs.
        if (index == dtl::typed_buffer::INVALID) break;
        *mCache.get<uint16_t>(index) = kNoBlock;
        ++mSlotCount;
    }
}

void CShaderInstance::_Update(bool force) {
    ++mUpdateCount;
    mPassMask = 0;
    mDirty = false;
    const ptable& params = GetTable();
    mKeyStale = true;
    ptable* editable = mParams.GetTable();
    if (force) {
        for (uint32_t i = 0; i < mParams.GetSize(); ++i) mParams.SetModified(i, true);
    }
    // Parameter changes raise the table's value stamp, which keys the
    // geometry-transform caches.
    if (editable != nullptr && mParams.IsAnyModified()) ++editable->mValueCounter;
    const uint32_t count = mShader ? mShader->GetVariationCount() : 0u;
    if (count == 0) {
        for (uint32_t p = 0; p < kPassCount; ++p) mPassVariation[p] = -1;
    } else {
        // A rebuilt shader may have other variations and programs: the blocks
        // of the old ones are dropped.
        if (mSlotCount != count || mCacheBuild != mShader->GetBuild()) ResetCache();
        const CShader& shader = *mShader;
        for (uint32_t p = 0; p < kPassCount; ++p) {
            // A pass without a script keeps its variation: GetVariation's -2,
            // answered here without the call for the many unused passes.
            int v = shader.GetScript(p).empty() ? -2 : shader.GetVariation(p, *this);
            if (v == -2) v = mPassVariation[p];
            // A kept index may lie past the end after a rebuild: with 3 variations now, an old 5
            // becomes -1 and the pass stays out of mPassMask.
            if (v < -1 || v >= int(count) || uint32_t(v) >= mSlotCount) v = -1;
            mPassVariation[p] = v;
            if (v == -1) continue;
            // A variation an earlier pass drew with has its block filled from
            // the same parameters already: its batch words are taken over.
            const uint32_t earlier = mPassMask;
            // The mask was read before this bit goes in. mPassVariation[p] is already v, so
            // otherwise the search could find p itself and its block would not be filled.
            mPassMask |= 1u << p;
            if (const int32_t same = EarlierPassOf(mPassVariation, earlier, v); same >= 0) {
                mBatchID[p] = mBatchID[same];
                continue;
            }
            const CVariation* variation = shader.GetVariation(uint32_t(v));
            uint16_t slot = *mCache.get<uint16_t>(uint32_t(v));
            if (slot == kNoBlock) {
                // Blocks are appended on first use, behind the entries: with 3 variations the
                // first block starts at element 3.
                slot = uint16_t(mCache.size());
                *mCache.get<uint16_t>(uint32_t(v)) = slot;
                variation->AddCache(mCache);
            }
            variation->UpdateCache(params, dtl::typed_buffer::iterator{slot, &mCache});
            mBatchID[p].mWords[0] = variation->mKey;
            mBatchID[p].mWords[1] =
                variation->GetParamsID(params, dtl::typed_buffer::const_iterator(slot, &mCache));
        }
    }
    // Cleared only now, so the flags are still set while the variations refresh their blocks.
    mParams.ClearAllModified();
}

uint32_t CShaderInstance::Find(const CPropDef& def) const {
    return mParams.HasTable() ? mParams.Find(def) : CPropTableConst::INVALID_PROPERTY;
}

// The copy goes through Init and so builds its own blocks. The result is empty without a shader, a
// manager or a new instance.
dtl::CRefPtrConst<CShaderInstance> CShaderInstance::Clone() const {
    if (!mShader) return dtl::CRefPtrConst<CShaderInstance>();
    CRenderManager* manager = mShader->GetRenderManager();
    CShaderInstance* copy = manager != nullptr ? manager->CreateInstance() : nullptr;
    if (copy == nullptr) return dtl::CRefPtrConst<CShaderInstance>();
    if (!copy->Init(mParams, mShader.Get())) {
        manager->FreeInstance(copy);
        return dtl::CRefPtrConst<CShaderInstance>();
    }
    return dtl::CRefPtrConst<CShaderInstance>(copy);
}

}  // namespace gal
}  // namespace vdl
