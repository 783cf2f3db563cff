#include "VdlExt/game/CParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "EffectCommon.h"
#include "VdlExt/game/GameUtils.h"
#include "VdlExt/util/ResReaders.h"
#include "gfx/gfxScnFrame.h"
#include "gui/GuiConvert.h"
#include "krt/mem/Mem.h"
#include "krt/strings/StaticHashString.h"
#include "res/CResData.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

GVec3<float> CParticleSystem::mViewPosition;
GVec3<float> CParticleSystem::mViewDirectionX(1.0f, 0.0f, 0.0f);
GVec3<float> CParticleSystem::mViewDirectionZ(0.0f, 0.0f, 1.0f);
float (*CParticleSystem::mRotationTable)[2] = nullptr;
float (*CParticleSystem::mRotationTableX)[3] = nullptr;
GVec3<float> CParticleSystem::mLastViewDirectionXInTable;
GVec3<float> CParticleSystem::mLastViewDirectionZInTable;
CParticleSystem::TFillBudget CParticleSystem::mFillBudget;

namespace {

using TParticleKey = krt::StaticHashString<krt::CHStrMgrNS>;
TParticleKey sPsMax("max_particles");
TParticleKey sPsMaxEmitted("max_emitted_particles");
TParticleKey sPsRate("particles_second");
TParticleKey sPsInitialColor("initial_color");
TParticleKey sPsFinalColor("final_color");
TParticleKey sPsInitialSize("initial_size");
TParticleKey sPsFinalSize("final_size");
TParticleKey sPsInitialSpeed("initial_speed");
TParticleKey sPsAngleSpeed("angle_speed");
TParticleKey sPsBidirectional("angle_bidirectional");
TParticleKey sPsDispersion("dispersion");
TParticleKey sPsPositionDispersion("position_dispersion");
TParticleKey sPsAcceleration("acceleration");
TParticleKey sPsLifeTime("life_time");
TParticleKey sPsTexture("texture");
TParticleKey sPsAdditive("additive_blend");
TParticleKey sPsSparks("sparks");
TParticleKey sPsSprites("num_sprites");
TParticleKey sPsFramerate("sprites_framerate");
TParticleKey sPsSparksLength("sparks_length");
TParticleKey sPsResetTime("reset_time");

constexpr int kParticleMemoryGroup = 2;
constexpr int32_t kMaxSpriteGrid = 64;
constexpr unsigned char kParticleLayer = 14;
// A camera-facing quad whose centre lies within kNearHidden of its half-size
// from the eye covers the whole viewport (and crosses the near plane further
// in): a cloud of them round the camera is a stack of full-screen blended
// layers, each as dear as the rest of the frame on a software rasteriser,
// and it shows only as a flat tint sliced by the near plane. Such quads are
// not drawn; out to kNearFaded half-sizes their alpha ramps up to the
// particle's own, so a cloud thins smoothly as the camera walks into it.
constexpr float kNearHidden = 2.0f;
constexpr float kNearFaded = 3.0f;
constexpr double kParticlePi = 3.14159265358979323846;

// Tables from the engine allocator with their element count in the word
// before the data.
void* AllocTable(uint32_t count, uint32_t elementSize) {
    void* block = krt::mem::Alloc(4u + count * elementSize, kParticleMemoryGroup);
    if (block == nullptr) return nullptr;
    *static_cast<uint32_t*>(block) = count;
    return static_cast<uint8_t*>(block) + 4;
}

void FreeTable(void* table) {
    if (table != nullptr) krt::mem::Free(static_cast<uint8_t*>(table) - 4);
}

// Size rule: an array gives the two bounds, anything else one value for both.
void ReadSizeBounds(const res::CResLock& lock, float& a, float& b) {
    if (lock.GetCell() != nullptr && lock.GetCell()->IsPlainArray()) {
        a = effect::Real(lock[0u], 1.0f);
        b = effect::Real(lock[1u], 1.0f);
    } else {
        a = b = effect::Real(lock, 1.0f);
    }
}

int32_t TruncatedClamp(float value, int32_t low, int32_t high) {
    const int32_t v = gui::SaturateToInt(double(value));
    return v < low ? low : (v > high ? high : v);
}

void SetCorner(gfx::CVisualDyn::TVertex& vertex, const GVec3<float>& position) {
    vertex.mPosition[0] = position.x;
    vertex.mPosition[1] = position.y;
    vertex.mPosition[2] = position.z;
}

// The share of a camera-facing particle's alpha drawn at `distance` from the
// eye for half-size `size`: 0 within kNearHidden half-sizes, 1 from
// kNearFaded on (and for numbers that do not compare), linear between.
float NearFade(float distance, float size) {
    const float extent = std::fabs(size);
    if (!(distance < kNearFaded * extent)) return 1.0f;
    if (distance <= kNearHidden * extent) return 0.0f;
    return (distance - kNearHidden * extent) / ((kNearFaded - kNearHidden) * extent);
}

// The share of [low, high] inside [-half, half], over the latter's length.
float SpanCover(float low, float high, float half) {
    const float covered = std::min(high, half) - std::max(low, -half);
    return covered > 0.0f ? covered / (2.0f * half) : 0.0f;
}

}  // namespace

float CParticleSystem::ViewCover(const GVec3<float>& position, float size) {
    const TFillBudget& budget = mFillBudget;
    const GVec3<float> offset = position - mViewPosition;
    const GVec3<float> forward = Cross(mViewDirectionZ, mViewDirectionX);
    const float depth = Dot(offset, forward);
    // A camera-facing quad lies in a plane parallel to the view's: behind the
    // eye it is wholly clipped.
    if (!(depth > 0.0f) || !(budget.tanHalfHeight > 0.0f)) return 0.0f;
    const float halfHeight = depth * budget.tanHalfHeight;
    const float halfWidth = halfHeight * budget.aspect;
    const float extent = std::fabs(size);
    const float x = Dot(offset, mViewDirectionX);
    const float y = Dot(offset, mViewDirectionZ);
    const float cover = SpanCover(x - extent, x + extent, halfWidth) * SpanCover(y - extent, y + extent, halfHeight);
    return cover == cover ? cover : 0.0f;
}

void CParticleSystem::ParseParticleDesc(res::CResLock lock, TParticleDesc& out) {
    const krt::HashString<krt::CHStrMgrNS> name = out.name;
    out = TParticleDesc();
    out.name = name;
    out.maxParticles = effect::Count(lock(effect::Key(sPsMax)), 0);
    out.maxEmittedParticles = effect::Count(lock(effect::Key(sPsMaxEmitted)), out.maxParticles);
    const GVec2<float> rate = effect::Vec2(lock(effect::Key(sPsRate)), GVec2<float>(1.0f, 1.0f));
    const int32_t rateA = TruncatedClamp(effect::Clamp(rate.x, 0.0f, effect::kMaxRate), 0, 1000000);
    const int32_t rateB = TruncatedClamp(effect::Clamp(rate.y, 0.0f, effect::kMaxRate), 0, 1000000);
    out.particlesSecondMin = std::min(rateA, rateB);
    out.particlesSecondMax = std::max(rateA, rateB);
    out.initialColor = effect::Colour(lock(effect::Key(sPsInitialColor)), gal::TColor(1.0f, 1.0f, 1.0f, 1.0f));
    const gal::TColor finalColor = effect::Colour(lock(effect::Key(sPsFinalColor)), gal::TColor(1.0f, 1.0f, 1.0f, 1.0f));
    ReadSizeBounds(lock(effect::Key(sPsInitialSize)), out.initialSizeA, out.initialSizeB);
    ReadSizeBounds(lock(effect::Key(sPsFinalSize)), out.finalSizeA, out.finalSizeB);
    out.initialSpeed = effect::Real(lock(effect::Key(sPsInitialSpeed)), 0.0f);
    const GVec2<float> angle = effect::Vec2(lock(effect::Key(sPsAngleSpeed)), GVec2<float>(0.0f, 0.0f));
    const float stepsA = effect::Clamp(angle.x * 128.0f / 360.0f, 0.0f, 180.0f);
    const float stepsB = effect::Clamp(angle.y * 128.0f / 360.0f, 0.0f, 180.0f);
    out.angleSpeedMin = std::min(stepsA, stepsB);
    out.angleSpeedMax = std::max(stepsA, stepsB);
    out.angleBidirectional = ReadBool(lock(effect::Key(sPsBidirectional)), true);
    out.dispersion = effect::Real(lock(effect::Key(sPsDispersion)), 0.0f);
    out.positionDispersion = effect::Real(lock(effect::Key(sPsPositionDispersion)), 0.0f);
    out.acceleration = effect::Vec3(lock(effect::Key(sPsAcceleration)), GVec3<float>());
    out.lifeTime = effect::Real(lock(effect::Key(sPsLifeTime)), 1.0f) / 1000.0f;
    out.texture = effect::File(lock(effect::Key(sPsTexture)));
    out.additiveBlend = ReadBool(lock(effect::Key(sPsAdditive)), false);
    out.sparks = ReadBool(lock(effect::Key(sPsSparks)), false);
    const GVec2<float> sprites = effect::Vec2(lock(effect::Key(sPsSprites)), GVec2<float>(1.0f, 1.0f));
    out.spriteColumns = TruncatedClamp(sprites.x, 1, kMaxSpriteGrid);
    out.spriteRows = TruncatedClamp(sprites.y, 1, kMaxSpriteGrid);
    out.spriteCount = out.spriteColumns * out.spriteRows;
    out.spritesFramerate = effect::Clamp(effect::Real(lock(effect::Key(sPsFramerate)), 0.0f), 0.0f, effect::kMaxRate);
    out.sparksLength = effect::Real(lock(effect::Key(sPsSparksLength)), 1.0f);
    const res::CResLock reset = lock(effect::Key(sPsResetTime));
    if (reset.GetCell() != nullptr && reset.GetCell()->IsPlainArray()) {
        const GVec2<float> bounds = effect::Vec2(reset, GVec2<float>(0.0f, 0.0f));
        out.resetTimeMin = std::min(bounds.x, bounds.y);
        out.resetTimeMax = std::max(bounds.x, bounds.y);
    } else {
        out.resetTimeMin = out.resetTimeMax = effect::Real(reset, 0.0f);
    }
    const float life = out.lifeTime;
    if (life > 0.0f) {
        out.colorDelta = gal::TColor((finalColor.r - out.initialColor.r) / life, (finalColor.g - out.initialColor.g) / life,
                                     (finalColor.b - out.initialColor.b) / life, (finalColor.a - out.initialColor.a) / life);
    } else {
        out.colorDelta = gal::TColor();
    }
}

void CParticleSystem::InitRotationTables() {
    if (mRotationTable != nullptr) return;
    mRotationTable = static_cast<float(*)[2]>(AllocTable(32, 2 * sizeof(float)));
    mRotationTableX = static_cast<float(*)[3]>(AllocTable(128, 3 * sizeof(float)));
    if (mRotationTable == nullptr || mRotationTableX == nullptr) {
        EndRotationTables();
        return;
    }
    for (int k = 0; k < 32; ++k) {
        const double theta = -double(k) * kParticlePi / 64.0;
        mRotationTable[k][0] = float(std::cos(theta));
        mRotationTable[k][1] = float(std::sin(theta));
    }
    mViewDirectionX = GVec3<float>(1.0f, 0.0f, 0.0f);
    mViewDirectionZ = GVec3<float>(0.0f, 0.0f, 1.0f);
    mLastViewDirectionXInTable = GVec3<float>();
    mLastViewDirectionZInTable = GVec3<float>();
}

void CParticleSystem::EndRotationTables() {
    FreeTable(mRotationTable);
    FreeTable(mRotationTableX);
    mRotationTable = nullptr;
    mRotationTableX = nullptr;
}

void CParticleSystem::UpdateRotationTables() {
    if (mRotationTable == nullptr || mRotationTableX == nullptr) return;
    const GVec3<float>& x = mViewDirectionX;
    const GVec3<float>& z = mViewDirectionZ;
    for (int k = 0; k < 32; ++k) {
        const float c = mRotationTable[k][0], s = mRotationTable[k][1];
        for (int i = 0; i < 3; ++i) {
            mRotationTableX[k][i] = x[i] * c + z[i] * s;
            mRotationTableX[32 + k][i] = x[i] * s - z[i] * c;
            mRotationTableX[64 + k][i] = -x[i] * c - z[i] * s;
            mRotationTableX[96 + k][i] = z[i] * c - x[i] * s;
        }
    }
    mLastViewDirectionXInTable = x;
    mLastViewDirectionZInTable = z;
}

void CParticleSystem::SetViewDirection(const GVec3<float>& side, const GVec3<float>& up) {
    mViewDirectionX = side;
    mViewDirectionZ = up;
}

bool CParticleSystem::Init(const TParticleDesc& desc, const gfxScnGrp& group, gfx::CManager* manager, TPool* pool) {
    End();
    InitRotationTables();
    mDesc = desc;
    if (6 * int64_t(mDesc.maxParticles) > 65534) mDesc.maxParticles = effect::kMaxCount;
    if (mDesc.maxParticles < 0) mDesc.maxParticles = 0;
    mDesc.spriteColumns = std::min(std::max(mDesc.spriteColumns, 1), kMaxSpriteGrid);
    mDesc.spriteRows = std::min(std::max(mDesc.spriteRows, 1), kMaxSpriteGrid);
    mDesc.spriteCount = mDesc.spriteColumns * mDesc.spriteRows;
    mEmitted = 0;
    if (pool == nullptr || mRotationTable == nullptr ||
        !effect::MakeEffectObject(manager, group, mDesc.name, uint16_t(mDesc.maxParticles), mDesc.texture,
                                  mDesc.additiveBlend, kParticleLayer, mObject, mVisual)) {
        return false;
    }
    mPool = pool;
    for (int32_t i = 0; i < mDesc.maxParticles; ++i) mSlots.push_back(nullptr);
    mLargestSize = 0.0f;
    mEmitting = true;
    mInstanceRunning = false;
    InitUVTable();
    return mUVTable != nullptr;
}

void CParticleSystem::InitUVTable() {
    FreeTable(mUVTable);
    const int32_t columns = mDesc.spriteColumns, rows = mDesc.spriteRows;
    mUVTable = static_cast<float(*)[2]>(AllocTable(uint32_t((columns + 1) * (rows + 1)), 2 * sizeof(float)));
    if (mUVTable == nullptr) return;
    for (int32_t i = 0; i <= rows; ++i) {
        for (int32_t j = 0; j <= columns; ++j) {
            mUVTable[i * (columns + 1) + j][0] = float(j) / float(columns);
            mUVTable[i * (columns + 1) + j][1] = float(i) / float(rows);
        }
    }
}

void CParticleSystem::ReleaseParticles() {
    for (TParticle*& particle : mSlots) {
        if (particle != nullptr) mPool->Free(particle);
        particle = nullptr;
    }
}

void CParticleSystem::InitInstance() {
    mInstanceRunning = true;
    mLargestSize = 0.0f;
    mAccumulator = 0.0f;
    mEmitting = true;
    mEmitted = 0;
    mResetCountdown = RandomReal(mRandom, mDesc.resetTimeMin, mDesc.resetTimeMax) / 1000.0f;
    ReleaseParticles();
    mEmissionDisabled = false;
    mEmissionRateFactor = 1.0f;
}

void CParticleSystem::EndInstance() {
    ReleaseParticles();
    mEmitting = false;
    mInstanceRunning = false;
    mObject.SetVisible(false, false);
}

void CParticleSystem::SetGlobalPosition(const GVec3<float>& position) { mObject.GetFrame().SetPos(position); }

void CParticleSystem::Update(float dt) {
    mDrawn = 0;
    if (mSlots.size() == 0) return;
    // The emission clock runs at the rate factor, so a slowed emitter holds
    // no backlog to burst out when it speeds up again.
    const float factor = mEmissionRateFactor > 0.0f ? std::min(mEmissionRateFactor, 1.0f) : 0.0f;
    mAccumulator += dt * factor;
    if (mDesc.resetTimeMin > 0.0f || mDesc.resetTimeMax > 0.0f) {
        mResetCountdown -= dt;
        if (mResetCountdown <= 0.0f) {
            InitInstance();
            return;
        }
    }
    const uint32_t rate = RandomUnsigned(mRandom, uint32_t(mDesc.particlesSecondMin), uint32_t(mDesc.particlesSecondMax));
    uint32_t emit = 0;
    if (rate != 0) {
        const float interval = 1.0f / float(rate);
        // Each free slot takes at most one emission per update; the rest would
        // be dropped, so counting stops there.
        while (mAccumulator > interval && emit <= mSlots.size()) {
            mAccumulator -= interval;
            ++emit;
        }
        if (mAccumulator > interval) mAccumulator = std::fmod(mAccumulator, interval);
    }
    for (uint32_t slot = 0; slot < mSlots.size(); ++slot) {
        TParticle* p = mSlots[slot];
        if (p != nullptr) {
            if (p->life > dt) {
                p->life -= dt;
                p->colour.r += mDesc.colorDelta.r * dt;
                p->colour.g += mDesc.colorDelta.g * dt;
                p->colour.b += mDesc.colorDelta.b * dt;
                p->colour.a += mDesc.colorDelta.a * dt;
                p->size += p->sizeChange * dt;
                p->previousPosition = p->position;
                p->position += p->velocity * dt;
                p->velocity += mDesc.acceleration * dt;
                const int64_t turn = gui::SaturateToInt(double(dt * p->spin * 65536.0f));
                int64_t angle = (int64_t(p->angle) + turn) % kFullTurn;
                if (angle < 0) angle += kFullTurn;
                p->angle = int32_t(angle);
                p->spriteFrame += gui::SaturateToUnsigned(double(dt * mDesc.spritesFramerate * 65536.0f));
                if ((p->spriteFrame >> 16) >= uint32_t(mDesc.spriteCount)) p->spriteFrame = 0;
                mLargestSize = std::max(mLargestSize, p->size);
            } else {
                mPool->Free(p);
                mSlots[slot] = nullptr;
            }
        } else if (emit > 0 && mEmitting) {
            InitParticle(slot);
            --emit;
        }
    }
    Draw();
}

bool CParticleSystem::ShowForWarmUp() {
    if (mSlots.size() == 0 || mPool == nullptr || mVisual.IsEmpty()) return false;
    ReleaseParticles();
    TParticle* p = mPool->Alloc();
    if (p == nullptr) return false;
    ::new (p) TParticle();
    mSlots[0] = p;
    mInstanceRunning = true;
    mEmitting = false;
    GVec3<float> away = Cross(mViewDirectionX, mViewDirectionZ);
    if (Length(away) < 0.5f) away = GVec3<float>(1.0f, 0.0f, 0.0f);
    p->position = mViewPosition + Normalize(away) * 10.0f;
    p->previousPosition = p->position;
    p->velocity = GVec3<float>(0.0f, 0.0f, 0.1f);
    p->life = mDesc.lifeTime;
    p->colour = mDesc.initialColor;
    p->size = std::max(mDesc.initialSizeA, 0.05f);
    p->spin = mDesc.sparks ? mDesc.sparksLength : 0.0f;
    mLargestSize = p->size;
    Draw();
    return mDrawn > 0;
}

void CParticleSystem::InitParticle(uint32_t slot) {
    if (slot >= mSlots.size() || mSlots[slot] != nullptr || mPool == nullptr) return;
    if (mEmissionDisabled) return;
    if (mDesc.maxEmittedParticles >= 1 && mEmitted >= mDesc.maxEmittedParticles) return;
    TParticle* p = mPool->Alloc();
    if (p == nullptr) return;
    ::new (p) TParticle();
    mSlots[slot] = p;
    p->life = mDesc.lifeTime + RandomReal(mRandom, -0.05f, 0.0f);
    GVec3<float> offset;
    const float d = mDesc.positionDispersion;
    if (d != 0.0f) {
        const GVec3<float>& a = mEmitterDirection;
        const GVec3<float> side = a.x != 0.0f ? GVec3<float>(a.y, a.x, a.z) : GVec3<float>(0.0f, a.z, a.y);
        const GVec3<float> other = Cross(a, side);
        const float r1 = RandomReal(mRandom, -d, d);
        const float r2 = RandomReal(mRandom, -d, d);
        offset = side * r1 + other * r2;
    }
    p->position = mEmitterPosition + offset;
    p->previousPosition = p->position;
    p->velocity = RandomHemisphereVector(mRandom, mEmitterDirection, mDesc.dispersion) * mDesc.initialSpeed;
    p->colour = mDesc.initialColor;
    p->size = RandomReal(mRandom, mDesc.initialSizeA, mDesc.initialSizeB);
    const float finalSize = RandomReal(mRandom, mDesc.finalSizeA, mDesc.finalSizeB);
    p->sizeChange = mDesc.lifeTime > 0.0f ? (finalSize - p->size) / mDesc.lifeTime : 0.0f;
    p->spriteFrame = 0;
    p->angle = 0;
    if (mDesc.sparks) {
        p->spin = mDesc.sparksLength;
    } else {
        p->spin = RandomReal(mRandom, mDesc.angleSpeedMin, mDesc.angleSpeedMax);
        if (RandomReal(mRandom, 0.0f, 1.0f) < 0.5f) p->spin = -p->spin;
    }
    ++mEmitted;
}

void CParticleSystem::Draw() {
    mDrawn = 0;
    mDrawnFill = 0.0f;
    if (mSlots.size() == 0 || mVisual.IsEmpty()) {
        mObject.SetVisible(false, false);
        return;
    }
    const bool spinning = ParticlesWithRotation() && !mDesc.sparks;
    // The table depends on both axes: a camera that only tilts its up axis
    // needs a new one too.
    if (spinning && (mViewDirectionX != mLastViewDirectionXInTable || mViewDirectionZ != mLastViewDirectionZInTable)) {
        UpdateRotationTables();
    }
    gfx::CVisualDyn::TVertex* vertices = effect::Dyn(mVisual)->Vertices();
    const int32_t columns = mDesc.spriteColumns;
    const GVec3<float> grow(mLargestSize, mLargestSize, mLargestSize);
    GVec3<float> min(1e6f, 1e6f, 1e6f), max(-1e6f, -1e6f, -1e6f);
    const bool budgeted = !mDesc.sparks && mFillBudget.tanHalfHeight > 0.0f;
    const float allowed = std::min(mFillBudget.perSystem, mFillBudget.frameLeft);
    float fill = 0.0f;
    uint32_t quads = 0;
    for (TParticle* p : mSlots) {
        if (p == nullptr) continue;
        const GVec3<float>& pos = p->position;
        const float s = p->size;
        float nearFactor = 1.0f;
        if (!mDesc.sparks) {
            nearFactor = NearFade(Length(mViewPosition - pos), s);
            if (nearFactor <= 0.0f) continue;
        }
        if (budgeted) {
            const float cover = ViewCover(pos, s);
            if (cover > 0.0f && !(fill + cover <= allowed)) continue;
            fill += cover;
        }
        gfx::CVisualDyn::TVertex* quad = vertices + 4 * quads;
        if (mDesc.sparks) {
            const GVec3<float> side = Normalize(Cross(p->velocity, mViewPosition - pos)) * s;
            const GVec3<float> tail = pos + (p->previousPosition - pos) * p->spin;
            const GVec3<float>& front = p->spin < 0.0f ? tail : pos;
            const GVec3<float>& back = p->spin < 0.0f ? pos : tail;
            SetCorner(quad[0], front - side);
            SetCorner(quad[1], back - side);
            SetCorner(quad[2], front + side);
            SetCorner(quad[3], back + side);
        } else if (!spinning) {
            const GVec3<float> sx = mViewDirectionX * s, sz = mViewDirectionZ * s;
            SetCorner(quad[0], pos - sx - sz);
            SetCorner(quad[1], pos + sx - sz);
            SetCorner(quad[2], pos - sx + sz);
            SetCorner(quad[3], pos + sx + sz);
        } else {
            const uint32_t r = uint32_t(p->angle) >> 16;
            const float* row1 = mRotationTableX[r & 127u];
            const float* row2 = mRotationTableX[(r + 32u) & 127u];
            const GVec3<float> r1 = GVec3<float>(row1[0], row1[1], row1[2]) * s;
            const GVec3<float> r2 = GVec3<float>(row2[0], row2[1], row2[2]) * s;
            SetCorner(quad[0], pos + r2 - r1);
            SetCorner(quad[1], pos + r1 + r2);
            SetCorner(quad[2], pos - r1 - r2);
            SetCorner(quad[3], pos + r1 - r2);
        }
        uint8_t bytes[4];
        gal::TColor colour = p->colour;
        colour.a *= nearFactor;
        effect::ColourBytes(colour, bytes);
        const uint32_t frame = p->spriteFrame >> 16;
        const uint32_t k = frame == 0 ? 0u : (uint32_t(columns + 1) * frame) / uint32_t(columns);
        const uint32_t corners[4] = {k + uint32_t(columns) + 1u, k + uint32_t(columns) + 2u, k, k + 1u};
        for (int v = 0; v < 4; ++v) {
            for (int c = 0; c < 4; ++c) quad[v].mColor[c] = bytes[c];
            quad[v].mUV[0] = mUVTable[corners[v]][0];
            quad[v].mUV[1] = mUVTable[corners[v]][1];
        }
        const GVec3<float> low = pos - grow, high = pos + grow;
        for (unsigned i = 0; i < 3; ++i) {
            min[i] = std::min(min[i], low[i]);
            max[i] = std::max(max[i], high[i]);
        }
        ++quads;
    }
    mDrawn = effect::ShowQuads(mObject, mVisual, min, max, quads);
    if (budgeted) {
        mDrawnFill = fill;
        mFillBudget.frameLeft = std::max(mFillBudget.frameLeft - fill, 0.0f);
    }
}

void CParticleSystem::End() {
    effect::ReleaseEffectObject(mObject, mVisual);
    if (mPool != nullptr) ReleaseParticles();
    mSlots = dtl::svector<TParticle*>();
    FreeTable(mUVTable);
    mUVTable = nullptr;
    mPool = nullptr;
}

}  // namespace GR4
}  // namespace vdl
