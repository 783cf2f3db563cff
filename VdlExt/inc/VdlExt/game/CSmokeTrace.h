// The smoke trail behind a moving object: a chain of points laid down along
// the object's path, each fading and growing over its life, neighbours joined
// by one quad turned toward the viewer, all in one dynamic visual of one
// scene object ("SmokeTrace", transparency layer 15). Game thread only.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "gal/TColor.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnObj.h"
#include "gfx/CVisual.h"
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

// Parsed descriptor; non-finite numbers read as defaults, counts lie in
// 0..10,000, and a life time of 0 or less gives change rates of 0.
struct TParticleSmokeDesc {
    int32_t maxParticles = 0;
    int32_t maxEmittedParticles = 0;
    gal::TColor initialColor = gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
    gal::TColor colorDelta;  // per second
    float initialSize = 1.0f;
    float sizeDelta = 0.0f;  // per second
    float lifeTime = 0.001f; // seconds
    resFileId texture;
    bool additiveBlend = false;
};

class CSmokeTrace {
public:
    struct TParticle {
        bool active = false;
        float life = 0.0f;
        GVec3<float> position;
        gal::TColor colour;
        float size = 0.0f;
    };

    CSmokeTrace() = default;
    CSmokeTrace(const CSmokeTrace&) = delete;
    CSmokeTrace& operator=(const CSmokeTrace&) = delete;
    ~CSmokeTrace() { End(); }

    static void ParseParticleDesc(res::CResLock lock, TParticleSmokeDesc& out);

    // False when there are no points or the object cannot be made; Update
    // then does nothing.
    bool Init(const TParticleSmokeDesc& desc, const gfxScnGrp& group, gfx::CManager* manager);
    // Lays down and ages points and writes the ribbon; dt in seconds.
    void Update(float dt, const GVec3<float>& viewer);
    void End();

    const TParticleSmokeDesc& GetDesc() const { return mDesc; }
    const TParticle* GetPoint(uint32_t index) const { return index < mPoints.size() ? &mPoints[index] : nullptr; }
    uint32_t GetHead() const { return mHead; }
    uint32_t GetTail() const { return mTail; }
    const gfxScnObj& GetObject() const { return mObject; }
    const gfxVisual& GetVisual() const { return mVisual; }
    uint16_t GetDrawnQuads() const { return mDrawn; }

    // The moving object's world position, written before every Update.
    GVec3<float> mEmitterPosition;

private:
    void Age(TParticle& point, float dt) const;

    TParticleSmokeDesc mDesc;
    dtl::svector<TParticle> mPoints;
    gfxScnObj mObject;
    gfxVisual mVisual;
    uint32_t mHead = 0;
    GVec3<float> mAnchor;
    uint32_t mTail = 0;
    bool mEmitting = false;
    uint16_t mDrawn = 0;
};

}  // namespace GR4
}  // namespace vdl
