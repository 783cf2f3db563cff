// The game's sprite particle emitter (fire, sparks, dust, blood): particles
// leave a point along a direction at a rate between two bounds, move with a
// constant acceleration, fade and scale over their life, optionally spin or
// run through a sheet of sprite frames, and are drawn as one quad each in one
// dynamic visual of one scene object (transparency layer 14). Quads face the
// camera or, in sparks mode, stretch along the motion. All systems share one
// pool of particle records, the camera axes and rotation tables and the fill
// budget (class statics). Game thread only.
#pragma once

#include <cstdint>
#include <limits>

#include "dtl/objectPool.h"
#include "dtl/svector.h"
#include "gal/TColor.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnObj.h"
#include "gfx/CVisual.h"
#include "krt/strings/HashString.h"
#include "numeric/CRandomStream.h"
#include "numeric/GVec3.h"
#include "res/resFileId.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace gfx {
class CManager;
}
namespace GR4 {

// Parsed descriptor. Values from the file are kept in safe ranges: non-finite
// numbers read as defaults, counts lie in 0..10,000, the sprite grid in
// 1..64 each way, rates in 0..10^6; a life time of 0 or less gives change
// rates of 0.
struct TParticleDesc {
    int32_t maxParticles = 0;
    int32_t maxEmittedParticles = 0;  // below 1: no limit
    int32_t particlesSecondMin = 1;
    int32_t particlesSecondMax = 1;
    gal::TColor initialColor = gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
    gal::TColor colorDelta;           // per second
    float initialSizeA = 1.0f;
    float finalSizeA = 1.0f;
    float initialSizeB = 1.0f;
    float finalSizeB = 1.0f;
    float initialSpeed = 0.0f;
    float angleSpeedMin = 0.0f;       // rotation steps (128 a turn) per second
    float angleSpeedMax = 0.0f;
    bool angleBidirectional = true;
    float dispersion = 0.0f;
    float positionDispersion = 0.0f;
    GVec3<float> acceleration;
    float lifeTime = 0.001f;          // seconds
    resFileId texture;
    bool additiveBlend = false;
    bool sparks = false;
    int32_t spriteColumns = 1;
    int32_t spriteRows = 1;
    int32_t spriteCount = 1;
    float spritesFramerate = 0.0f;
    krt::HashString<krt::CHStrMgrNS> name;  // set by the caller
    float sparksLength = 1.0f;
    float resetTimeMin = 0.0f;        // milliseconds; 0 and 0: never
    float resetTimeMax = 0.0f;
};

class CParticleSystem {
public:
    struct TParticle {
        float life;
        GVec3<float> position;
        GVec3<float> previousPosition;
        GVec3<float> velocity;
        gal::TColor colour;
        float size;
        float sizeChange;
        uint32_t spriteFrame;  // 16.16
        int32_t angle;         // 16.16 rotation steps
        float spin;            // steps per second; the length factor in sparks mode
    };
    using TPool = dtl::objectPool<TParticle>;

    static constexpr int32_t kFullTurn = 128 * 65536;

    CParticleSystem() = default;
    CParticleSystem(const CParticleSystem&) = delete;
    CParticleSystem& operator=(const CParticleSystem&) = delete;
    ~CParticleSystem() { End(); }

    // Fills every field but the name.
    static void ParseParticleDesc(res::CResLock lock, TParticleDesc& out);

    static void InitRotationTables();
    static void EndRotationTables();
    static void UpdateRotationTables();
    static void SetViewDirection(const GVec3<float>& side, const GVec3<float>& up);

    // False when there are no slots or the object cannot be made (then
    // Update does nothing). The pool is shared and outlives the system.
    bool Init(const TParticleDesc& desc, const gfxScnGrp& group, gfx::CManager* manager, TPool* pool);
    void InitUVTable();
    void InitInstance();
    void EndInstance();
    void DisableParticleEmission() { mEmissionDisabled = true; }
    void SetGlobalPosition(const GVec3<float>& position);
    bool ParticlesWithRotation() const { return mDesc.angleSpeedMin != 0.0f || mDesc.angleSpeedMax != 0.0f; }
    // Restart check, emission, simulation, then Draw; dt in seconds.
    void Update(float dt);
    void Draw();
    void InitParticle(uint32_t slot);
    // Shows one still particle of the description ten units from the view,
    // drawing no random number and emitting nothing, so that a warm-up
    // render meets the system's texture and blending; EndInstance hides it.
    // False when no particle could be shown.
    bool ShowForWarmUp();
    void End();

    const TParticleDesc& GetDesc() const { return mDesc; }
    uint32_t GetSlotCount() const { return mSlots.size(); }
    const TParticle* GetParticle(uint32_t slot) const { return slot < mSlots.size() ? mSlots[slot] : nullptr; }
    const gfxScnObj& GetObject() const { return mObject; }
    const gfxVisual& GetVisual() const { return mVisual; }
    uint16_t GetDrawnQuads() const { return mDrawn; }
    // The share of the view the last Draw's camera-facing quads cover, summed
    // over the quads (2: two whole views' worth of pixels); 0 while no
    // projection is set.
    float GetDrawnFill() const { return mDrawnFill; }
    int32_t GetEmittedCount() const { return mEmitted; }

    // Where particles start (world space, or (0, 0, 0) when the object is
    // moved with SetGlobalPosition) and the emission axis.
    GVec3<float> mEmitterPosition;
    GVec3<float> mEmitterDirection = GVec3<float>(0.0f, 0.0f, 1.0f);
    // Scales the emission rate, 0 to 1 (outside that range clamped, not a
    // number as 0): a vehicle's dust follows its speed. A new instance
    // starts at 1.
    float mEmissionRateFactor = 1.0f;
    // The system's own draws (rates, reset times, each particle's spread,
    // life, size and spin); whoever pools systems seeds it, so that they
    // replay and draw from no other stream.
    numeric::CRandomStream mRandom;

    // Shared by every system; set once per frame before the updates.
    static GVec3<float> mViewPosition;
    static GVec3<float> mViewDirectionX;
    static GVec3<float> mViewDirectionZ;
    static float (*mRotationTable)[2];    // 32 (cos, sin) pairs
    static float (*mRotationTableX)[3];   // 128 rows
    static GVec3<float> mLastViewDirectionXInTable;
    static GVec3<float> mLastViewDirectionZInTable;  // the up axis of the same build

    // What blended quads may cost in pixels, in views (1: every pixel of the
    // view once). A camera-facing quad is counted by the part of the view it
    // covers, from the camera's projection; sparks, thin along their motion,
    // are not. Each Draw spends its quads from `frameLeft` and draws at most
    // `perSystem` of them; a quad that would overdraw either is left out (the
    // earlier slots are kept, so the same particles stay drawn from frame to
    // frame). With `tanHalfHeight` 0 (no projection) nothing is counted or
    // left out. Set by the effects manager before each frame's updates.
    struct TFillBudget {
        float tanHalfHeight = 0.0f;  // tan of half the vertical field of view
        float aspect = 1.0f;         // view width over height
        float perSystem = std::numeric_limits<float>::infinity();
        float frameLeft = std::numeric_limits<float>::infinity();
    };
    static TFillBudget mFillBudget;
    // The part of the view a camera-facing square of half-size `size` centred
    // at `position` covers, 0 to 1, with the view axes and projection above.
    static float ViewCover(const GVec3<float>& position, float size);

private:
    void ReleaseParticles();

    TParticleDesc mDesc;
    dtl::svector<TParticle*> mSlots;
    TPool* mPool = nullptr;
    int32_t mEmitted = 0;
    bool mInstanceRunning = false;
    bool mEmitting = false;
    bool mEmissionDisabled = false;
    float mAccumulator = 0.0f;
    float mResetCountdown = 0.0f;
    float mLargestSize = 0.0f;
    float (*mUVTable)[2] = nullptr;
    gfxScnObj mObject;
    gfxVisual mVisual;
    uint16_t mDrawn = 0;
    float mDrawnFill = 0.0f;
};

}  // namespace GR4
}  // namespace vdl
