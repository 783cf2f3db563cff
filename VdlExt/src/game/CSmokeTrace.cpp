/*
 * Draws a ribbon of smoke behind a moving emitter. ParseParticleDesc turns a resource into a
 * descriptor, Init makes the scene object and one point slot per particle, and Update then adds,
 * ages and draws points. The slots in mPoints are filled in order of emission: mHead is the one
 * being written, mTail the one the ribbon starts from, and a quad joins a point to the slot before
 * it. Update moves mHead only forward, so starting over takes another Init. After End the slots
 * are empty and Update returns at once.
 */
#include "VdlExt/game/CSmokeTrace.h"

#include <algorithm>

#include "EffectCommon.h"
#include "VdlExt/util/ResReaders.h"
#include "krt/strings/StaticHashString.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

namespace {

using TSmokeKey = krt::StaticHashString<krt::CHStrMgrNS>;
TSmokeKey sSmokeMax("max_particles");
TSmokeKey sSmokeMaxEmitted("max_emitted_particles");
TSmokeKey sSmokeInitialColor("initial_color");
TSmokeKey sSmokeFinalColor("final_color");
TSmokeKey sSmokeInitialSize("initial_size");
TSmokeKey sSmokeFinalSize("final_size");
TSmokeKey sSmokeLifeTime("life_time");
TSmokeKey sSmokeTexture("texture");
TSmokeKey sSmokeAdditive("additive_blend");
TSmokeKey sSmokeObjectName("SmokeTrace");

constexpr unsigned char kSmokeLayer = 15;

// Sets position and colour only; any other field of the vertex keeps its value from one update to
// the next.
void WriteCorner(gfx::CVisualDyn::TVertex& vertex, const GVec3<float>& position, const uint8_t colour[4]) {
    vertex.mPosition[0] = position.x;
    vertex.mPosition[1] = position.y;
    vertex.mPosition[2] = position.z;
    for (int c = 0; c < 4; ++c) vertex.mColor[c] = colour[c];
}

}  // namespace

void CSmokeTrace::ParseParticleDesc(res::CResLock lock, TParticleSmokeDesc& out) {
    out = TParticleSmokeDesc();
    out.maxParticles = effect::Count(lock(effect::Key(sSmokeMax)), 0);
    // Defaults to the slot count, so without this key the ribbon may use every slot.
    out.maxEmittedParticles = effect::Count(lock(effect::Key(sSmokeMaxEmitted)), out.maxParticles);
    out.initialColor = effect::Colour(lock(effect::Key(sSmokeInitialColor)), gal::TColor(1.0f, 1.0f, 1.0f, 1.0f));
    const gal::TColor finalColor = effect::Colour(lock(effect::Key(sSmokeFinalColor)), gal::TColor(1.0f, 1.0f, 1.0f, 1.0f));
    out.initialSize = effect::Real(lock(effect::Key(sSmokeInitialSize)), 1.0f);
    const float finalSize = effect::Real(lock(effect::Key(sSmokeFinalSize)), 1.0f);
    // The resource gives milliseconds, the rest of the class works in seconds. The default of 1 is
    // divided too and becomes 0.001 s.
    out.lifeTime = effect::Real(lock(effect::Key(sSmokeLifeTime)), 1.0f) / 1000.0f;
    out.texture = effect::File(lock(effect::Key(sSmokeTexture)));
    out.additiveBlend = ReadBool(lock(effect::Key(sSmokeAdditive)), false);
    const float life = out.lifeTime;
    if (life > 0.0f) {
        // Change per second, which Age multiplies by dt. Alpha 1 to 0 over a life_time of 2000
        // gives -0.5, so 0.75 is left after half a second. A life of zero or less would spoil the
        // division and gets zero deltas instead.
        out.colorDelta = gal::TColor((finalColor.r - out.initialColor.r) / life, (finalColor.g - out.initialColor.g) / life,
                                     (finalColor.b - out.initialColor.b) / life, (finalColor.a - out.initialColor.a) / life);
        out.sizeDelta = (finalSize - out.initialSize) / life;
    } else {
        out.colorDelta = gal::TColor();
        out.sizeDelta = 0.0f;
    }
}

bool CSmokeTrace::Init(const TParticleSmokeDesc& desc, const gfxScnGrp& group, gfx::CManager* manager) {
    // Releases what an earlier Init made and empties mPoints, so the loop below ends with exactly
    // maxParticles slots.
    End();
    mDesc = desc;
    // Multiplied in 64 bits so that a huge count cannot overflow. 10922 passes (65532), 10923
    // (65538) becomes kMaxCount; either way the count fits the uint16_t cast below. A count of 0
    // makes MakeEffectObject refuse, and Init returns false.
    if (6 * int64_t(mDesc.maxParticles) > 65534) mDesc.maxParticles = effect::kMaxCount;
    if (mDesc.maxParticles < 0) mDesc.maxParticles = 0;
    mHead = mTail = 0;
    mAnchor = GVec3<float>();
    if (!effect::MakeEffectObject(manager, group, sSmokeObjectName, uint16_t(mDesc.maxParticles), mDesc.texture,
                                  mDesc.additiveBlend, kSmokeLayer, mObject, mVisual)) {
        return false;
    }
    const TParticle inactive;
    for (int32_t i = 0; i < mDesc.maxParticles; ++i) mPoints.push_back(inactive);
    mEmitting = true;
    return true;
}

void CSmokeTrace::Age(TParticle& point, float dt) const {
    point.life -= dt;
    point.colour.r += mDesc.colorDelta.r * dt;
    point.colour.g += mDesc.colorDelta.g * dt;
    point.colour.b += mDesc.colorDelta.b * dt;
    point.colour.a = std::max(point.colour.a + mDesc.colorDelta.a * dt, 0.0f);
    point.size += mDesc.sizeDelta * dt;
}

void CSmokeTrace::Update(float dt, const GVec3<float>& viewer) {
    mDrawn = 0;
    const uint32_t count = mPoints.size();
    if (count == 0 || mVisual.IsEmpty()) return;
    // The head slot is rewritten on each emitting update, so the newest end of the ribbon stays on
    // the emitter until mHead moves on. With dt of 0 nothing is emitted or aged, but the quads are
    // still rebuilt for the viewer.
    if (dt != 0.0f && mEmitting) {
        TParticle& head = mPoints[mHead];
        head.active = true;
        head.position = mEmitterPosition;
        head.colour = mDesc.initialColor;
        // The very first point is transparent, so the ribbon fades in from its start.
        if (mHead == 0) head.colour.a = 0.0f;
        head.life = mDesc.lifeTime;
        head.size = mDesc.initialSize;
    }
    const GVec3<float> moved = mEmitterPosition - mAnchor;
    // The first point is left behind at once, later ones when the emitter is more than 3 units
    // (squared, 9) from the anchor. With a limit of 5 emitted particles mHead stops at 4.
    if ((mHead == 0 || Dot(moved, moved) > 9.0f) && int64_t(mHead) + 1 < int64_t(mDesc.maxEmittedParticles) &&
        mHead + 1 < count) {
        ++mHead;
        mAnchor = mEmitterPosition;
    }
    // Nothing is drawn or aged until mHead reaches 2, so a limit of two particles or fewer never
    // shows a ribbon.
    if (mHead <= 1) return;
    // The loop starts one slot later and ages only front points, so the tail is aged here.
    Age(mPoints[mTail], dt);
    gfx::CVisualDyn::TVertex* vertices = effect::Dyn(mVisual)->Vertices();
    GVec3<float> min(1e6f, 1e6f, 1e6f), max(-1e6f, -1e6f, -1e6f);
    uint32_t quads = 0;
    uint32_t i = mTail + 1;
    // Stops at the first inactive slot, such as one mHead has just moved to and no update has
    // filled.
    while (i < count && mPoints[i].active) {
        TParticle& front = mPoints[i];
        if (front.life > dt) {
            Age(front, dt);
            const TParticle& back = mPoints[i - 1];
            const GVec3<float> along = Normalize(front.position - back.position);
            // Perpendicular to both the ribbon and the line of sight, which turns the quad's face
            // to the viewer. The size is applied to both sides, so the ribbon is twice as wide as
            // it.
            const GVec3<float> side = Normalize(Cross(along, viewer - front.position));
            uint8_t frontColour[4], backColour[4];
            effect::ColourBytes(front.colour, frontColour);
            effect::ColourBytes(back.colour, backColour);
            gfx::CVisualDyn::TVertex* quad = vertices + 4 * quads;
            WriteCorner(quad[0], front.position - side * front.size, frontColour);
            WriteCorner(quad[1], back.position - side * back.size, backColour);
            WriteCorner(quad[2], front.position + side * front.size, frontColour);
            WriteCorner(quad[3], back.position + side * back.size, backColour);
            for (unsigned k = 0; k < 3; ++k) {
                min[k] = std::min(min[k], front.position[k]);
                max[k] = std::max(max[k], front.position[k]);
            }
            ++quads;
            ++i;
        } else {
            front.active = false;
            ++i;
            mTail = i < count ? i : 0;
        }
    }
    mDrawn = effect::ShowQuads(mObject, mVisual, min, max, quads);
}

void CSmokeTrace::End() {
    effect::ReleaseEffectObject(mObject, mVisual);
    mPoints = dtl::svector<TParticle>();
}

}  // namespace GR4
}  // namespace vdl
