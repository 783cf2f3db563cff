// The particle-system visual ("visPS"): an emitter described by the visual
// resource's "properties" dictionary. A fixed array of particle slots is
// simulated on the CPU in Update (once per frame) and each live particle is
// drawn as a camera-facing textured quad, built in Commit for the pass's
// target, optionally rotated in the view plane and stepping through the cells
// of a sprite sheet. Made and deleted through the manager's factory
// (registered by CManager::Init). Random numbers come from the C library's
// rand, which the engine never seeds. Main thread only.
//
// Descriptions may come from user packages: non-finite numbers read as their
// defaults, rates lie in 0..10^6, sprite columns and rows in 1..64, the frame
// rate is at least 0, a step emits at most one particle per slot, and sprite
// cells outside the table built at parse time read cell 0.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gfx/CVisualDyn.h"
#include "res/resFileId.h"

namespace vdl {
class CPropTable;
namespace res {
class CResLock;
}
namespace gfx {

template <class T>
class CVisualFactory;

struct TParticleDesc {
    static constexpr int32_t kMaxRate = 1000000;
    static constexpr int32_t kMaxSpriteGrid = 64;
    static constexpr float kMaxAngleSpeed = 180.0f;  // turns per second

    int32_t mMaxParticles = 0;
    int32_t mMaxEmittedParticles = 0;  // below 1: no limit
    int32_t mMinParticlesPerSecond = 1;
    int32_t mMaxParticlesPerSecond = 1;
    float mInitialColor[4] = {1, 1, 1, 1};
    float mFinalColor[4] = {1, 1, 1, 1};
    float mInitialSize = 1;  // half the quad's width
    float mFinalSize = 1;
    float mInitialSpeed = 0;      // units per second
    float mInitialAngleSpeed = 0;  // turns per second
    float mFinalAngleSpeed = 0;
    // Read and kept only: the angle speed is the life-interpolated one.
    bool mAngleBidirectional = true;
    float mDispersion = 0;
    float mPositionDispersion = 0;  // half side of the square of birth positions
    GVec3<float> mAcceleration;
    float mLifeTime = 1.0f;  // seconds (read in milliseconds)
    resFileId mTexture;
    bool mAdditiveBlend = false;
    int32_t mSpriteColumns = 1;
    int32_t mSpriteRows = 1;
    uint32_t mTotalFrames = 1;
    float mSpriteFramerate = 0;  // frames per second

    // Reads every key of the "properties" dictionary, then _CheckMembers.
    void Parse(const res::CResLock& properties);
    void _CheckMembers();
    // Inspector: appends twenty entries, "MaxParticles" first, each typed as
    // its field and shown as stored (life in seconds, angle speeds in turns per
    // second, the sprite grid as one pair, the texture not at all).
    void ExportDbgInfo(CPropTable& table);
    // From the table's "MaxParticles" on: an entry marked changed goes into the
    // description and loses its mark; the others take the description's value
    // (and are marked). Changed values keep the parse limits (non-finite ones
    // are ignored, rates 0..10^6 with min <= max, grid 1..64, angle speeds
    // 0..180, frame rate >= 0); nothing is rebuilt, so the slots, geometry and
    // UV table stay as parsed. Nothing without "MaxParticles".
    void SyncDbgInfo(CPropTable& table);
    // The emissions due after `dt` more seconds (finite, at least 0) carried in
    // `emissionTime`, at a rate drawn from min .. max with one rand(); at most
    // `slots`.
    uint32_t DueEmissions(float& emissionTime, float dt, size_t slots) const;
    bool ParticlesWithRotation() const { return mInitialAngleSpeed != 0.0f || mFinalAngleSpeed != 0.0f; }
};

inline uint32_t TParticleDesc::DueEmissions(float& emissionTime, float dt, size_t slots) const {
    // Counted by division; at most one per slot.
    emissionTime += dt;
    if (!std::isfinite(emissionTime)) emissionTime = 0.0f;
    const uint32_t span = uint32_t(mMaxParticlesPerSecond - mMinParticlesPerSecond) + 1u;
    const uint32_t rate = uint32_t(mMinParticlesPerSecond) + uint32_t(std::rand()) % span;
    if (rate == 0) return 0;
    const float interval = 1.0f / float(rate);
    if (!(emissionTime > interval)) return 0;
    const double steps = std::ceil(double(emissionTime / interval)) - 1.0;
    const uint32_t due = uint32_t(std::min(steps, double(slots)));
    emissionTime -= float(steps) * interval;
    if (!(emissionTime > 0.0f) || emissionTime > interval) emissionTime = interval;
    return due;
}

class CVisualPS : public CVisualDyn {
public:
    struct TParticle {
        bool mAlive;
        float mLife;  // seconds left
        GVec3<float> mPosition;
        GVec3<float> mVelocity;
        float mColor[4];
        float mSize;
        uint32_t mFrame;  // 16.16 fixed point: whole frames in the upper half
        float mAngle;     // turns, in [0, 1)
        float mAngleSpeed;
    };

    // Slots above kMaxQuads are cut to this many.
    static constexpr int32_t kReducedParticles = 10000;

    CVisualPS();
    ~CVisualPS() override;

    // Fills the shared rotation steps and registers the program's one "visPS"
    // factory with the manager. True.
    static bool RegisterFactory(CManager* manager);
    static CVisualFactory<CVisualPS>& Factory();

    // False without a texture or with no slot; the description is kept.
    bool Parse(const res::CResLock& desc, CManager* manager);
    // Emits into the slot unless the emission limit is reached.
    void InitParticle(TParticle& particle);
    void InitUVTable();
    static void _InitRotationTables();

    TName GetType() const override;
    // The materials' parameters, then the description's entries.
    void ExportDbgInfo(CPropTable& table) override;
    void SyncDbgInfo(CPropTable& table) override;
    // One simulation step of `seconds` (non-finite or negative: 0), then
    // colours, texture coordinates, bounds and the quad count. True.
    bool Update(float seconds) override;
    // Corner positions of the live quads facing the target's camera.
    void Commit(gal::CRenderTargetBase* target) override;

    const TParticleDesc& Desc() const { return mDesc; }
    TParticleDesc& Desc() { return mDesc; }
    const std::vector<TParticle>& Particles() const { return mParticles; }
    uint32_t LiveCount() const { return mLive; }
    uint32_t EmittedCount() const { return mEmitted; }
    // (columns + 1) x (rows + 1) pairs (u, v), row-major; null before parsing.
    const float* UVTable() const { return mUVTable; }
    uint32_t UVTableSize() const { return mUVTable != nullptr ? reinterpret_cast<const uint32_t*>(mUVTable)[-1] : 0u; }

    // Shared by every particle visual.
    static float mRotationTable[32][2];
    static GVec3<float> mRotationTableX[128];
    static GVec3<float> mViewDirectionXInTable;
    // Times the camera-axis table was built (it is rebuilt only when the
    // camera turns).
    static uint32_t RotationTableBuilds();

private:
    void BuildRotationTableX(const GVec3<float>& right, const GVec3<float>& up);

    TParticleDesc mDesc;
    GVec3<float> mEmitterPosition;
    GVec3<float> mEmitterDirection;
    uint32_t mEmitted;
    uint32_t mLive;
    std::vector<TParticle> mParticles;
    float mEmissionTime;
    float* mUVTable;  // engine block: a 32-bit pair count, then the pairs
    uint32_t mUVColumns;  // the grid the table was built for
    uint32_t mUVRows;
};

}  // namespace gfx
}  // namespace vdl
