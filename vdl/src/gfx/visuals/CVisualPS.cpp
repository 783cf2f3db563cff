/*
 * Simulates a particle emitter on the CPU and writes its particles as camera-facing textured
 * quads. A description read from resource properties, and editable through a debug property table,
 * sets rates, colours, sizes, speeds and the sprite grid. Parse prepares the slots, geometry,
 * material and UV table; Update then ages or emits particles and writes colours and UVs; Commit
 * fills in positions from the target's camera. Update and Commit pair particles with quads purely
 * by slot order, so Commit has to follow an Update. The rotation tables are static and shared
 * between all particle visuals, and RegisterFactory must fill the base table first.
 */
#include "gfx/CVisualPS.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gal/CRenderTargetBase.h"
#include "gal/CTextureBase.h"
#include "gfx/CManager.h"
#include "gfx/CVisualStd.h"
#include "gfx/gfxGID.h"
#include "gfx/visuals/VisualFactory.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/PropValueTypes.h"
#include "numeric/GVec4.h"
#include "numeric/GMat3x4.h"
#include "res/CResLock.h"

namespace vdl {
namespace gfx {

template class CVisualFactory<CVisualPS>;

float CVisualPS::mRotationTable[32][2];
GVec3<float> CVisualPS::mRotationTableX[128];
GVec3<float> CVisualPS::mViewDirectionXInTable;

namespace {

constexpr int kUVTableMemory = 2;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kRandScale = 1.0f / 2147483648.0f;  // rand() x 2^-31, in [0, 1)
// Whole-frame advances past this are cut before the conversion to integer.
constexpr float kMaxFrameAdvance = 1099511627776.0f;  // 2^40

// The up axis the camera table was built from, and how often it was built.
GVec3<float> gUpInTable;
bool gTableBuilt = false;
uint32_t gTableBuilds = 0;

float Finite(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// A number truncated toward zero into [lo, hi]; non-finite: the fallback.
int32_t ClampedInt(float value, int32_t fallback, int32_t lo, int32_t hi) {
    // The range tests come before the cast because converting an out-of-range float to an integer
    // is undefined in C++. With fallback 1 and range 1..64, 3.9 gives 3, -5 gives 1, 1e9 gives 64
    // and NaN gives 1.
    if (!std::isfinite(value)) return fallback;
    if (value <= float(lo)) return lo;
    if (value >= float(hi)) return hi;
    return int32_t(value);
}

// The four bytes of 255 x each component truncated into 0..255, in memory
// order; NaN reads 0.
uint32_t ColorBytes(const float* color) {
#if defined(__SSE2__)
    // _mm_max_ps(a, 0) is a > 0 ? a : 0 and _mm_min_ps(a, 255) is
    // a < 255 ? a : 255 on each lane, so a lane reads as the scalar tests do.
    const __m128 scaled = _mm_mul_ps(_mm_loadu_ps(color), _mm_set1_ps(255.0f));
    // Operand order matters: both intrinsics return their second operand when a lane is NaN, so
    // max against zero turns NaN into 0 before min sees it. A component of 0.5 becomes 127.5 and
    // is later truncated to 127.
    const __m128 clamped = _mm_min_ps(_mm_max_ps(scaled, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i words = _mm_cvttps_epi32(clamped);
    // Both packs saturate, but the lanes are already within 0..255, so they only narrow the
    // values. The low four bytes end up in the order of the four components.
    const __m128i halves = _mm_packs_epi32(words, words);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(halves, halves)));
#else
    uint8_t bytes[4];
    for (int k = 0; k < 4; ++k) {
        const float scaled = 255.0f * color[k];
        // Written as a negated comparison so that NaN, which fails every ordering test, takes the
        // 0 branch instead of reaching the cast.
        bytes[k] = !(scaled > 0.0f) ? 0 : scaled >= 255.0f ? 255 : uint8_t(scaled);
    }
    uint32_t packed;
    std::memcpy(&packed, bytes, 4);
    return packed;
#endif
}

float Uniform() { return float(std::rand()) * kRandScale; }

#if defined(__SSE2__)
// x, y, z in lanes 0 to 2, 0 in lane 3.
inline __m128 Lanes(const GVec3<float>& v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }

// Lanes 0 to 2 into three floats.
inline void StoreLanes(float* out, __m128 v) {
    // Writes exactly twelve bytes: two floats from the low half, then lane 2 moved down to lane 0.
    // A full four-lane store would run past the three floats of the position.
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
    _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
}
#endif

void ReadColor(const res::CResLock& lock, float* color) {
    float values[4];
    // An unreadable colour leaves the caller's defaults untouched, since the values go through a
    // local array first. In a readable one, a non-finite component alone is replaced by 1.
    if (!lock.ReadFloats(values, 4)) return;
    for (int k = 0; k < 4; ++k) color[k] = Finite(values[k], 1.0f);
}

}  // namespace

void TParticleDesc::Parse(const res::CResLock& properties) {
    *this = TParticleDesc();
    const int32_t maxParticles = properties(Id(gid_max_particles)).AsInt(0);
    mMaxParticles = maxParticles;
    // Without its own entry the emission total falls back to the particle count as written in the
    // resource, so the emitter stops after that many births. InitParticle treats a total below 1
    // as no limit.
    mMaxEmittedParticles = properties(Id(gid_max_emitted_particles)).AsInt(maxParticles);
    float pair[2];
    if (properties(Id(gid_particles_second)).ReadFloats(pair, 2)) {
        mMinParticlesPerSecond = ClampedInt(pair[0], 1, 0, kMaxRate);
        mMaxParticlesPerSecond = ClampedInt(pair[1], 1, 0, kMaxRate);
    }
    ReadColor(properties(Id(gid_initial_color)), mInitialColor);
    ReadColor(properties(Id(gid_final_color)), mFinalColor);
    mInitialSize = Finite(properties(Id(gid_initial_size)).AsFloat(1.0f), 1.0f);
    mFinalSize = Finite(properties(Id(gid_final_size)).AsFloat(1.0f), 1.0f);
    mInitialSpeed = Finite(properties(Id(gid_initial_speed)).AsFloat(0.0f), 0.0f);
    if (properties(Id(gid_angle_speed)).ReadFloats(pair, 2)) {
        // Dividing by 360 turns degrees per second into turns per second, the unit in which Update
        // advances the angle: 90 becomes 0.25.
        mInitialAngleSpeed = Finite(pair[0], 0.0f) / 360.0f;
        mFinalAngleSpeed = Finite(pair[1], 0.0f) / 360.0f;
    }
    mAngleBidirectional = properties(Id(gid_angle_bidirectional)).AsBool(true);
    mDispersion = Finite(properties(Id(gid_dispersion)).AsFloat(0.0f), 0.0f);
    mPositionDispersion = Finite(properties(Id(gid_position_dispersion)).AsFloat(0.0f), 0.0f);
    float acceleration[3];
    if (properties(Id(gid_acceleration)).ReadFloats(acceleration, 3)) {
        mAcceleration = GVec3<float>(Finite(acceleration[0], 0.0f), Finite(acceleration[1], 0.0f),
                                     Finite(acceleration[2], 0.0f));
    }
    // The resource gives milliseconds while Update counts in seconds, so 1500 becomes 1.5. The
    // fallback of 1000 is in milliseconds too.
    mLifeTime = Finite(properties(Id(gid_life_time)).AsFloat(1000.0f), 1000.0f) / 1000.0f;
    const res::CResLock texture = properties(Id(gid_texture));
    if (texture.Type() == res::eFile) mTexture = texture.AsFile(resFileId());
    mAdditiveBlend = properties(Id(gid_additive_blend)).AsBool(false);
    if (properties(Id(gid_num_sprites)).ReadFloats(pair, 2)) {
        mSpriteColumns = ClampedInt(pair[0], 1, 1, kMaxSpriteGrid);
        mSpriteRows = ClampedInt(pair[1], 1, 1, kMaxSpriteGrid);
    }
    mSpriteFramerate = std::max(0.0f, Finite(properties(Id(gid_sprites_framerate)).AsFloat(0.0f), 0.0f));
    // Runs last because it derives the frame count from the sprite grid and puts pairs in order,
    // which needs all the fields above in place.
    _CheckMembers();
}

// Brings the fields into the state the simulation expects. Clamping comes before the swap of angle
// speeds, so both ends are non-negative when compared. A pair given as 90, 0 degrees ends up as 0
// to 0.25 turns per second, so the spin grows with age whichever way round the pair was written.
void TParticleDesc::_CheckMembers() {
    mInitialAngleSpeed = std::min(std::max(mInitialAngleSpeed, 0.0f), kMaxAngleSpeed);
    mFinalAngleSpeed = std::min(std::max(mFinalAngleSpeed, 0.0f), kMaxAngleSpeed);
    // One frame per grid cell: 4 columns by 2 rows give 8 frames.
    mTotalFrames = uint32_t(mSpriteColumns) * uint32_t(mSpriteRows);
    if (mMinParticlesPerSecond > mMaxParticlesPerSecond) std::swap(mMinParticlesPerSecond, mMaxParticlesPerSecond);
    if (mPositionDispersion < 0.0f) mPositionDispersion = 0.0f;
    if (mInitialAngleSpeed > mFinalAngleSpeed) std::swap(mInitialAngleSpeed, mFinalAngleSpeed);
}

namespace {

// Walks the description's inspector entries in their order: export appends
// them; sync visits the table from its "MaxParticles" entry on, one position
// per entry, leaving alone a position whose type is not the entry's.
class CDescEntries {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    // For a sync the start is found by both name and type. A table that is absent or lacks that
    // entry leaves the walk inactive, and SyncDbgInfo then does nothing.
    CDescEntries(CPropTable& table, bool exporting) : mTable(table), mExporting(exporting) {
        mAt = exporting ? table.GetSize()
                        : (table.HasTable() ? table.Find(TName("MaxParticles"), CPropTypeBuilder<int>::Type())
                                            : CPropTable::INVALID_PROPERTY);
    }
    bool Active() const { return mAt != CPropTable::INVALID_PROPERTY; }

    // `set` takes a changed value and returns whether the description took it.
    template <class T, class FSet>
    void Entry(const char* name, const T& shown, FSet set) {
        if (mExporting) {
            const uint32_t at = mTable.Add(PropDefOf<T>(TName(name)), shown);
            // Adding the entry must not look like a user edit, or the next sync would read it back
            // as one.
            if (at != CPropTable::INVALID_PROPERTY) mTable.SetModified(at, false);
            return;
        }
        // The position moves on before any early return, so a skipped entry does not shift the
        // ones after it. Entries are matched by order, not by name, which is why export and sync
        // both go through DescEntries.
        const uint32_t at = mAt++;
        if (at >= mTable.GetSize() || mTable.GetType(at) != CPropTypeBuilder<T>::Type()) return;
        // An edited entry flows into the description and an unedited one is refreshed from it.
        // When an edit is clamped or refused, the table keeps showing the typed value for this
        // sync; the next one finds the flag cleared and writes back the value really in use.
        if (mTable.IsModified(at)) {
            set(mTable.GetValue<T>(at));
            mTable.SetModified(at, false);
        } else {
            mTable.SetValue(at, shown);
        }
    }

private:
    CPropTable& mTable;
    bool mExporting;
    uint32_t mAt;
};

// A changed float is taken when finite, kept within [lo, hi].
void TakeFloat(float& field, float value, float lo, float hi) {
    if (std::isfinite(value)) field = std::min(std::max(value, lo), hi);
}

// All or nothing: one non-finite component rejects the whole vector, so a field never mixes old
// and new components.
void TakeVec(float* field, const float* value, int n) {
    for (int k = 0; k < n; ++k) {
        if (!std::isfinite(value[k])) return;
    }
    std::copy(value, value + n, field);
}

// Lists the entries once for both directions. Their order and types form the layout that sync
// relies on, so a new entry added here appears in export and sync together.
void DescEntries(TParticleDesc& d, CDescEntries& e) {
    constexpr float kBig = 3.0e38f;
    const auto rate = [](int value) { return std::min(std::max(value, 0), TParticleDesc::kMaxRate); };
    const auto grid = [](int value) { return std::min(std::max(value, 1), TParticleDesc::kMaxSpriteGrid); };
    e.Entry<int>("MaxParticles", d.mMaxParticles, [&](int v) { d.mMaxParticles = v; });
    e.Entry<int>("MaxEmittedParticles", d.mMaxEmittedParticles, [&](int v) { d.mMaxEmittedParticles = v; });
    e.Entry<int>("MinParticlesPerSecond", d.mMinParticlesPerSecond, [&](int v) { d.mMinParticlesPerSecond = rate(v); });
    e.Entry<int>("MaxParticlesPerSecond", d.mMaxParticlesPerSecond, [&](int v) { d.mMaxParticlesPerSecond = rate(v); });
    const GVec4<float> initial(d.mInitialColor[0], d.mInitialColor[1], d.mInitialColor[2], d.mInitialColor[3]);
    e.Entry<GVec4<float>>("InitialColor", initial, [&](const GVec4<float>& v) {
        const float c[4] = {v.x, v.y, v.z, v.w};
        TakeVec(d.mInitialColor, c, 4);
    });
    const GVec4<float> final(d.mFinalColor[0], d.mFinalColor[1], d.mFinalColor[2], d.mFinalColor[3]);
    e.Entry<GVec4<float>>("FinalColor", final, [&](const GVec4<float>& v) {
        const float c[4] = {v.x, v.y, v.z, v.w};
        TakeVec(d.mFinalColor, c, 4);
    });
    e.Entry<float>("InitialSize", d.mInitialSize, [&](float v) { TakeFloat(d.mInitialSize, v, -kBig, kBig); });
    e.Entry<float>("FinalSize", d.mFinalSize, [&](float v) { TakeFloat(d.mFinalSize, v, -kBig, kBig); });
    e.Entry<float>("InitialSpeed", d.mInitialSpeed, [&](float v) { TakeFloat(d.mInitialSpeed, v, -kBig, kBig); });
    e.Entry<float>("InitialAngleSpeed", d.mInitialAngleSpeed,
                   [&](float v) { TakeFloat(d.mInitialAngleSpeed, v, 0.0f, TParticleDesc::kMaxAngleSpeed); });
    e.Entry<float>("FinalAngleSpeed", d.mFinalAngleSpeed,
                   [&](float v) { TakeFloat(d.mFinalAngleSpeed, v, 0.0f, TParticleDesc::kMaxAngleSpeed); });
    e.Entry<bool>("AngleMirrored", d.mAngleBidirectional, [&](bool v) { d.mAngleBidirectional = v; });
    e.Entry<float>("Dispersion", d.mDispersion, [&](float v) { TakeFloat(d.mDispersion, v, -kBig, kBig); });
    e.Entry<float>("PositionDispersion", d.mPositionDispersion,
                   [&](float v) { TakeFloat(d.mPositionDispersion, v, 0.0f, kBig); });
    e.Entry<GVec3<float>>("Acceleration", d.mAcceleration, [&](const GVec3<float>& v) {
        // Starts from the current acceleration, so when TakeVec refuses the edit the assignment
        // below puts the same value back.
        float a[3] = {d.mAcceleration.x, d.mAcceleration.y, d.mAcceleration.z};
        const float c[3] = {v.x, v.y, v.z};
        TakeVec(a, c, 3);
        d.mAcceleration = GVec3<float>(a[0], a[1], a[2]);
    });
    e.Entry<float>("LifeTime", d.mLifeTime, [&](float v) { TakeFloat(d.mLifeTime, v, -kBig, kBig); });
    e.Entry<bool>("AdditiveBlend", d.mAdditiveBlend, [&](bool v) { d.mAdditiveBlend = v; });
    e.Entry<krt::TIntPair>("NumSprites", krt::TIntPair(d.mSpriteColumns, d.mSpriteRows),
                           [&](const krt::TIntPair& v) {
                               d.mSpriteColumns = grid(v.mFirst);
                               d.mSpriteRows = grid(v.mSecond);
                           });
    e.Entry<unsigned>("TotalFrames", d.mTotalFrames, [&](unsigned v) { d.mTotalFrames = v; });
    e.Entry<float>("SpriteFramerate", d.mSpriteFramerate,
                   [&](float v) { TakeFloat(d.mSpriteFramerate, v, 0.0f, kBig); });
    // The step draws its rate from min .. max.
    if (d.mMinParticlesPerSecond > d.mMaxParticlesPerSecond) std::swap(d.mMinParticlesPerSecond, d.mMaxParticlesPerSecond);
}

}  // namespace

void TParticleDesc::ExportDbgInfo(CPropTable& table) {
    CDescEntries entries(table, true);
    DescEntries(*this, entries);
}

void TParticleDesc::SyncDbgInfo(CPropTable& table) {
    CDescEntries entries(table, false);
    if (entries.Active()) DescEntries(*this, entries);
}

CVisualPS::CVisualPS()
    : CVisualDyn(nullptr),
      mEmitterPosition(),
      mEmitterDirection(0.0f, 0.0f, 1.0f),
      mEmitted(0),
      mLive(0),
      mEmissionTime(0.0f),
      mUVTable(nullptr),
      mUVColumns(0),
      mUVRows(0) {
    mFlags = kUpdateEveryFrame | kCommitFirst;
}

CVisualPS::~CVisualPS() {
    // The pointer kept in the member lies 4 bytes into the allocation, after the pair count that
    // InitUVTable stores, so the block's real start has to be recovered before freeing.
    if (mUVTable != nullptr) krt::mem::Free(reinterpret_cast<uint8_t*>(mUVTable) - 4);
    mUVTable = nullptr;
    std::vector<TParticle>().swap(mParticles);
}

void CVisualPS::ExportDbgInfo(CPropTable& table) {
    CVisualDyn::ExportDbgInfo(table);
    mDesc.ExportDbgInfo(table);
}

void CVisualPS::SyncDbgInfo(CPropTable& table) {
    CVisualDyn::SyncDbgInfo(table);
    // Edits reach the description alone. Slots, geometry and the UV table keep the sizes Parse
    // gave them, while live particles take new colours, sizes and angle speeds at their next step
    // because Update recomputes these from the description.
    mDesc.SyncDbgInfo(table);
}

CVisualFactory<CVisualPS>& CVisualPS::Factory() {
    // Built on the first call and kept until the program ends, so the delegates that
    // RegisterFactory hands to the manager keep pointing at a live object.
    static CVisualFactory<CVisualPS> sFactory;
    return sFactory;
}

void CVisualPS::_InitRotationTables() {
    for (int k = 0; k < 32; ++k) {
        // The 32 entries cover a quarter turn in steps of 1/128 turn, with negative angles. Entry
        // 16 is minus 45 degrees, about (0.707, -0.707). BuildRotationTableX gets the other three
        // quarters by symmetry.
        const float theta = -float(k) * 0.03125f * kPi / 2.0f;
        mRotationTable[k][0] = std::cos(theta);
        mRotationTable[k][1] = std::sin(theta);
    }
    mRotationTable[0][0] = 1.0f;
    mRotationTable[0][1] = -0.0f;
    // The camera table was derived from the base table, so the next Commit with rotation has to
    // build it again.
    gTableBuilt = false;
}

bool CVisualPS::RegisterFactory(CManager* manager) {
    _InitRotationTables();
    CVisualFactory<CVisualPS>& factory = Factory();
    return manager->RegisterVisualFactory(
        Id(gid_visPS), CManager::TVisualCreate(&factory, &CVisualFactory<CVisualPS>::visual_create),
        CManager::TVisualDelete(&factory, &CVisualFactory<CVisualPS>::visual_delete));
}

uint32_t CVisualPS::RotationTableBuilds() { return gTableBuilds; }

CVisual::TName CVisualPS::GetType() const { return Id(gid_visPS); }

bool CVisualPS::Parse(const res::CResLock& desc, CManager* manager) {
    mManager = manager;
    if (manager == nullptr) return false;
    mDesc.Parse(desc(Id(gid_properties)));
    // A count of 10922 gives 65532 and is kept; 10923 gives 65538 and is replaced by
    // kReducedParticles, not lowered to the limit. The product is formed in 64 bits so that a huge
    // count cannot overflow. Counts that pass also fit the uint16_t cast below.
    if (6 * int64_t(mDesc.mMaxParticles) > 65534) mDesc.mMaxParticles = kReducedParticles;
    mEmitted = 0;
    mEmissionTime = 0.0f;
    mEmitterPosition = GVec3<float>();
    mEmitterDirection = GVec3<float>(0.0f, 0.0f, 1.0f);
    // Rejects zero and negative counts before the casts to uint16_t and size_t, where a negative
    // number would become a large one.
    if (mDesc.mMaxParticles < 1) return false;
    const dtl::CRefPtr<gal::CTextureBase> texture = manager->GetTexture(mDesc.mTexture);
    if (texture.Get() == nullptr) return false;
    if (!_initGeometry(uint16_t(mDesc.mMaxParticles), true)) return false;
    const dtl::CRefPtr<CMaterial> material =
        _initMaterial(dtl::CRefPtrConst<gal::CTextureBase>(texture.Get()), mDesc.mAdditiveBlend);
    if (!material) return false;
    _addMaterial(TName(), material);
    TParticle empty = {};
    empty.mAlive = false;
    // One slot per possible particle, all dead. The vector is not resized while simulating; Update
    // reuses dead slots in place.
    mParticles.assign(size_t(mDesc.mMaxParticles), empty);
    InitUVTable();
    return mUVTable != nullptr;
}

// Builds the grid of cell corners as (u, v) pairs, row by row. It may be called again: the old
// table is freed first, and the column and row counts stay 0 if the allocation fails. Update and
// Parse both test the null pointer left in that case.
void CVisualPS::InitUVTable() {
    if (mUVTable != nullptr) krt::mem::Free(reinterpret_cast<uint8_t*>(mUVTable) - 4);
    mUVTable = nullptr;
    mUVColumns = mUVRows = 0;
    // Parsing keeps the grid within 1..64; an inspector edit may not.
    const uint32_t columns = uint32_t(std::min(std::max(mDesc.mSpriteColumns, 1), TParticleDesc::kMaxSpriteGrid));
    const uint32_t rows = uint32_t(std::min(std::max(mDesc.mSpriteRows, 1), TParticleDesc::kMaxSpriteGrid));
    // Corners number one more than cells in each direction, and neighbouring cells share them. A 4
    // by 2 grid has 5 x 3 = 15 pairs, which takes 15 x 8 + 4 = 124 bytes with the leading count.
    const uint32_t pairs = (columns + 1) * (rows + 1);
    void* block = krt::mem::Alloc(pairs * 8u + 4u, kUVTableMemory);
    if (block == nullptr) return;
    *static_cast<uint32_t*>(block) = pairs;
    mUVTable = reinterpret_cast<float*>(static_cast<uint8_t*>(block) + 4);
    const float du = 1.0f / float(columns), dv = 1.0f / float(rows);
    float* out = mUVTable;
    for (uint32_t i = 0; i <= rows; ++i) {
        for (uint32_t j = 0; j <= columns; ++j) {
            *out++ = float(j) * du;
            *out++ = float(i) * dv;
        }
    }
    mUVColumns = columns;
    mUVRows = rows;
}

void CVisualPS::InitParticle(TParticle& particle) {
    // Once the emission total is used up the slot stays dead, so callers must check mAlive
    // afterwards. The count covers all births since Parse and does not drop when particles die.
    if (mDesc.mMaxEmittedParticles >= 1 && mEmitted >= uint32_t(mDesc.mMaxEmittedParticles)) return;
    particle.mAlive = true;
    GVec3<float> offset;
    const float spread = mDesc.mPositionDispersion;
    // Zero spread skips the two draws, so a birth uses two random numbers instead of four.
    // Otherwise the offset lies in the XY plane, up to the spread along each axis.
    if (spread != 0.0f) {
        const float k1 = spread * (2.0f * Uniform() - 1.0f);
        const float k2 = spread * (2.0f * Uniform() - 1.0f);
        offset = GVec3<float>(-k2, k1, 0.0f);
    }
    particle.mPosition = mEmitterPosition + offset;
    const float k1 = mDesc.mDispersion * (2.0f * Uniform() - 1.0f);
    const float k2 = mDesc.mDispersion * (2.0f * Uniform() - 1.0f);
    // Tilts the +Z axis sideways by k1 and k2 and normalises, so dispersion changes direction but
    // not speed. With k1 = 1 and k2 = 0 the length is 1.414 and the direction (0.707, 0, 0.707),
    // 45 degrees off the axis. The added 1 keeps the length from being zero.
    const float length = std::sqrt(k1 * k1 + k2 * k2 + 1.0f);
    const GVec3<float> direction(k1 / length, k2 / length, 1.0f / length);
    particle.mVelocity = direction * mDesc.mInitialSpeed;
    std::copy(mDesc.mInitialColor, mDesc.mInitialColor + 4, particle.mColor);
    particle.mLife = mDesc.mLifeTime;
    particle.mSize = mDesc.mInitialSize;
    // The angle speed is not set here; Update computes it on the particle's first step before
    // reading it, so a value left from the slot's previous life has no effect.
    particle.mAngle = 0.0f;
    particle.mFrame = 0;
    ++mEmitted;
}

bool CVisualPS::Update(float seconds) {
    CVisualDyn::Update(seconds);
    if (mParticles.empty() || mUVTable == nullptr || mVertices == nullptr) return true;
    // Negative, NaN and infinite steps count as zero time, so particles neither age backwards nor
    // pick up non-finite positions from the step.
    const float dt = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    const TParticleDesc& d = mDesc;

    uint32_t due = d.DueEmissions(mEmissionTime, dt, mParticles.size());

    // What every particle of the step shares, formed once: the description's
    // ends, the velocity change, the frame advance and the cells' UV places.
    const float initialColor[4] = {d.mInitialColor[0], d.mInitialColor[1], d.mInitialColor[2], d.mInitialColor[3]};
    const float finalColor[4] = {d.mFinalColor[0], d.mFinalColor[1], d.mFinalColor[2], d.mFinalColor[3]};
    const float initialSize = d.mInitialSize, finalSize = d.mFinalSize;
    const float initialAngleSpeed = d.mInitialAngleSpeed, finalAngleSpeed = d.mFinalAngleSpeed;
    const float lifeTime = d.mLifeTime;
    const GVec3<float> velocityStep = d.mAcceleration * dt;
    // 16.16 counter, advanced in 64 bits, back to frame 0 past the last.
    const float advance = std::min(dt * (d.mSpriteFramerate * 65536.0f), kMaxFrameAdvance);
    const uint64_t frameStep = advance > 0.0f ? uint64_t(advance) : 0u;
    const uint64_t totalFrames = uint64_t(d.mTotalFrames);
    // Taken from the table as built, not from the description, whose grid may have been edited
    // since. Cell lookups therefore stay inside the allocated table.
    const uint32_t columns = mUVColumns;
    const uint32_t cells = columns * mUVRows;
    // The bottom corners' pairs in the table, from a cell's top-left pair.
    const uint32_t corners[2] = {2 * (columns + 1), 2 * (columns + 2)};
    const float* const uvTable = mUVTable;

    // One pass: a slot is stepped (or emitted into), then its quad written in
    // slot order.
#if defined(__SSE2__)
    // _mm_min_ps(low, lo) is `low < lo ? low : lo` and _mm_max_ps(high, hi)
    // `high > hi ? high : hi` in every lane: std::min(lo, low) and
    // std::max(hi, high) per axis.
    __m128 loLanes = _mm_set1_ps(1000000.0f), hiLanes = _mm_set1_ps(-1000000.0f);
#else
    GVec3<float> lo(1000000.0f, 1000000.0f, 1000000.0f), hi(-1000000.0f, -1000000.0f, -1000000.0f);
#endif
    uint32_t live = 0;
    TVertex* quad = mVertices;
    for (TParticle& p : mParticles) {
        if (!p.mAlive) {
            // Births fill dead slots in slot order. Any still due when the slots run out are
            // dropped with this local count, and a birth refused by InitParticle uses up its place
            // as well.
            if (due == 0) continue;
            InitParticle(p);
            --due;
            if (!p.mAlive) continue;
        } else if (dt >= p.mLife) {
            p.mAlive = false;
            continue;
        } else {
            // Taken before the life is reduced, so the first step after birth still shows the
            // initial values.
            const float t = p.mLife / lifeTime;
            const float u = 1.0f - t;
            p.mLife -= dt;
            for (int k = 0; k < 4; ++k) p.mColor[k] = t * initialColor[k] + u * finalColor[k];
            p.mSize = t * initialSize + u * finalSize;
            p.mAngleSpeed = t * initialAngleSpeed + u * finalAngleSpeed;
            // Moves with the velocity from before this step; the acceleration added on the next
            // line shows in the position one step later.
            p.mPosition += p.mVelocity * dt;
            p.mVelocity += velocityStep;
            if (p.mAngleSpeed != 0.0f) {
                p.mAngle += dt * p.mAngleSpeed;
                // Keeps the angle as a fraction of a turn: 1.25 becomes 0.25. The test below
                // catches NaN and a result rounded up to 1, because Commit turns the angle into a
                // table index.
                p.mAngle -= std::floor(p.mAngle);
                if (!(p.mAngle >= 0.0f && p.mAngle < 1.0f)) p.mAngle = 0.0f;
            }
            const uint64_t frame = uint64_t(p.mFrame) + frameStep;
            // Passing the last frame restarts at 0 and drops the remainder instead of carrying it
            // over: with 8 frames, 7.5 plus 1 gives 0, not 0.5.
            p.mFrame = (frame >> 16) >= totalFrames ? 0u : uint32_t(frame);
        }
        const uint32_t color = ColorBytes(p.mColor);
        // Cell `frame` of the table as built; past it, cell 0.
        uint32_t cell = p.mFrame >> 16;
        if (cell >= cells) cell = 0;
        // Table rows hold one pair more than there are columns, so one extra pair is skipped per
        // full row of cells. With 4 columns, cell 6 is pair 6 + 1 = 7, which is row 1, column 2.
        const float* const topLeft = uvTable + 2 * (cell == 0 ? 0u : cell + cell / columns);
        std::memcpy(quad[0].mUV, topLeft + corners[0], 8);
        std::memcpy(quad[1].mUV, topLeft + corners[1], 8);
        std::memcpy(quad[2].mUV, topLeft, 8);
        std::memcpy(quad[3].mUV, topLeft + 2, 8);
        std::memcpy(quad[0].mColor, &color, 4);
        std::memcpy(quad[1].mColor, &color, 4);
        std::memcpy(quad[2].mColor, &color, 4);
        std::memcpy(quad[3].mColor, &color, 4);
#if defined(__SSE2__)
        const __m128 at = Lanes(p.mPosition), size = _mm_set1_ps(p.mSize);
        loLanes = _mm_min_ps(_mm_sub_ps(at, size), loLanes);
        hiLanes = _mm_max_ps(_mm_add_ps(at, size), hiLanes);
#else
        const GVec3<float> size(p.mSize, p.mSize, p.mSize);
        const GVec3<float> low = p.mPosition - size, high = p.mPosition + size;
        lo = GVec3<float>(std::min(lo.x, low.x), std::min(lo.y, low.y), std::min(lo.z, low.z));
        hi = GVec3<float>(std::max(hi.x, high.x), std::max(hi.y, high.y), std::max(hi.z, high.z));
#endif
        quad += 4;
        ++live;
    }
    mLive = live;
#if defined(__SSE2__)
    alignas(16) float los[4], his[4];
    _mm_store_ps(los, loLanes);
    _mm_store_ps(his, hiLanes);
    const GVec3<float> lo(los[0], los[1], los[2]), hi(his[0], his[1], his[2]);
#endif
    // With no live particle the bounds passed here are still the inverted starting ones, minimum
    // above maximum, along with a count of 0.
    _update(lo, hi, uint16_t(mLive));
    return true;
}

// Spreads the quarter-turn table over a full turn in the camera's plane. Entry k is the right axis
// turned by k/128 turn towards up, entry k + 32 is a quarter turn further, and the last two
// quarters are the negated first two. Entry 0 is right itself and entry 32 is up.
void CVisualPS::BuildRotationTableX(const GVec3<float>& right, const GVec3<float>& up) {
    for (int k = 0; k < 32; ++k) {
        const float c = mRotationTable[k][0], s = mRotationTable[k][1];
        mRotationTableX[k] = right * c - up * s;
        mRotationTableX[k + 32] = right * s + up * c;
        mRotationTableX[k + 64] = -mRotationTableX[k];
        mRotationTableX[k + 96] = -mRotationTableX[k + 32];
    }
    mViewDirectionXInTable = right;
    gUpInTable = up;
    gTableBuilt = true;
    ++gTableBuilds;
}

void CVisualPS::Commit(gal::CRenderTargetBase* target) {
    if (target == nullptr || mVertices == nullptr) return;
    const GMat3x4<float>& world2Cam = target->GetWorld2Cam();
    // The first two rows of the rotation part are the camera's axes in world space; the second is
    // negated to serve as up. Quads spanned by these two vectors lie parallel to the view plane.
    const GVec3<float> right(world2Cam(0, 0), world2Cam(0, 1), world2Cam(0, 2));
    const GVec3<float> up(-world2Cam(1, 0), -world2Cam(1, 1), -world2Cam(1, 2));
    const bool rotate = mDesc.ParticlesWithRotation();
    // The table is shared, so visuals drawn with the same camera axes reuse one build. Both axes
    // are compared because a camera pitching about its right axis changes up alone.
    if (rotate && (!gTableBuilt || !(mViewDirectionXInTable == right) || !(gUpInTable == up))) {
        BuildRotationTableX(right, up);
    }
    uint32_t m = 0;
#if defined(__SSE2__)
    // The corners with x, y and z in lanes 0 to 2: each lane runs the
    // vector operations below in their order.
    const __m128 rightLanes = Lanes(right), upLanes = Lanes(up);
#endif
    for (const TParticle& p : mParticles) {
        if (!p.mAlive) continue;
        if (m >= mLive) break;  // born since the last Update: no quad yet
        // Update packed its quads by the same walk over live slots, so the m-th live particle
        // meets the quad that already holds its colour and UVs. Changing the order or the skipping
        // in one loop requires the same change in the other.
        TVertex* quad = mVertices + 4 * m++;
#if defined(__SSE2__)
        const __m128 size = _mm_set1_ps(p.mSize);
        __m128 x, y;
        if (rotate) {
            // Truncates to one of 128 directions: an angle of 0.9 gives 115. The quad's other axis
            // lies 32 entries further, and the mask wraps it, 147 becoming 19.
            const uint32_t j = uint32_t(p.mAngle * 128.0f) & 127u;
            x = _mm_mul_ps(Lanes(mRotationTableX[j]), size);
            y = _mm_mul_ps(Lanes(mRotationTableX[(j + 32) & 127u]), size);
        } else {
            // The size is a half extent: corners lie one size from the centre along both axes, so
            // a quad's side is twice mSize.
            x = _mm_mul_ps(rightLanes, size);
            y = _mm_mul_ps(upLanes, size);
        }
        const __m128 at = Lanes(p.mPosition);
        const __m128 plusX = _mm_add_ps(at, x);
        StoreLanes(quad[0].mPosition, _mm_sub_ps(_mm_add_ps(at, y), x));
        StoreLanes(quad[1].mPosition, _mm_add_ps(plusX, y));
        StoreLanes(quad[2].mPosition, _mm_sub_ps(_mm_sub_ps(at, x), y));
        StoreLanes(quad[3].mPosition, _mm_sub_ps(plusX, y));
#else
        GVec3<float> x = right * p.mSize, y = up * p.mSize;
        if (rotate) {
            const uint32_t j = uint32_t(p.mAngle * 128.0f) & 127u;
            x = mRotationTableX[j] * p.mSize;
            y = mRotationTableX[(j + 32) & 127u] * p.mSize;
        }
        const GVec3<float> corners[4] = {p.mPosition + y - x, p.mPosition + x + y, p.mPosition - x - y,
                                         p.mPosition + x - y};
        for (int v = 0; v < 4; ++v) {
            quad[v].mPosition[0] = corners[v].x;
            quad[v].mPosition[1] = corners[v].y;
            quad[v].mPosition[2] = corners[v].z;
        }
#endif
    }
}

}  // namespace gfx
}  // namespace vdl
